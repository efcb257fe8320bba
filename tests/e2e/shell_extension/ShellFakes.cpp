/*
 * Builds the shell inputs of the tests from real paths: the shell parses each path into an ID list
 * or item, while the data object, folder view and site come from the shared fakes. Failures are
 * recorded with EXPECT, so a helper still returns after one and the test runs on. ID lists and the
 * window are released by their owners' destructors.
 */
#include "ShellFakes.h"

#include <gtest/gtest.h>

#include "tests/support/ShellFakes.h"
#include "winkit/ComObject.h"

namespace e2e
{
winkit::ComPtr<IDataObject> MakeDropData(const std::vector<std::wstring>& paths)
{
    winkit::ComPtr<fakes::DropDataObject> data = winkit::MakeComObject<fakes::DropDataObject>(paths);
    return winkit::ComPtr<IDataObject>(data.get());
}

Pidl::Pidl(const std::wstring& path)
{
    // On failure m_pidl stays null, which CoTaskMemFree in the destructor accepts.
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
    // The item array keeps its own copies of the ID lists, so these are freed here even when
    // creating it failed.
    for (PIDLIST_ABSOLUTE pidl : lists)
        ::CoTaskMemFree(pidl);
    return items;
}

winkit::ComPtr<IUnknown> MakeSite(HWND window, const std::wstring& viewFolder)
{
    winkit::ComPtr<IFolderView> view;
    // With an empty viewFolder the view stays null and the site is built without one.
    if (!viewFolder.empty())
    {
        winkit::ComPtr<IShellItem> folder;
        EXPECT_EQ(::SHCreateItemFromParsingName(viewFolder.c_str(), nullptr, IID_IShellItem, folder.put_void()), S_OK)
            << "item of the view's folder";
        view = winkit::ComPtr<IFolderView>(winkit::MakeComObject<fakes::FolderView>(std::move(folder)).get());
    }
    winkit::ComPtr<fakes::Site> site = winkit::MakeComObject<fakes::Site>(window, std::move(view));
    // The cast picks one IUnknown base, since a class with several COM interfaces converts
    // ambiguously.
    return winkit::ComPtr<IUnknown>(static_cast<IServiceProvider*>(site.get()));
}

OwnerWindow::OwnerWindow()
{
    m_window = ::CreateWindowExW(0, L"Static", L"Explorer stand-in", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200, nullptr,
                                 nullptr, nullptr, nullptr);
    EXPECT_NE(m_window, nullptr);
}

// Must run on the thread that created the window, because DestroyWindow fails on any other.
OwnerWindow::~OwnerWindow()
{
    if (m_window)
        ::DestroyWindow(m_window);
}
} // namespace e2e
