#pragma once
// The report after a deletion: the folders that remain, in a task dialog (or a message box where
// the task dialog is not available).
#include "dialog/engine/ContentHints.h"
#include "dialog/engine/FolderIdentities.h"

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

// Sends the folders to the Recycle Bin through the shell, removes directly whatever is still
// there and still empty, and reports the folders that remain. `owner` owns every window shown.
// `roots` are the folders the user chose (plain form): no folder between a root and a folder
// below it may be a link, or that folder is not touched and is named in the report; a folder
// below no root is not touched either. Without roots each folder is its own. `hints`: what the
// scan noted of the folders; `pins`: what the roots and folders opened at the scan (DeleteFolders).
void DeleteFoldersAndReport(HWND owner, const std::vector<std::wstring>& roots, const std::vector<std::wstring>& folders,
                            ContentHints hints = {}, FolderIdentities* pins = nullptr);
void DeleteFoldersAndReport(HWND owner, const std::vector<std::wstring>& folders);

// The failure report's texts, and the report itself (a task dialog, or a message box where the
// task dialog is not available).
std::wstring FailureInstruction(size_t count);
std::wstring FailureContent(size_t count);
std::wstring FailureDetails(const std::vector<std::wstring>& failed);
void ShowFailureReport(HWND owner, const std::vector<std::wstring>& failed);

// The task dialog behind the report. Wine always has one, so tests put another in place to see
// the message box that stands in where the task dialog cannot be shown.
using TaskDialogIndirectFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
class ScopedTaskDialog
{
public:
    explicit ScopedTaskDialog(TaskDialogIndirectFunction replacement);
    ScopedTaskDialog(const ScopedTaskDialog&) = delete;
    ScopedTaskDialog& operator=(const ScopedTaskDialog&) = delete;
    ~ScopedTaskDialog();

private:
    TaskDialogIndirectFunction m_previous;
};
