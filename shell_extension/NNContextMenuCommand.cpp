#include "shell_extension/NNContextMenuCommand.h"

#include <vector>

#include "nullnest/NullnestApi.h"
#include "nullnest/NullnestLibrary.h"
#include "shell_extension/CompactMenu.h"
#include "shell_extension/ModuleFolder.h"
#include "shell_extension/ProductNames.h"

NNContextMenuCommand::NNContextMenuCommand(bool leaveFoldersToCompactMenu)
    : m_leaveFoldersToCompactMenu(leaveFoldersToCompactMenu)
{
}

std::wstring NNContextMenuCommand::GetTitle(QFExplorerCommandContext&)
{
    return nnshell::kCommandTitle;
}

void NNContextMenuCommand::Invoke(QFExplorerCommandContext& context)
{
    const std::vector<std::wstring> paths = context.GetPaths();
    if (paths.empty())
        return;
    HWND owner = context.GetOwnerWindow();

    // Loaded fresh from beside this library at every run.
    const nullnest::LoadedLibrary library(nnshell::GetModuleFolder(nnshell::ModuleInstance()));
    if (!library.Loaded())
    {
        const std::wstring text = L"Failed to load " + std::wstring(nullnest::kLibraryName) + L" from:\n" + library.Path();
        ::MessageBoxW(owner, text.c_str(), nullnest::kCaption, MB_OK | MB_ICONERROR);
        return;
    }
    if (!library.Run())
    {
        const std::wstring text = std::wstring(nullnest::kLibraryName) + L" is missing the run_nullnest2 entry point.";
        ::MessageBoxW(owner, text.c_str(), nullnest::kCaption, MB_OK | MB_ICONERROR);
        return;
    }
    library.RunPass(owner, paths, context.IsBackground());
}

bool NNContextMenuCommand::IsVisible(QFExplorerCommandContext& context)
{
    if (!m_leaveFoldersToCompactMenu)
        return true;
    // A selection with a drive keeps the classic item: the compact menu has none for drives. A
    // drive's background is a folder background, which the package's verb serves.
    if (!context.IsBackground())
        for (const std::wstring& path : context.GetPaths())
            if (nnshell::IsDriveRoot(path))
                return true;
    return !nnshell::CompactMenuOffersFolders();
}
