#pragma once
// Opens the real results dialog: one pass of Nullnest.dll on a temporary tree whose root holds
// a file and two empty folders (so there is a list to review, and no single-folder shortcut),
// driven from a second thread.
#include <windows.h>
#include <functional>
#include <string>

#include "host/WindowInfo.h"

namespace layoute2e
{
constexpr wchar_t kProductKey[] = L"SOFTWARE\\Quillfen Software\\Nullnest";
constexpr wchar_t kWidthValue[] = L"NullnestDlgWidth";
constexpr wchar_t kHeightValue[] = L"NullnestDlgHeight";

enum class Close
{
    Cancel,
    Delete,
};

// Runs one pass; `drive` gets the results dialog once it is up. Afterwards the dialog is closed
// the given way (unless `drive` ended it already), and the call returns when the pass is over.
// False when the dialog never came or the pass did not end in time.
bool RunResultsDialog(const std::function<void(HWND dialog)>& drive, Close close = Close::Cancel);
// The same on a tree whose root holds a file and `emptyFolders` empty folders.
bool RunResultsDialog(int emptyFolders, const std::function<void(HWND dialog)>& drive, Close close = Close::Cancel);

// The dialog's sizes as it comes up.
struct OpeningSizes
{
    SIZE client{};
    SIZE templateClient{};
    SIZE outer{};
};
// Runs one pass that only measures the dialog as it opens, then closes it the given way.
bool MeasureOpening(OpeningSizes& sizes, Close close = Close::Cancel);
// Runs one pass that moves the dialog to the screen's top-left corner (so that every size under
// test fits on the screen), resizes it to `width` x `height` and cancels it.
bool RunResizedTo(int width, int height);

// The settings the dialog keeps.
void ClearSettings();
void WriteSetting(const wchar_t* name, DWORD value);
bool ReadSetting(const wchar_t* name, DWORD& value);
// The stored size; false unless both values are there.
bool ReadStoredSize(DWORD& width, DWORD& height);

using nnhost::ClientSize;
using nnhost::ControlRect;
using nnhost::OuterSize;
// The dialog's client size as its template lays it out (267 x 163 dialog units).
SIZE TemplateClientSize(HWND dialog);
// The size grip: the dialog's SCROLLBAR child of the size-grip kind; null when there is none.
HWND SizeGripOf(HWND dialog);
void MoveToTopLeft(HWND window);
// Resizes a window of another thread and waits until its thread has handled the change.
void ResizeWindow(HWND window, int width, int height);
} // namespace layoute2e
