#pragma once
#include <windows.h>

#include <string>
#include <vector>

// Sends the folders to the Recycle Bin through the shell, removes directly whatever is still
// there and still empty, and reports the folders that remain. `owner` owns every window shown.
void DeleteFoldersAndReport(HWND owner, const std::vector<std::wstring>& folders);
