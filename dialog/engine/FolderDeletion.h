#pragma once
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

// Sends the folders to the Recycle Bin through the shell, removes directly whatever is still
// there and still empty, and reports the folders that remain. `owner` owns every window shown.
// `roots` are the folders the user chose (plain form): no folder between a root and a folder
// below it may be a link, or that folder is not touched and is named in the report; a folder
// below no root is not touched either. Without roots each folder is its own.
void DeleteFoldersAndReport(HWND owner, const std::vector<std::wstring>& roots, const std::vector<std::wstring>& folders);
void DeleteFoldersAndReport(HWND owner, const std::vector<std::wstring>& folders);

// The deletion without the report: appends the folders that still exist afterwards to `failed`
// (in input order). True when the user cancelled the shell's operation; nothing is then removed
// directly, and the caller shows no report.
bool DeleteFolders(HWND owner, const std::vector<std::wstring>& roots, const std::vector<std::wstring>& folders,
                   std::vector<std::wstring>& failed);
bool DeleteFolders(HWND owner, const std::vector<std::wstring>& folders, std::vector<std::wstring>& failed);

// Removes a folder that holds nothing but folders and ignorable files, contents first, the folder
// last. False, with whatever was removed until then gone, when it meets anything else (a link,
// another file), or when a removal fails. True when the folder no longer exists.
bool RemoveEmptyTree(const std::wstring& path);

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
