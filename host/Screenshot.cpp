#include "host/Screenshot.h"

#include "winkit/UniqueHandle.h"

#include <cstdio>
#include <memory>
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
} // namespace

namespace nnhost
{
bool SaveScreenshot(const std::wstring& path, HWND window)
{
    RECT rect{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    if (window)
        ::GetWindowRect(window, &rect);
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
    std::unique_ptr<FILE, int (*)(FILE*)> out(_wfopen(path.c_str(), L"wb"), std::fclose);
    if (!out)
        return false;
    bool written = std::fwrite(&file, sizeof(file), 1, out.get()) == 1;
    written = written && std::fwrite(&header, sizeof(header), 1, out.get()) == 1;
    written = written && std::fwrite(pixels.data(), 1, pixels.size(), out.get()) == pixels.size();
    // The close is where buffered data reaches the disk: its result counts too.
    return std::fclose(out.release()) == 0 && written;
}
} // namespace nnhost
