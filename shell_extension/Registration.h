#pragma once
// Self-registration of the classic context-menu handler: the class key, its in-process server
// key, the handler keys for folders, folder backgrounds and drives, and the approval value.
#include <windows.h>
#include <string>

namespace nnshell
{
// The registry calls of the registration, one entry at a time. The production writer talks to
// the real registry; tests supply one that records the calls or refuses chosen writes, which
// Wine (where the tests run as root) cannot do.
class MRegistryWriter
{
public:
    // Creates or opens `key` below `root`, sets the REG_SZ value `name` (null: the default
    // value) to `data` and closes the key again.
    virtual LSTATUS WriteString(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& data) = 0;
    // Deletes `key` below `root` (only when it has no subkeys).
    virtual LSTATUS DeleteKey(HKEY root, const std::wstring& key) = 0;
    // Opens `key` below `root` for writing and deletes its value `name`.
    virtual LSTATUS DeleteValue(HKEY root, const std::wstring& key, const wchar_t* name) = 0;
    // Tells the shell that file associations changed.
    virtual void NotifyAssociationsChanged() = 0;

protected:
    ~MRegistryWriter() = default;
};

// The writer over the real registry and shell.
MRegistryWriter& SystemRegistryWriter();

// A class identifier in registry form: braces, hyphens, lowercase hexadecimal digits.
std::wstring ClassIdString(REFCLSID clsid);

// The answer of a registration whose module path cannot be had, from the thread's error code:
// a system error code becomes its HRESULT, a code that already is a failure HRESULT stays, and
// a missing code (0) becomes E_FAIL.
HRESULT HresultFromPathError(DWORD error) noexcept;

// Registers the handler with the path of `module`: S_OK; SELFREG_E_CLASS when an entry below
// HKEY_CLASSES_ROOT cannot be written (earlier entries stay); the HRESULT of the system error
// when the module's path cannot be had (then nothing is written); E_OUTOFMEMORY.
HRESULT RegisterServer(MRegistryWriter& registry, HMODULE module) noexcept;
// Removes what RegisterServer wrote, passing over whatever is missing or refused: S_OK (or
// E_OUTOFMEMORY when the key paths cannot even be built).
HRESULT UnregisterServer(MRegistryWriter& registry) noexcept;
} // namespace nnshell
