#pragma once
// The module whose resources (dialog templates, menus, strings, icon, manifest) the code uses.
// A DLL records its own handle from its entry point; code linked into an executable (the unit
// tests) finds the module that holds it.
#include <windows.h>

namespace winkit
{
HMODULE ResourceModule();
void SetResourceModule(HMODULE module);
} // namespace winkit
