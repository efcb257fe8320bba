#pragma once
// What a window says about itself, read the same way by the host's auto-answers, the tests'
// window driver and the benchmarks; the product itself reads none of it.
#include <windows.h>
#include <string>

namespace nnhost
{
// The whole text, through WM_GETTEXT rather than GetWindowText: it reads controls of other
// threads too.
std::wstring WindowText(HWND window);
std::wstring ClassName(HWND window);
// The window's size with its frame, and the size of its client area.
SIZE OuterSize(HWND window);
SIZE ClientSize(HWND window);
// A control's rectangle in its dialog's client coordinates.
RECT ControlRect(HWND dialog, int id);
} // namespace nnhost
