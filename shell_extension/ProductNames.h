#pragma once
// Names the extension shows or looks for.
namespace nnshell
{
// The command's title and the caption of every box the extension shows.
inline constexpr wchar_t kProductName[] = L"Nullnest";
// The dialog library, loaded from this library's own folder.
inline constexpr wchar_t kDialogLibraryName[] = L"Nullnest.dll";
} // namespace nnshell
