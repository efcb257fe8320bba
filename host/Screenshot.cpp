#include "host/Screenshot.h"

#include "winkit/UniqueHandle.h"

#include <vector>

namespace
{
void DeleteDcFn(HDC h)
{
    ::DeleteDC(h);
}
// The screen's DC from GetDC(nullptr).
void ReleaseScreenDcFn(HDC h)
{
    ::ReleaseDC(nullptr, h);
}
// Only the screenshot draws: its owners live here, not with the product's.
using UniqueHdc = winkit::UniqueAny<winkit::detail::NullTraits<HDC, DeleteDcFn>>;
using UniqueScreenDc = winkit::UniqueAny<winkit::detail::NullTraits<HDC, ReleaseScreenDcFn>>;
using UniqueHbitmap = winkit::UniqueAny<winkit::detail::NullTraits<HBITMAP, winkit::detail::DeleteObjectFn<HBITMAP>>>;
using UniqueFile = winkit::UniqueAny<winkit::detail::InvalidValueTraits<winkit::detail::CloseHandleFn>>;

bool WriteAll(HANDLE file, const void* data, DWORD size)
{
    DWORD written = 0;
    return ::WriteFile(file, data, size, &written, nullptr) && written == size;
}
} // namespace

namespace nnhost
{
bool SaveScreenshot(const std::wstring& path, HWND window)
{
    RECT rect{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    // A window that is gone has no rectangle: no picture then, rather than one of the screen.
    if (window && !::GetWindowRect(window, &rect))
        return false;
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0)
        return false;

    const UniqueScreenDc screen(::GetDC(nullptr));
    if (!screen)
        return false;
    const UniqueHdc memory(::CreateCompatibleDC(screen.get()));
    const UniqueHbitmap bitmap(::CreateCompatibleBitmap(screen.get(), width, height));
    if (!memory || !bitmap)
        return false;
    // The bitmap is put back out of the memory DC before GetDIBits, which wants it selected
    // nowhere, and before the owners delete both.
    const HGDIOBJ old = ::SelectObject(memory.get(), bitmap.get());
    ::BitBlt(memory.get(), 0, 0, width, height, screen.get(), rect.left, rect.top, SRCCOPY);
    ::SelectObject(memory.get(), old);

    BITMAPINFOHEADER header{};
    header.biSize = sizeof(header);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    // Both sizes were checked positive above.
    const DWORD rows = static_cast<DWORD>(height);
    const DWORD stride = ((static_cast<DWORD>(width) * 3 + 3) / 4) * 4;
    std::vector<BYTE> pixels(static_cast<size_t>(stride) * rows);
    ::GetDIBits(memory.get(), bitmap.get(), 0, rows, pixels.data(), reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS);

    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(header);
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
    const UniqueFile out(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out)
        return false;
    return WriteAll(out.get(), &file, sizeof(file)) && WriteAll(out.get(), &header, sizeof(header)) &&
           WriteAll(out.get(), pixels.data(), static_cast<DWORD>(pixels.size()));
}
} // namespace nnhost
