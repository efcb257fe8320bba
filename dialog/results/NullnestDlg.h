#pragma once
// One pass over the paths a user picked, and the modal review dialog of its result.
//
// The constructor probes the given paths (folders become scan roots, links are counted and
// skipped, anything else is dropped); Run scans the roots under the progress window, deletes a
// single picked folder that is itself the only empty one at once, and otherwise shows the
// dialog: one checked row per found folder, a count, "Check all", and Delete, which hands the
// checked folders to the deletion after the dialog's window is gone.
#include "dialog/engine/ContentHints.h"
#include "dialog/engine/FolderIdentities.h"
#include "dialog/results/DialogLayout.h"
#include "dialog/results/FoldersListView.h"
#include "dialog/results/ScreenDpi.h"
#include "dialog/results/SizeGrip.h"
#include "dialog/run/FolderPathList.h"
#include "winkit/Dialog.h"
#include "winkit/WaitCursor.h"

#include <windows.h>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class NullnestDlg : public winkit::Dialog, public ScreenDpi::ScreenDpiWatcher
{
public:
    using ShellExecuteFunction = HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);

    // `owner` (may be null) owns every window of the pass and is the dialog's parent.
    NullnestDlg(HWND owner, const FolderPathList& paths, bool fromBackground);
    ~NullnestDlg() override;

    // The whole pass: link notice, scan under the progress window, shortcut or dialog, deletion.
    void Run();

    // The dialog's operations; all on the dialog's thread while its window exists.
    void PopulateList();
    int CountCheckedItems() const;
    void CheckAllItems(bool check);
    void UpdateButtons();
    void UpdateFoundLabel();
    void RemoveSelectedItems(std::vector<std::wstring>& removed);

    void OnCheckAll();
    void OnExplore();
    void OnRemoveFromList();
    void OnCopyPaths();

    void OnDpiChanged(UINT oldDpi, UINT newDpi) override;
    void DestroyWindow() override;

    // How Explore opens a folder; the platform's ShellExecuteW unless a test puts another in.
    static ShellExecuteFunction s_shellExecute;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    bool OnNotify(const NMHDR& header, LPARAM lParam, LRESULT& result) override;

    INT_PTR OnSize(WPARAM type, LPARAM size);
    INT_PTR OnSizing(WPARAM side, LPARAM rect);

private:
    // The tests' and benchmarks' view of the probed roots and the found list.
    friend class NullnestDlgInspection;

    enum class Probe
    {
        Root,
        Link,
        Dropped,
    };
    static Probe ProbePath(const std::wstring& path);
    // Makes the one column as wide as the list's client area.
    void FitColumn();
    HWND ListHandle() const { return m_list.Handle(); }

    HWND m_owner;
    std::shared_ptr<ScreenDpi> m_screenDpi;
    FoldersListView m_list;
    HWND m_label = nullptr;
    std::vector<std::wstring> m_roots;
    // Given paths that name no folder on a drive or a share (a server alone, a relative path).
    std::vector<std::wstring> m_unusable;
    int m_skippedLinks = 0;
    bool m_background;
    // A list, not a vector: each row holds the address of its entry's string, which must not
    // move when other entries are removed.
    std::list<std::wstring> m_found;
    // What the scan saw in the folders it found, for the removal after Delete.
    ContentHints m_contentHints;
    // What the roots and the found folders opened when they were scanned, for the deletion.
    FolderIdentities m_identities;
    std::vector<std::wstring> m_toDelete;
    // From the Delete press until the deletion takes over with its own: gathering the ticked rows
    // and tearing down a long list take seconds under Wine before the first folder goes.
    std::optional<winkit::WaitCursor> m_deleteCursor;
    bool m_settingChecks = false;
    DialogLayout m_layout;
    SizeGrip m_sizeGrip;
};

// The texts of the link notice, for one link and for several.
extern const wchar_t kLinkNoticeOne[];
extern const wchar_t kLinkNoticeMany[];
// The notice for given paths that cannot be scanned, naming them (at most ten, the rest counted).
std::wstring UnusablePathsNotice(HMODULE module, const std::vector<std::wstring>& paths);
