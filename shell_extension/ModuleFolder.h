#pragma once
// Where this library lives: the handle recorded at process attach, its full file name and its
// folder (the dialog library is loaded from there at every run). The full file name itself is
// winkit::ModuleFileName.
#include <windows.h>
#include <string>

namespace nnshell
{
// The instance handle DllMain received; null in a program that links the code directly.
HMODULE ModuleInstance() noexcept;
void SetModuleInstance(HMODULE module) noexcept;

// The folder of the module's file, ending in a backslash. A null module means the process's
// main module. Throws std::runtime_error when the module or its file name cannot be had.
std::wstring GetModuleFolder(HMODULE module);
} // namespace nnshell
