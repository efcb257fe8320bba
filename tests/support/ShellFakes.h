#pragma once
// Shell objects the tests hand to the menu objects as Explorer would: a CF_HDROP data object
// (Wine's SHCreateDataObject answers E_NOTIMPL), a folder view showing a given item and a site
// answering IOleWindow and IServiceProvider -> IFolderView. They are not counted in the
// module's object count, so a test can check that count around the product's own objects.
// Then shell items of the tests' own, for the cases Wine's shell cannot stage: items with any
// display name (or none) and item arrays over them.
// Below them, what the end-to-end tests hand a menu object as Explorer would: ID lists and item
// arrays of the shell's own items for real paths, a site showing a real folder, an owner window.
#include <windows.h>
#include <oleidl.h>
#include <servprov.h>
#include <shlguid.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/TestOwners.h"
#include "winkit/ComObject.h"
#include "winkit/ComPtr.h"
#include "winkit/UniqueHandle.h"

namespace fakes
{
template <typename... I> using Uncounted = winkit::ComObjectImpl<winkit::ObjectCounting::None, I...>;

// A data object that delivers CF_HDROP (a DROPFILES block of wide names) or fails as told.
class DropDataObject : public Uncounted<IDataObject>
{
public:
    explicit DropDataObject(std::vector<std::wstring> paths) : m_paths(std::move(paths)) {}
    HRESULT getDataResult = S_OK;
    DWORD deliveredTymed = TYMED_HGLOBAL;

    IFACEMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override;
    IFACEMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    IFACEMETHODIMP QueryGetData(FORMATETC* format) override { return format->cfFormat == CF_HDROP ? S_OK : DV_E_FORMATETC; }
    IFACEMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override
    {
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    IFACEMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    IFACEMETHODIMP EnumFormatEtc(DWORD, IEnumFORMATETC** out) override
    {
        *out = nullptr;
        return E_NOTIMPL;
    }
    IFACEMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
    IFACEMETHODIMP DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    IFACEMETHODIMP EnumDAdvise(IEnumSTATDATA** out) override
    {
        *out = nullptr;
        return OLE_E_ADVISENOTSUPPORTED;
    }

private:
    std::vector<std::wstring> m_paths;
};

// The view of a site: GetFolder hands out a given item (fails without one).
class FolderView : public Uncounted<IFolderView>
{
public:
    explicit FolderView(winkit::ComPtr<IShellItem> folder) : m_folder(std::move(folder)) {}
    IFACEMETHODIMP GetCurrentViewMode(UINT*) override { return E_NOTIMPL; }
    IFACEMETHODIMP SetCurrentViewMode(UINT) override { return E_NOTIMPL; }
    IFACEMETHODIMP GetFolder(REFIID iid, void** ppv) override
    {
        *ppv = nullptr;
        return m_folder ? m_folder->QueryInterface(iid, ppv) : E_FAIL;
    }
    IFACEMETHODIMP Item(int, PITEMID_CHILD*) override { return E_NOTIMPL; }
    IFACEMETHODIMP ItemCount(UINT, int*) override { return E_NOTIMPL; }
    IFACEMETHODIMP Items(UINT, REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOTIMPL;
    }
    IFACEMETHODIMP GetSelectionMarkedItem(int*) override { return E_NOTIMPL; }
    IFACEMETHODIMP GetFocusedItem(int*) override { return E_NOTIMPL; }
    IFACEMETHODIMP GetItemPosition(PCUITEMID_CHILD, POINT*) override { return E_NOTIMPL; }
    IFACEMETHODIMP GetSpacing(POINT*) override { return E_NOTIMPL; }
    IFACEMETHODIMP GetDefaultSpacing(POINT*) override { return E_NOTIMPL; }
    IFACEMETHODIMP GetAutoArrange() override { return E_NOTIMPL; }
    IFACEMETHODIMP SelectItem(int, DWORD) override { return E_NOTIMPL; }
    IFACEMETHODIMP SelectAndPositionItems(UINT, PCUITEMID_CHILD_ARRAY, POINT*, DWORD) override { return E_NOTIMPL; }

private:
    winkit::ComPtr<IShellItem> m_folder;
};

// A site as Explorer gives one: its window through IOleWindow, its view through
// IServiceProvider (SID_SFolderView). Either interface can be left out, and the view can be none.
class Site : public Uncounted<IOleWindow, IServiceProvider>
{
public:
    Site(HWND window, winkit::ComPtr<IFolderView> view) : m_window(window), m_view(std::move(view)) {}
    bool answerWindow = true;
    bool answerService = true;
    int serviceCalls = 0;

