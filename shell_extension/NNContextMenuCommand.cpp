#include "shell_extension/NNContextMenuCommand.h"

#include <vector>

#include "nullnest/NullnestApi.h"
#include "shell_extension/CompactMenu.h"
#include "shell_extension/ModuleFolder.h"
#include "shell_extension/ProductNames.h"
#include "winkit/UniqueHandle.h"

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
    std::vector<const wchar_t*> pathPointers;
    pathPointers.reserve(paths.size());
    for (const std::wstring& path : paths)
        pathPointers.push_back(path.c_str());
    HWND owner = context.GetOwnerWindow();

    // Loaded fresh from beside this library at every run, never by the search order: an
    // Explorer process must not pick up another Nullnest.dll, and a new version dropped next to
    // the extension is used at the next run.
    const std::wstring libraryPath = nnshell::GetModuleFolder(nnshell::ModuleInstance()) + nullnest::kLibraryName;
    winkit::UniqueHmodule library(::LoadLibraryW(libraryPath.c_str()));
    if (!library)
    {
        const std::wstring text = L"Failed to load " + std::wstring(nullnest::kLibraryName) + L" from:\n" + libraryPath;
        ::MessageBoxW(owner, text.c_str(), nullnest::kCaption, MB_OK | MB_ICONERROR);
        return;
    }
    auto run = reinterpret_cast<RunNullnest2Fn>(reinterpret_cast<void*>(::GetProcAddress(library.get(), "run_nullnest2")));
    if (!run)
    {
        const std::wstring text = std::wstring(nullnest::kLibraryName) + L" is missing the run_nullnest2 entry point.";
        ::MessageBoxW(owner, text.c_str(), nullnest::kCaption, MB_OK | MB_ICONERROR);
        return;
    }
    run(owner, static_cast<int>(pathPointers.size()), pathPointers.data(), context.IsBackground());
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
