#pragma once
// The report after a deletion: the folders that remain, in a task dialog (or a message box where
// the task dialog is not available).
#include "dialog/engine/FolderDeletion.h"

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

// The report's texts, and the report itself.
std::wstring FailureInstruction(size_t count);
std::wstring FailureContent(size_t count);
// The details list the folders, then a line for each ignorable file in them whose attributes
// could not be put back (its folder's next scan would take it for content).
std::wstring FailureDetails(const std::vector<std::wstring>& failed, const std::vector<LostAttributes>& lost = {});
void ShowFailureReport(HWND owner, const std::vector<std::wstring>& failed, const std::vector<LostAttributes>& lost = {});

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
