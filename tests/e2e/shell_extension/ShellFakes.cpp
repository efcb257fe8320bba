#include "ShellFakes.h"

#include <gtest/gtest.h>

#include "winkit/ComObject.h"

namespace e2e
{
namespace
{
class DropData final : public winkit::ComObject<IDataObject>
{
public:
    explicit DropData(std::vector<std::wstring> paths) : m_paths(std::move(paths)) {}

    STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        ZeroMemory(medium, sizeof(*medium));
        if (format->cfFormat != CF_HDROP || !(format->tymed & TYMED_HGLOBAL))
            return DV_E_FORMATETC;
        // DROPFILES, then each wide path with its terminator, then one more terminator.
        size_t chars = 1;
        for (const std::wstring& path : m_paths)
            chars += path.size() + 1;
        HGLOBAL global = ::GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
        if (!global)
            return E_OUTOFMEMORY;
        auto* drop = static_cast<DROPFILES*>(::GlobalLock(global));
        drop->pFiles = sizeof(DROPFILES);
        drop->fWide = TRUE;
        auto* text = reinterpret_cast<wchar_t*>(drop + 1);
        for (const std::wstring& path : m_paths)
        {
            path.copy(text, path.size());
            text += path.size() + 1;
        }
        ::GlobalUnlock(global);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = global;
        return S_OK;
    }
    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryGetData(FORMATETC* format) override { return format->cfFormat == CF_HDROP ? S_OK : DV_E_FORMATETC; }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override
    {
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD, IEnumFORMATETC** out) override
    {
        *out = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    std::vector<std::wstring> m_paths;
};

class FolderView final : public winkit::ComObject<IFolderView>
{
public:
    explicit FolderView(std::wstring folder) : m_folder(std::move(folder)) {}

    STDMETHODIMP GetFolder(REFIID iid, void** out) override
    {
        return ::SHCreateItemFromParsingName(m_folder.c_str(), nullptr, iid, out);
    }
    STDMETHODIMP GetCurrentViewMode(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP SetCurrentViewMode(UINT) override { return E_NOTIMPL; }
    STDMETHODIMP Item(int, PITEMID_CHILD*) override { return E_NOTIMPL; }
    STDMETHODIMP ItemCount(UINT, int*) override { return E_NOTIMPL; }
    STDMETHODIMP Items(UINT, REFIID, void**) override { return E_NOTIMPL; }
    STDMETHODIMP GetSelectionMarkedItem(int*) override { return E_NOTIMPL; }
    STDMETHODIMP GetFocusedItem(int*) override { return E_NOTIMPL; }
    STDMETHODIMP GetItemPosition(PCUITEMID_CHILD, POINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetSpacing(POINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetDefaultSpacing(POINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetAutoArrange() override { return E_NOTIMPL; }
    STDMETHODIMP SelectItem(int, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP SelectAndPositionItems(UINT, PCUITEMID_CHILD_ARRAY, POINT*, DWORD) override { return E_NOTIMPL; }

private:
    std::wstring m_folder;
};

class Site final : public winkit::ComObject<IServiceProvider, IOleWindow>
{
public:
    Site(HWND window, std::wstring viewFolder) : m_window(window), m_viewFolder(std::move(viewFolder)) {}

    STDMETHODIMP QueryService(REFGUID service, REFIID iid, void** out) override
    {
        *out = nullptr;
        if (service != SID_SFolderView || m_viewFolder.empty())
            return E_NOINTERFACE;
        winkit::ComPtr<FolderView> view = winkit::MakeComObject<FolderView>(m_viewFolder);
        return view->QueryInterface(iid, out);
    }
    STDMETHODIMP GetWindow(HWND* window) override
    {
        *window = m_window;
        return m_window ? S_OK : E_FAIL;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

private:
    HWND m_window;
    std::wstring m_viewFolder;
};
} // namespace

winkit::ComPtr<IDataObject> MakeDropData(const std::vector<std::wstring>& paths)
{
    winkit::ComPtr<DropData> data = winkit::MakeComObject<DropData>(paths);
    return winkit::ComPtr<IDataObject>(data.get());
}

Pidl::Pidl(const std::wstring& path)
{
    EXPECT_EQ(::SHParseDisplayName(path.c_str(), nullptr, &m_pidl, 0, nullptr), S_OK) << "ID list of path";
}

Pidl::~Pidl()
{
    ::CoTaskMemFree(m_pidl);
}

winkit::ComPtr<IShellItemArray> MakeItemArray(const std::vector<std::wstring>& paths)
{
    std::vector<PIDLIST_ABSOLUTE> lists;
    for (const std::wstring& path : paths)
    {
        PIDLIST_ABSOLUTE pidl = nullptr;
        EXPECT_EQ(::SHParseDisplayName(path.c_str(), nullptr, &pidl, 0, nullptr), S_OK);
        lists.push_back(pidl);
    }
    winkit::ComPtr<IShellItemArray> items;
    EXPECT_EQ(::SHCreateShellItemArrayFromIDLists(static_cast<UINT>(lists.size()),
                                                  const_cast<PCIDLIST_ABSOLUTE_ARRAY>(lists.data()), items.put()),
              S_OK);
    for (PIDLIST_ABSOLUTE pidl : lists)
        ::CoTaskMemFree(pidl);
    return items;
}

winkit::ComPtr<IUnknown> MakeSite(HWND window, const std::wstring& viewFolder)
{
    winkit::ComPtr<Site> site = winkit::MakeComObject<Site>(window, viewFolder);
    return winkit::ComPtr<IUnknown>(static_cast<IServiceProvider*>(site.get()));
}

OwnerWindow::OwnerWindow()
{
    m_window = ::CreateWindowExW(0, L"Static", L"Explorer stand-in", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200, nullptr,
                                 nullptr, nullptr, nullptr);
    EXPECT_NE(m_window, nullptr);
}

OwnerWindow::~OwnerWindow()
{
    if (m_window)
        ::DestroyWindow(m_window);
}
} // namespace e2e
