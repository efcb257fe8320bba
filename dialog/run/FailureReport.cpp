#include "dialog/run/FailureReport.h"

#include "dialog/engine/FolderDeletion.h"
#include "nullnest/NullnestApi.h"
#include "winkit/TextList.h"
#include "winkit/UniqueHandle.h"

namespace
{
// The report lists this many folders by name and counts the rest.
constexpr size_t kListedFailures = 10;

TaskDialogIndirectFunction g_taskDialog = nullptr;

// The task dialog lives in common controls 6 only, which the library's activation context
// provides; the export is looked up so that the library also loads where only version 5 is.
HRESULT ShowTaskDialog(const TASKDIALOGCONFIG& config)
{
    if (g_taskDialog)
        return g_taskDialog(&config, nullptr, nullptr, nullptr);
    // A failure here only picks the message box; the dialog library reports nothing elsewhere.
    winkit::UniqueHmodule comctl(::LoadLibraryW(L"comctl32.dll"));
    if (!comctl)
        return HRESULT_FROM_WIN32(::GetLastError());
    const FARPROC proc = ::GetProcAddress(comctl.get(), "TaskDialogIndirect");
    if (!proc)
        return E_NOTIMPL;
    const auto taskDialogIndirect = reinterpret_cast<TaskDialogIndirectFunction>(reinterpret_cast<void*>(proc));
    return taskDialogIndirect(&config, nullptr, nullptr, nullptr);
}
} // namespace

std::wstring FailureInstruction(size_t count)
{
    return count == 1 ? L"1 folder could not be deleted" : std::to_wstring(count) + L" folders could not be deleted";
}

std::wstring FailureContent(size_t count)
{
    return count == 1 ? L"It may be in use by another program, or you may not have permission to delete it."
                      : L"They may be in use by another program, or you may not have permission to delete them.";
}

std::wstring FailureDetails(const std::vector<std::wstring>& failed, const std::vector<LostAttributes>& lost)
{
    std::wstring details = winkit::ListWithRest(failed, kListedFailures, L"\n");
    // After the folders, so that the list of what was not deleted reads as before.
    for (const LostAttributes& file : lost)
    {
        if (!details.empty())
            details += L'\n';
        // Named as Windows names the two, whatever case the folder's listing gave.
        const bool thumbs = ::CompareStringOrdinal(file.file.c_str(), -1, L"Thumbs.db", -1, TRUE) == CSTR_EQUAL;
        details += file.folder + (thumbs ? L": its Thumbs.db lost its attributes" : L": its desktop.ini lost its attributes");
    }
    return details;
}

void ShowFailureReport(HWND owner, const std::vector<std::wstring>& failed, const std::vector<LostAttributes>& lost)
{
    const std::wstring instruction = FailureInstruction(failed.size());
    const std::wstring content = FailureContent(failed.size());
    const std::wstring details = FailureDetails(failed, lost);

    TASKDIALOGCONFIG config = {};
    config.cbSize = sizeof(config);
    config.hwndParent = owner;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    config.pszWindowTitle = nullnest::kCaption;
    config.pszMainIcon = TD_WARNING_ICON;
    config.pszMainInstruction = instruction.c_str();
    config.pszContent = content.c_str();
    config.pszExpandedInformation = details.c_str();
    config.pszExpandedControlText = L"Hide details";
    config.pszCollapsedControlText = L"Show details";
    if (FAILED(ShowTaskDialog(config)))
        ::MessageBoxW(owner, (instruction + L"\n\n" + details).c_str(), nullnest::kCaption, MB_OK | MB_ICONWARNING);
}

// The previous pointer is kept, so nested scopes unwind correctly if they end in reverse order. A
// null replacement brings back the comctl32 lookup.
ScopedTaskDialog::ScopedTaskDialog(TaskDialogIndirectFunction replacement) : m_previous(g_taskDialog)
{
    g_taskDialog = replacement;
}

ScopedTaskDialog::~ScopedTaskDialog()
{
    g_taskDialog = m_previous;
}
