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
        // The text is the one the build's standard library gives: Visual C++'s runtime says "bad
        // allocation" or "Unknown exception" where libstdc++ (the mingw build) says
        // "std::bad_alloc" or "std::exception". It is shown as it comes, not translated.
        std::wstring text = winkit::ExceptionTextToWide(e.what());
        ShowRunFailure(owner, text.c_str(), caption);
    }
    catch (...)
    {
        ShowRunFailure(owner, kCommandRunFailedText, caption);
    }
}
