#include "winkit/Module.h"

namespace winkit
{
namespace
{
HMODULE g_resourceModule = nullptr;

HMODULE ModuleHoldingThisCode()
{
    HMODULE module = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&g_resourceModule), &module);
    return module;
}
} // namespace

HMODULE ResourceModule()
{
    if (!g_resourceModule)
        g_resourceModule = ModuleHoldingThisCode();
    return g_resourceModule;
}

void SetResourceModule(HMODULE module)
{
    g_resourceModule = module;
}
} // namespace winkit
