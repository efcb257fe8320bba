#pragma once
#include <string>

// The form in which every path goes to a file-system call: "\\?\UNC\server\share" for UNC
// paths, "\\?\C:\..." for drive paths; anything else (already prefixed, relative) unchanged.
// Lists, progress texts and reports always keep the plain form.
std::wstring ToLongPath(const std::wstring& path);
