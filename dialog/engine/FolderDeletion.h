#pragma once
#include "dialog/engine/ContentHints.h"
#include "dialog/engine/FolderIdentities.h"

#include <windows.h>

#include <string>
#include <vector>

// The deletion without the report: appends the folders that still exist afterwards to `failed`
// (in input order). True when the user cancelled the shell's operation; nothing is then removed
// directly, and the caller shows no report. `hints` are the scan's notes on the folders
// (FindEmptyFolders): where it saw subfolders or ignorable files, the direct removal lists a folder
// before it tries to remove it. `pins`: what the roots opened when they were scanned
// (FindEmptyFoldersInRoots), or null. With them, a root that opens another folder now has nothing
// below it touched, and its folders are reported.
bool DeleteFolders(HWND owner, const std::vector<std::wstring>& roots, const std::vector<std::wstring>& folders,
                   std::vector<std::wstring>& failed, ContentHints hints = {}, FolderIdentities* pins = nullptr);
bool DeleteFolders(HWND owner, const std::vector<std::wstring>& folders, std::vector<std::wstring>& failed);

// Removes a folder that holds nothing but folders and ignorable files, contents first, the folder
// last. False, with whatever was removed until then gone, when it meets anything else (a link,
// another file), or when a removal fails. True when the folder no longer exists.
bool RemoveEmptyTree(const std::wstring& path);
