#pragma once
// The modal review of a pass's result: one checked row per found folder, a count, "Check all",
// the rows' context menu (Explore, Remove From List, Copy Path(s)), and Delete, which ends the
// dialog with IDOK and hands back the checked folders. The dialog itself deletes nothing.
#include "dialog/results/DialogLayout.h"
#include "dialog/results/FoldersListView.h"
#include "dialog/results/ScreenDpi.h"
#include "dialog/results/SizeGrip.h"
#include "winkit/Dialog.h"
#include "winkit/WaitCursor.h"

#include <windows.h>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class NullnestDlg : public winkit::Dialog, public ScreenDpi::ScreenDpiWatcher
{
public:
    using ShellExecuteFunction = HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);

    // `owner` (may be null) is the dialog's parent, and the owner of the windows Explore opens;
    // `found`: the folders to list, in the order of the rows.
    NullnestDlg(HWND owner, std::vector<std::wstring> found);
    ~NullnestDlg() override;

    // After DoModal ended with IDOK: the checked folders, in list order.
    std::vector<std::wstring> TakeToDelete() { return std::move(m_toDelete); }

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
    // and tearing down a long list take seconds under Wine before the first folder goes. First,
    // so that it goes last, after the list below.
    std::optional<winkit::WaitCursor> m_deleteCursor;
    HWND m_owner;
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
