#pragma once
// The module whose resources (dialog templates, menus, strings, icon, manifest) the code uses.
// A DLL records its own handle from its entry point; code linked into an executable (the unit
// tests) finds the module that holds it.
#include <windows.h>
#include <string>

namespace winkit
{
// The longest path the system takes in its long form (32,767 characters) and its terminator:
// the largest buffer a path or module name ever needs.
constexpr DWORD kLongestPathChars = 32768;

HMODULE ResourceModule();
void SetResourceModule(HMODULE module);

// The module's full file name, however long: the buffer grows until the name fits, so a path of
// MAX_PATH characters or more is never returned cut short. Empty on failure, with the thread's
// last error telling why. A null module means the process's main module.
std::wstring ModuleFileName(HMODULE module);
} // namespace winkit
