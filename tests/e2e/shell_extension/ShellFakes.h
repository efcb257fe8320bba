#pragma once
// What Explorer hands a menu object, built by the tests: a CF_HDROP data object of real paths,
// ID lists, shell item arrays of Wine's own shell items, and a site whose window owns the boxes
// and whose folder view shows a folder (a background invocation). The data object and the site
// are the shared fakes of tests/support/ShellFakes.h.
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string>
#include <vector>

#include "winkit/ComPtr.h"

namespace e2e
{
winkit::ComPtr<IDataObject> MakeDropData(const std::vector<std::wstring>& paths);

// An absolute ID list for a file-system path, freed with the owner.
class Pidl
{
public:
    explicit Pidl(const std::wstring& path);
    Pidl(const Pidl&) = delete;
    Pidl& operator=(const Pidl&) = delete;
    ~Pidl();
    PIDLIST_ABSOLUTE get() const { return m_pidl; }

private:
    PIDLIST_ABSOLUTE m_pidl = nullptr;
};

winkit::ComPtr<IShellItemArray> MakeItemArray(const std::vector<std::wstring>& paths);

// A site as Explorer's view gives one: IOleWindow answers `window`; IServiceProvider answers
// SID_SFolderView with a folder view showing `viewFolder` (none when empty).
winkit::ComPtr<IUnknown> MakeSite(HWND window, const std::wstring& viewFolder);

// A plain visible top-level window of the test's thread, standing in for Explorer's.
class OwnerWindow
{
public:
    OwnerWindow();
    OwnerWindow(const OwnerWindow&) = delete;
    OwnerWindow& operator=(const OwnerWindow&) = delete;
    ~OwnerWindow();
    HWND get() const { return m_window; }

private:
    HWND m_window = nullptr;
};
} // namespace e2e
