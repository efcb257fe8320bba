#pragma once
#include "dialog/MAbortBase.h"

#include <string>
#include <vector>

// Appends the topmost empty folders below `root` (the root itself when it is empty and not a
// volume or share root) to `results`, then sorts all of `results` ordinally. False when the
// user cancelled: nothing of this root is added.
bool FindEmptyFolders(std::vector<std::wstring>& results, const std::wstring& root, MAbortBase& abort);
