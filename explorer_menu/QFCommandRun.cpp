#include "explorer_menu/QFCommandRun.h"

#include <exception>

#include "winkit/ErrorGuards.h"

namespace
{
// Room for any text of the product's own; a longer one is cut.
constexpr size_t kRunFailureTextChars = 1024;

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
        // Built in place: the run most often fails for want of memory, and a second failure
        // here would end the process, which is Explorer. A text that cannot be shown gets the
        // fixed one.
        wchar_t text[kRunFailureTextChars];
        ShowRunFailure(owner, winkit::ExceptionText(e, text, kRunFailureTextChars) ? text : kCommandRunFailedText, caption);
    }
    catch (...)
    {
        ShowRunFailure(owner, kCommandRunFailedText, caption);
    }
}
