#pragma once
// Shell items of the tests' own, for the cases Wine's shell cannot stage: items with any
// display name (or none) and item arrays over them. The data object, folder view and site are
// shared with the end-to-end tests (tests/support/ShellFakes.h). None is counted in the
// module's object count.
#include <windows.h>
#include <shobjidl.h>

#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/ShellFakes.h"
#include "winkit/ComObject.h"
#include "winkit/ComPtr.h"

namespace fakes
{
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
} // namespace fakes
