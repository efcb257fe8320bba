#include "shell_extension/ModuleFolder.h"

#include "winkit/Module.h"

#include <atomic>
#include <stdexcept>

namespace nnshell
{
namespace
{
std::atomic<HMODULE> g_module{nullptr};
} // namespace

HMODULE ModuleInstance() noexcept
{
    return g_module.load(std::memory_order_acquire);
}

void SetModuleInstance(HMODULE module) noexcept
{
    g_module.store(module, std::memory_order_release);
}

std::wstring GetModuleFolder(HMODULE module)
{
    // The process's main module, looked up without taking a reference (as GetModuleHandleW
    // would), by the call the message names.
    if (!module && !::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, nullptr, &module))
        throw std::runtime_error("GetModuleHandleEx failed");
    std::wstring name = winkit::ModuleFileName(module);
    if (name.empty())
        throw std::runtime_error("GetModuleFileName failed");
    std::wstring::size_type slash = name.rfind(L'\\');
    if (slash == std::wstring::npos)
        return name + L'\\';
    name.resize(slash + 1);
    return name;
}
} // namespace nnshell
