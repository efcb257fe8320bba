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

std::wstring ModuleFileName(HMODULE module)
{
    // GetModuleFileNameW does not fail on a short buffer: it fills it, cuts the name and reports
    // the buffer size (with ERROR_INSUFFICIENT_BUFFER on current systems). A result equal to the
    // buffer size therefore means "try a larger one".
    std::wstring name(MAX_PATH, L'\0');
    for (;;)
    {
        DWORD size = static_cast<DWORD>(name.size());
        DWORD length = ::GetModuleFileNameW(module, name.data(), size);
        if (length == 0)
            return std::wstring();
        if (length < size)
        {
            name.resize(length);
            return name;
        }
        if (size >= kLongestPathChars)
        {
            ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return std::wstring();
        }
        name.resize(size * 2 < kLongestPathChars ? size * 2 : kLongestPathChars);
    }
}
} // namespace winkit
