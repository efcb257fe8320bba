#include "shell_extension/ModuleFolder.h"

#include <atomic>
#include <stdexcept>

namespace nnshell
{
namespace
{
std::atomic<HMODULE> g_module{nullptr};

// Long-path names are bounded by the system at 32,767 characters.
constexpr DWORD kLongestModulePath = 32768;
} // namespace

HMODULE ModuleInstance() noexcept
{
    return g_module.load(std::memory_order_acquire);
}

void SetModuleInstance(HMODULE module) noexcept
{
    g_module.store(module, std::memory_order_release);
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
        if (size >= kLongestModulePath)
        {
            ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return std::wstring();
        }
        name.resize(size * 2 < kLongestModulePath ? size * 2 : kLongestModulePath);
    }
}

std::wstring GetModuleFolder(HMODULE module)
{
    if (!module)
    {
        module = ::GetModuleHandleW(nullptr);
        if (!module)
            throw std::runtime_error("GetModuleHandleEx failed");
    }
    std::wstring name = ModuleFileName(module);
    if (name.empty())
        throw std::runtime_error("GetModuleFileName failed");
    std::wstring::size_type slash = name.rfind(L'\\');
    if (slash == std::wstring::npos)
        return name + L'\\';
    name.resize(slash + 1);
    return name;
}
} // namespace nnshell
