#pragma once
#include "dialog/engine/ContentHints.h"
#include "dialog/engine/FolderIdentities.h"
#include "dialog/engine/MAbortBase.h"

#include <string>
#include <vector>

// Appends the topmost empty folders below `root` (the root itself when it is empty and not a
// volume or share root) to `results`, then sorts all of `results` ordinally. False when the
// user cancelled: nothing of this root is added. With `hints`, every folder that held subfolders
// or ignorable files and nothing else is noted there as well, for the removal.
bool FindEmptyFolders(std::vector<std::wstring>& results, const std::wstring& root, MAbortBase& abort,
                      ContentHints* hints = nullptr);

// The same for several roots in order, with one sort of all of `results` after the last root: a
// stable sort of the concatenation gives the order that a sort after every root would, without
// sorting the growing list once per root. A root given more than once is scanned once, and a
// folder found below two roots (one inside the other) is listed once. False when the user
// cancelled: nothing of the root being scanned is added, the entries of earlier roots stay
// (unsorted).
// With `pins`, each root's identity is read right before its scan (FolderIdentities), for the
// deletion to compare.
bool FindEmptyFoldersInRoots(std::vector<std::wstring>& results, const std::vector<std::wstring>& roots, MAbortBase& abort,
                             ContentHints* hints = nullptr, FolderIdentities* pins = nullptr);

// Whether a folder is empty by the scan's rule right now: it is no link itself, and it holds,
// at any depth, only listable folders and ignorable files. Asked again right before a folder
// found by the scan is handed to the shell's delete, which takes whatever the folder then holds.
bool IsEmptyFolder(const std::wstring& folder);
// The same for a folder given by its long form without trailing separators, as the deletion
// keeps it.
bool IsEmptyFolderAt(const std::wstring& longPath);