    IFACEMETHODIMP QueryInterface(REFIID iid, void** ppv) override;
    IFACEMETHODIMP GetWindow(HWND* window) override
    {
        *window = m_window;
        return m_window ? S_OK : E_FAIL;
    }
    IFACEMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    IFACEMETHODIMP QueryService(REFGUID service, REFIID iid, void** ppv) override;

private:
    HWND m_window;
    winkit::ComPtr<IFolderView> m_view;
};

// An object's reference count as its own AddRef and Release answer it (the pair leaves it as it
// was, and a count kept beyond the first reference too).
template <typename T> ULONG RefCountOf(T& object)
{
    object.AddRef();
    return object.Release();
}

inline wchar_t* CoTaskCopy(const std::wstring& text)
{
    auto* p = static_cast<wchar_t*>(::CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (p)
        std::memcpy(p, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    return p;
}

// An item whose SIGDN_FILESYSPATH is the given text, or fails (a virtual item) without one.
class ShellItem : public Uncounted<IShellItem>
{
public:
    explicit ShellItem(std::optional<std::wstring> path) : m_path(std::move(path)) {}
    IFACEMETHODIMP BindToHandler(IBindCtx*, REFGUID, REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOTIMPL;
    }
    IFACEMETHODIMP GetParent(IShellItem** parent) override
    {
        *parent = nullptr;
        return E_NOTIMPL;
    }
    IFACEMETHODIMP GetDisplayName(SIGDN kind, LPWSTR* name) override
    {
        *name = nullptr;
        if (kind != SIGDN_FILESYSPATH || !m_path)
            return E_INVALIDARG;
        *name = CoTaskCopy(*m_path);
        return *name ? S_OK : E_OUTOFMEMORY;
    }
    IFACEMETHODIMP GetAttributes(SFGAOF, SFGAOF* attributes) override
    {
        *attributes = 0;
        return E_NOTIMPL;
    }
    IFACEMETHODIMP Compare(IShellItem*, SICHINTF, int*) override { return E_NOTIMPL; }

private:
    std::optional<std::wstring> m_path;
};

class EnumShellItems : public Uncounted<IEnumShellItems>
{
public:
    explicit EnumShellItems(std::vector<winkit::ComPtr<IShellItem>> items) : m_items(std::move(items)) {}
    IFACEMETHODIMP Next(ULONG count, IShellItem** items, ULONG* fetched) override
    {
        ULONG n = 0;
        while (n < count && m_next < m_items.size())
            m_items[m_next++].CopyTo(&items[n++]);
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    IFACEMETHODIMP Skip(ULONG) override { return E_NOTIMPL; }
    IFACEMETHODIMP Reset() override
    {
        m_next = 0;
        return S_OK;
    }
    IFACEMETHODIMP Clone(IEnumShellItems** copy) override
    {
        *copy = nullptr;
        return E_NOTIMPL;
    }

private:
    std::vector<winkit::ComPtr<IShellItem>> m_items;
    size_t m_next = 0;
};

// An item array over given items; EnumItems and GetCount can be made to fail.
class ShellItemArray : public Uncounted<IShellItemArray>
{
public:
    explicit ShellItemArray(std::vector<winkit::ComPtr<IShellItem>> items) : m_items(std::move(items)) {}
    static winkit::ComPtr<ShellItemArray> OfPaths(const std::vector<std::optional<std::wstring>>& paths)
    {
        std::vector<winkit::ComPtr<IShellItem>> items;
        for (const auto& p : paths)
            items.push_back(winkit::ComPtr<IShellItem>(winkit::MakeComObject<ShellItem>(p).get()));
        return winkit::MakeComObject<ShellItemArray>(std::move(items));
    }
    bool failEnum = false;
    bool failCount = false;
    int enumCalls = 0;

    IFACEMETHODIMP BindToHandler(IBindCtx*, REFGUID, REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOTIMPL;
    }
    IFACEMETHODIMP GetPropertyStore(GETPROPERTYSTOREFLAGS, REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOTIMPL;
    }
    IFACEMETHODIMP GetPropertyDescriptionList(REFPROPERTYKEY, REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOTIMPL;
    }
    IFACEMETHODIMP GetAttributes(SIATTRIBFLAGS, SFGAOF, SFGAOF* attributes) override
    {
        *attributes = 0;
        return E_NOTIMPL;
    }
    IFACEMETHODIMP GetCount(DWORD* count) override
    {
        *count = failCount ? 99 : static_cast<DWORD>(m_items.size());
        return failCount ? E_FAIL : S_OK;
    }
    IFACEMETHODIMP GetItemAt(DWORD index, IShellItem** item) override
    {
        *item = nullptr;
        if (index >= m_items.size())
            return E_INVALIDARG;
        return m_items[index].CopyTo(item);
    }
    IFACEMETHODIMP EnumItems(IEnumShellItems** items) override
    {
        ++enumCalls;
        *items = nullptr;
        if (failEnum)
            return E_FAIL;
        winkit::ComPtr<EnumShellItems> enumerator = winkit::MakeComObject<EnumShellItems>(m_items);
        // The allocation sweeps fail this allocation too: it leaves as the std::bad_alloc of the
        // allocation itself, which the command's guard answers, and not as an empty selection.
        if (!enumerator)
            throw std::bad_alloc();
        *items = enumerator.detach();
        return S_OK;
    }

private:
    std::vector<winkit::ComPtr<IShellItem>> m_items;
};

winkit::ComPtr<IDataObject> MakeDropData(const std::vector<std::wstring>& paths);

// An absolute ID list for a file-system path, freed with the owner.
class Pidl
{
public:
    explicit Pidl(const std::wstring& path);
    Pidl(const Pidl&) = delete;
    Pidl& operator=(const Pidl&) = delete;
    PIDLIST_ABSOLUTE get() const { return m_pidl.get(); }

private:
    winkit::UniqueCoTaskMem<ITEMIDLIST> m_pidl;
};

// An item array of the shell's own items for real paths, and of "This PC" (which has no
// file-system path) last when asked for; null when the shell could not make one.
winkit::ComPtr<IShellItemArray> MakeItemArray(const std::vector<std::wstring>& paths, bool withVirtualItem = false);

// A site as Explorer's view gives one: IOleWindow answers `window`; IServiceProvider answers
// SID_SFolderView with a folder view showing the shell's item of `viewFolder` (none when empty).
winkit::ComPtr<IUnknown> MakeSite(HWND window, const std::wstring& viewFolder);

// A plain visible top-level window of the test's thread, standing in for Explorer's.
class OwnerWindow
{
public:
    OwnerWindow();
    OwnerWindow(const OwnerWindow&) = delete;
    OwnerWindow& operator=(const OwnerWindow&) = delete;
    HWND get() const { return m_window.get(); }

private:
    testsupport::UniqueWindow m_window;
};
} // namespace fakes
