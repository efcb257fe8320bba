#pragma once
#include <windows.h>

#include <string>
#include <vector>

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
