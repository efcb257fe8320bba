#include "explorer_menu/QFCommandRun.h"

#include <exception>

#include "winkit/ErrorGuards.h"

namespace
{
void ShowRunFailure(HWND owner, const wchar_t* text, const std::wstring& caption) noexcept
{
    ::MessageBoxW(owner, text, caption.c_str(), MB_OK);
}
} // namespace

void RunCommandGuarded(QFContextMenuCommandBase& command, QFExplorerCommandContext& context, HWND owner,
                       const std::wstring& caption) noexcept
{
    try
    {
        command.Invoke(context);
    }
    catch (const std::exception& e)
    {
        std::wstring text = winkit::ExceptionTextToWide(e.what());
        ShowRunFailure(owner, text.c_str(), caption);
    }
    catch (...)
    {
        ShowRunFailure(owner, kCommandRunFailedText, caption);
    }
}
