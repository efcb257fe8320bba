// Runs one pass of Nullnest.dll on the folders given, exactly as the Explorer command does:
// the library is loaded from this program's own folder and run_nullnest2 is called.
#include "host/AutoPilot.h"
#include "nullnest/NullnestApi.h"
#include "winkit/Module.h"
#include "winkit/UniqueHandle.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr wchar_t kUsage[] = L"usage: nullnest-host [--background] [--auto] [--delete] [--screenshots DIR] FOLDER...\n"
                             L"\n"
                             L"Finds the empty folders below the given folders, lists them for review and deletes\n"
                             L"the ones left ticked, as the Explorer command \"Nullnest\" does.\n"
                             L"\n"
                             L"Without --delete the pass deletes nothing by itself: a single folder is run as if\n"
                             L"invoked on its background, so that the results dialog always shows, even when the\n"
                             L"folder itself is the only empty folder found (Explorer would delete it at once).\n"
                             L"\n"
                             L"  --background   run as if invoked on the background of the (single) open folder\n"
                             L"  --auto         answer the windows without a user: Cancel in the results dialog,\n"
                             L"                 OK in notices (for virtual displays)\n"
                             L"  --delete       let the pass delete as in Explorer: a single folder that is itself\n"
                             L"                 the only empty folder found is deleted without the results dialog;\n"
                             L"                 with --auto, also press Delete in the results dialog and confirm\n"
                             L"  --screenshots DIR  with --auto: save a picture of every window shown into DIR\n"
                             L"  --help         show this text\n";

std::wstring ModuleFolder()
{
    const std::wstring path = winkit::ModuleFileName(nullptr);
    return path.substr(0, path.rfind(L'\\') + 1);
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    bool background = false;
    bool autoAnswer = false;
    bool confirmDelete = false;
    std::wstring screenshots;
    std::vector<const wchar_t*> folders;
    for (int i = 1; i < argc; ++i)
    {
        const std::wstring arg = argv[i];
        if (arg == L"--help" || arg == L"-h" || arg == L"/?")
        {
            std::fputws(kUsage, stdout);
            return 0;
        }
        if (arg == L"--background")
            background = true;
        else if (arg == L"--auto")
            autoAnswer = true;
        else if (arg == L"--delete")
            confirmDelete = true;
        else if (arg == L"--screenshots")
        {
            // The next argument is the folder for the pictures, whatever it looks like: it is
            // never a folder to scan.
            if (i + 1 >= argc)
            {
                std::fwprintf(stderr, L"nullnest-host: --screenshots needs a folder\n\n%ls", kUsage);
                return 2;
            }
            screenshots = argv[++i];
        }
        else if (arg.size() > 1 && arg[0] == L'-' && arg[1] == L'-')
        {
            std::fwprintf(stderr, L"nullnest-host: unknown option %ls\n\n%ls", arg.c_str(), kUsage);
            return 2;
        }
        else
            folders.push_back(argv[i]);
    }
    if (folders.empty())
    {
        std::fputws(kUsage, stderr);
        return 2;
    }

    const std::wstring library = ModuleFolder() + nullnest::kLibraryName;
    winkit::UniqueHmodule module(::LoadLibraryExW(library.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    if (!module)
    {
        std::fwprintf(stderr, L"nullnest-host: cannot load %ls (error %lu)\n", library.c_str(), ::GetLastError());
        return 1;
    }
    auto run = reinterpret_cast<RunNullnest2Fn>(reinterpret_cast<void*>(::GetProcAddress(module.get(), "run_nullnest2")));
    if (!run)
    {
        std::fwprintf(stderr, L"nullnest-host: %ls has no run_nullnest2\n", library.c_str());
        return 1;
    }
    // The background flag only turns off the one-folder shortcut, the one way a pass deletes
    // without the results dialog; a dry run must always stop at that dialog.
    const bool fromBackground = background || !confirmDelete;
    if (autoAnswer)
    {
        AutoPilot pilot(screenshots, confirmDelete);
        run(nullptr, static_cast<int>(folders.size()), folders.data(), fromBackground);
        return 0;
    }
    run(nullptr, static_cast<int>(folders.size()), folders.data(), fromBackground);
    return 0;
}
