#pragma once
// The names the shell extension gives itself, one for each role. The caption of its boxes is
// the product's (nullnest::kCaption); the keys below are what installed systems and the
// installer's rows know the handler by, so they keep their names when the title changes.
namespace nnshell
{
// The command's title in both menus.
inline constexpr wchar_t kCommandTitle[] = L"Nullnest";
// The handler's key below each ContextMenuHandlers key (folders, backgrounds, drives).
inline constexpr wchar_t kHandlerKeyName[] = L"Nullnest";
// The class key's default value and the approval value's data.
inline constexpr wchar_t kHandlerDisplayName[] = L"Nullnest Shell Extension";
} // namespace nnshell
