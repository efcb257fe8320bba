#pragma once
#include <string>

// The form in which every path goes to a file-system call: "\\?\UNC\server\share" for UNC
// paths, "\\?\C:\..." for drive paths; anything else (already prefixed, relative) unchanged.
// Lists, progress texts and reports always keep the plain form.
std::wstring ToLongPath(const std::wstring& path);

// The same form written into `into` (which must not be `path`), reusing its capacity: a walk that
// keeps one buffer makes no string per folder.
void AssignLongPath(std::wstring& into, const std::wstring& path);

// The path without its trailing separators, the form in which a folder's path is joined with a
// name (C:\ + A is C:\A, not C:\\A) and listed (C:\ lists as \\?\C:\*). A path made of separators
// only (\\) has no such form and stays as it is.
std::wstring WithoutTrailingSeparators(const std::wstring& path);
