#pragma once
// Pictures of the screen for the host's --screenshots and the tests' artifacts; the product
// itself never takes one.
#include <windows.h>
#include <string>

namespace nnhost
{
// Saves the screen, or the window's rectangle when one is given, as a 24-bit BMP file. False
// when nothing was saved, also for a window that is gone.
bool SaveScreenshot(const std::wstring& path, HWND window = nullptr);
} // namespace nnhost
