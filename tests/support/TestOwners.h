#pragma once
// Owners of the handles that tests open themselves (the product's own owners are winkit's):
// a file or folder opened with CreateFileW, a listing from FindFirstFileW, a window of the
// test's own.
#include <windows.h>

#include "winkit/UniqueHandle.h"

namespace testsupport
{
// Its "none" is INVALID_HANDLE_VALUE.
struct FileTraits
{
    using Type = HANDLE;
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
    static void Free(HANDLE file) { ::CloseHandle(file); }
};
using UniqueFile = winkit::UniqueAny<FileTraits>;

struct FindTraits
{
    using Type = HANDLE;
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
    static void Free(HANDLE find) { ::FindClose(find); }
};
using UniqueFind = winkit::UniqueAny<FindTraits>;

struct WindowTraits
{
    using Type = HWND;
    static HWND Invalid() { return nullptr; }
    static void Free(HWND window) { ::DestroyWindow(window); }
};
using UniqueWindow = winkit::UniqueAny<WindowTraits>;
} // namespace testsupport
