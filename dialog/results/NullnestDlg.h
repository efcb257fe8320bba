#pragma once
// The results dialog, and the pass it is made for. The constructor has the pass probe the given
// paths; Run runs the pass (dialog/run/NullnestPass.h), which asks this dialog for the review
// only: one checked row per found folder, a count, "Check all", the rows' context menu (Explore,
// Remove From List, Copy Path(s)), and Delete, which ends the dialog with IDOK and hands the
// checked folders back to the pass. The dialog itself deletes nothing.
#include "dialog/results/DialogLayout.h"
#include "dialog/results/FoldersListView.h"
#include "dialog/results/ScreenDpi.h"
#include "dialog/results/SizeGrip.h"
#include "dialog/run/FolderPathList.h"
#include "dialog/run/NullnestPass.h"
#include "winkit/Dialog.h"
#include "winkit/WaitCursor.h"

#include <windows.h>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class NullnestDlg : public winkit::Dialog, public ScreenDpi::ScreenDpiWatcher, public MFolderReview
{
public:
    using ShellExecuteFunction = HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);

    // `owner` (may be null) owns every window of the pass and is the dialog's parent.
    NullnestDlg(HWND owner, const FolderPathList& paths, bool fromBackground);
    ~NullnestDlg() override;

    // The whole pass, with this dialog as its review.
    void Run();

    // The review: the dialog, modal, listing `found`; true when it ended with Delete (IDOK), with
    // the checked folders in `toDelete`, in list order, and the Delete press's wait cursor gone.
    bool Review(std::vector<std::wstring> found, std::vector<std::wstring>& toDelete) override;

    // How Explore opens a folder; the platform's ShellExecuteW unless a test puts another in.
    static ShellExecuteFunction s_shellExecute;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    bool OnNotify(const NMHDR& header, LPARAM lParam, LRESULT& result) override;
    void OnDpiChanged(UINT oldDpi, UINT newDpi) override;
    void DestroyWindow() override;

private:
    // All on the dialog's thread while its window exists.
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

    INT_PTR OnSize(WPARAM type, LPARAM size);
    INT_PTR OnSizing(WPARAM side, LPARAM rect);

    // Makes the one column as wide as the list's client area.
    void FitColumn();
    HWND ListHandle() const { return m_list.Handle(); }

    // From the Delete press until the deletion takes over with its own: gathering the ticked rows
    // and tearing down a long list take seconds under Wine before the first folder goes.
    std::optional<winkit::WaitCursor> m_deleteCursor;
    HWND m_owner;
    // The probed paths, the scan and the deletion; it asks this dialog for the review.
    NullnestPass m_pass;
    std::shared_ptr<ScreenDpi> m_screenDpi;
    FoldersListView m_list;
    HWND m_label = nullptr;
    // A list, not a vector: each row holds the address of its entry's string, which must not
    // move when other entries are removed.
    std::list<std::wstring> m_found;
    std::vector<std::wstring> m_toDelete;
    bool m_settingChecks = false;
    DialogLayout m_layout;
    SizeGrip m_sizeGrip;
};
