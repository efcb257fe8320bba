#include "tests/support/ShellFakes.h"

#include "winkit/UniqueHandle.h"

#include <gtest/gtest.h>

#include <cstring>

namespace fakes
{
STDMETHODIMP DropDataObject::GetData(FORMATETC* format, STGMEDIUM* medium)
{
    ::ZeroMemory(medium, sizeof(*medium));
    // The medium is zeroed before any exit, so a failing call leaves the caller nothing to
    // release.
    if (FAILED(getDataResult))
        return getDataResult;
    // tymed is a bit mask, so a request that also accepts other media passes as long as the
    // HGLOBAL bit is set; lindex -1 means the whole data.
    if (format->cfFormat != CF_HDROP || !(format->tymed & TYMED_HGLOBAL) || format->lindex != -1 ||
        format->dwAspect != DVASPECT_CONTENT)
        return DV_E_FORMATETC;
    if (deliveredTymed != TYMED_HGLOBAL)
    {
        medium->tymed = deliveredTymed; // e.g. TYMED_NULL: nothing to release
        return S_OK;
    }
    // DROPFILES, then each wide path with its terminator, then one more terminator.
    size_t chars = 1;
    for (const auto& p : m_paths)
        chars += p.size() + 1;
    // GHND gives movable, zeroed memory. For "C:\a" and "C:\bc", chars is 1 + 5 + 6 = 12, so 24
    // bytes follow the header; with no paths only the final terminator does.
    HGLOBAL block = ::GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    if (!block)
        return E_OUTOFMEMORY;
    auto* drop = static_cast<DROPFILES*>(::GlobalLock(block));
    // Offset in bytes from the start of the block to the first name.
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    auto* names = reinterpret_cast<wchar_t*>(reinterpret_cast<BYTE*>(drop) + sizeof(DROPFILES));
    for (const auto& p : m_paths)
    {
        std::memcpy(names, p.c_str(), (p.size() + 1) * sizeof(wchar_t));
        names += p.size() + 1;
    }
    *names = L'\0';
    ::GlobalUnlock(block);
    medium->tymed = TYMED_HGLOBAL;
    // The caller now owns the block: pUnkForRelease is still null from the zeroing, so
    // ReleaseStgMedium frees it.
    medium->hGlobal = block;
    return S_OK;
}

STDMETHODIMP Site::QueryInterface(REFIID iid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    // A switched-off interface is refused here, before the base class, which would otherwise
    // answer for both.
    if ((iid == IID_IOleWindow && !answerWindow) || (iid == IID_IServiceProvider && !answerService))
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    return Uncounted<IOleWindow, IServiceProvider>::QueryInterface(iid, ppv);
}

STDMETHODIMP Site::QueryService(REFGUID service, REFIID iid, void** ppv)
{
    // Counts refused requests too.
    ++serviceCalls;
    *ppv = nullptr;
    if (service != SID_SFolderView || !m_view)
        return E_NOINTERFACE;
    return m_view->QueryInterface(iid, ppv);
}

winkit::ComPtr<IDataObject> MakeDropData(const std::vector<std::wstring>& paths)
{
    winkit::ComPtr<DropDataObject> data = winkit::MakeComObject<DropDataObject>(paths);
    return winkit::ComPtr<IDataObject>(data.get());
}

Pidl::Pidl(const std::wstring& path)
{
    PIDLIST_ABSOLUTE pidl = nullptr;
    // EXPECT, not ASSERT, because a constructor cannot use the fatal form; after a failure get()
    // returns null.
    EXPECT_EQ(::SHParseDisplayName(path.c_str(), nullptr, &pidl, 0, nullptr), S_OK) << "ID list of path";
    m_pidl.reset(pidl);
}

winkit::ComPtr<IShellItemArray> MakeItemArray(const std::vector<std::wstring>& paths, bool withVirtualItem)
{
    // Owns the ID lists, so the early returns below free those already parsed.
    std::vector<winkit::UniqueCoTaskMem<ITEMIDLIST>> owned;
    for (const std::wstring& path : paths)
    {
        PIDLIST_ABSOLUTE pidl = nullptr;
        const HRESULT parsed = ::SHParseDisplayName(path.c_str(), nullptr, &pidl, 0, nullptr);
        EXPECT_EQ(parsed, S_OK) << "ID list of path";
        if (FAILED(parsed))
            return nullptr;
        owned.emplace_back(pidl);
    }
    if (withVirtualItem)
    {
        PIDLIST_ABSOLUTE pidl = nullptr;
        const HRESULT located = ::SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &pidl);
        EXPECT_EQ(located, S_OK) << "ID list of This PC";
        if (FAILED(located))
            return nullptr;
        owned.emplace_back(pidl);
    }
    // Borrowed pointers in the contiguous form the shell call takes; the lists must stay owned
    // until it returns.
    std::vector<PCIDLIST_ABSOLUTE> lists;
    for (const auto& pidl : owned)
        lists.push_back(pidl.get());
    winkit::ComPtr<IShellItemArray> items;
    EXPECT_EQ(::SHCreateShellItemArrayFromIDLists(static_cast<UINT>(lists.size()), lists.data(), items.put()), S_OK);
    return items;
}

winkit::ComPtr<IUnknown> MakeSite(HWND window, const std::wstring& viewFolder)
{
    winkit::ComPtr<IFolderView> view;
    // With no folder the view stays null, and the site's QueryService then answers E_NOINTERFACE.
    if (!viewFolder.empty())
    {
        winkit::ComPtr<IShellItem> folder;
        EXPECT_EQ(::SHCreateItemFromParsingName(viewFolder.c_str(), nullptr, IID_IShellItem, folder.put_void()), S_OK)
            << "item of the view's folder";
        view = winkit::ComPtr<IFolderView>(winkit::MakeComObject<FolderView>(std::move(folder)).get());
    }
    winkit::ComPtr<Site> site = winkit::MakeComObject<Site>(window, std::move(view));
    // Site inherits IUnknown through both of its interfaces, so the conversion has to name one of
    // them to be unambiguous.
    return winkit::ComPtr<IUnknown>(static_cast<IServiceProvider*>(site.get()));
}

OwnerWindow::OwnerWindow()
{
    m_window.reset(::CreateWindowExW(0, L"Static", L"Explorer stand-in", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200,
                                     nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(m_window);
}
} // namespace fakes
