#pragma once
// How the scan, the probing of given paths and the direct removal judge one listing entry.
#include <windows.h>

#include <cwchar>

// Bit 29 of a reparse tag: the entry stands for another name (junction, mount point, symbolic link).
constexpr DWORD kNameSurrogateBit = 0x20000000;

// A link is never entered. Besides name surrogates this takes a reparse point whose tag reads
// as 0: no valid tag is 0 (Windows always reports one), and under Wine a Linux symbolic link to
// a folder shows exactly so, while Wine lists through it and removes its target.
inline bool IsLinkEntry(DWORD attributes, DWORD reparseTag)
{
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && (reparseTag == 0 || (reparseTag & kNameSurrogateBit));
}

inline bool IsLinkEntry(const WIN32_FIND_DATAW& entry)
{
    return IsLinkEntry(entry.dwFileAttributes, entry.dwReserved0);
}

// The files Windows leaves in otherwise empty folders: hidden, and named exactly (case-sensitive)
// "desktop.ini" or "Thumbs.db".
inline bool IsIgnorableFile(const WIN32_FIND_DATAW& entry)
{
    return !(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && (entry.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) &&
           (std::wcscmp(entry.cFileName, L"desktop.ini") == 0 || std::wcscmp(entry.cFileName, L"Thumbs.db") == 0);
}

// "." and "..", compared in place: every entry of every listing is asked, and most names differ
// at their first character.
inline bool IsDotEntry(const WIN32_FIND_DATAW& entry)
{
    const wchar_t* name = entry.cFileName;
    return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

// What one listing entry is to the rule of empty folders: a folder is empty when, all the way
// down, it holds nothing but subfolders and ignorable files. The scan and the removal both ask
// this one function.
enum class EntryKind
{
    Dot,       // "." or "..": not an entry of the folder
    Link,      // never entered, and content to the folder that holds it
    Subfolder, // empty or not by what it holds
    Ignorable, // no content; the removal deletes it with its folder
    Content,   // any other file
};

inline EntryKind ClassifyEntry(const WIN32_FIND_DATAW& entry)
{
    if (IsDotEntry(entry))
        return EntryKind::Dot;
    if (IsLinkEntry(entry))
        return EntryKind::Link;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return EntryKind::Subfolder;
    return IsIgnorableFile(entry) ? EntryKind::Ignorable : EntryKind::Content;
}
