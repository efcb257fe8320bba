#pragma once
// The inner guard around a command's run, shared by both menus: a std::exception becomes a
// message box with its text, any other exception one with a fixed text; nothing escapes.
#include <windows.h>

#include <string>

#include "explorer_menu/QFContextMenuCommandBase.h"

// The text shown for an exception outside the standard family.
constexpr const wchar_t* kCommandRunFailedText = L"An error occurred running the command.";

// Runs command.Invoke(context); a failure is shown in a message box owned by `owner` with the
// given caption, MB_OK and no icon.
void RunCommandGuarded(QFContextMenuCommandBase& command, QFExplorerCommandContext& context, HWND owner,
                       const std::wstring& caption) noexcept;
