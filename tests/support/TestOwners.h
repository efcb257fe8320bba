#pragma once
// Owners of the handles that tests open themselves (the product's own owners are winkit's):
// a file or folder opened with CreateFileW, a listing from FindFirstFileW, a window of the
// test's own.
#include <windows.h>

#include "winkit/UniqueHandle.h"

namespace testsupport
{
namespace detail
{
inline void FindCloseFn(HANDLE find)
{
    ::FindClose(find);
}
inline void DestroyWindowFn(HWND window)
{
    ::DestroyWindow(window);
}
} // namespace detail

// Files and listings: their "none" is INVALID_HANDLE_VALUE.
using UniqueFile = winkit::UniqueAny<winkit::detail::InvalidValueTraits<winkit::detail::CloseHandleFn>>;
using UniqueFind = winkit::UniqueAny<winkit::detail::InvalidValueTraits<detail::FindCloseFn>>;
using UniqueWindow = winkit::UniqueAny<winkit::detail::NullTraits<HWND, detail::DestroyWindowFn>>;
} // namespace testsupport
