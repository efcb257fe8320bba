#pragma once
// The forms a path takes, made here only, for both libraries: the plain form (what lists,
// progress texts and reports hold, and what the shell parses), the long form (the
// extended-length form of "\\?\", in which the dialog library hands every path to a file-system
// call) and the forms a folder is joined, listed and opened by. The shell extension's own pair,
// ToExtendedLengthPath and FromExtendedLengthPath, keeps a rule of its own (below).
#include <optional>
#include <string>
#include <string_view>

// The prefixes of the long form: "\\?\C:\x", and "\\?\UNC\server\share" for a share.
constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kLongUncPrefix = L"\\\\?\\UNC\\";

// Whether a path begins with the long form's prefix, exactly (ordinal, "UNC" in capitals).
bool HasLongPrefix(std::wstring_view path);
bool HasLongUncPrefix(std::wstring_view path);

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

// A folder's long form without trailing separators, ToLongPath(WithoutTrailingSeparators(path)):
// the form in which the scan lists a folder, the deletion keeps it, and the walks join its names.
std::wstring ToLongFolderPath(const std::wstring& path);

// The plain full form of a path a pass was handed, or nothing when the path names no folder on
// a drive or a share. Forward slashes become backslashes; empty names and "." go, ".." takes the
// name before it (never the drive or the share); a drive-relative path (Y:, Y:x) starts at its
// drive's current folder; a long form (\\?\C:\..., \\?\UNC\server\share\...) loses its prefix,
// and there "." and ".." are names no folder can have. Names are kept exactly as given, trailing
// dots and spaces included: the long form in which every path reaches the file system takes them
// as they are. A drive root keeps its separator (C:\); nothing else ends with one. A volume named
// by its identifier has no plain form and keeps its prefix (\\?\Volume{...}\x). Nothing for a
// server alone (\\server), a path relative to the current folder (x, \x), a device (\\.\pipe\x)
// or an empty path.
std::optional<std::wstring> ToPlainFullPath(const std::wstring& path);

// The form the shell is handed a folder in: its plain full form (the shell refuses the long
// one), or the path as it is when it has none.
std::wstring ToShellPath(const std::wstring& path);

// The root test of the shell, asked of a path's plain form: whether the path is a volume or a
// share root (C:\, \\server\share, \\?\Volume{...}\), with or without trailing separators.
bool IsVolumeOrShareRoot(const std::wstring& root);

// The path at which a folder the pass was given or found opens as itself: its long form without
// trailing separators, and for a volume or share root with one separator (\\?\C:\, as \\?\C: is
// the volume).
std::wstring FolderOpenPath(const std::wstring& folder);

// The shell extension's rule for the same prefix, which differs from ToLongPath's on purpose:
// "\\?\" form for the extension's file-system calls: UNC paths become "\\?\UNC\...", paths
// already in that form stay, anything else (a relative path too) gets "\\?\" in front.
std::wstring ToExtendedLengthPath(const std::wstring& path);
// Undoes that form for paths the shell hands over: "\\?\UNC\x" becomes "\\x", "\\?\x" becomes x
// (whatever x is; ToPlainFullPath takes the prefix off drive and share paths only).
std::wstring FromExtendedLengthPath(const std::wstring& path);
