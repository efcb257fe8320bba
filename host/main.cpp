// Runs one pass of Nullnest.dll on the folders given, loaded and called as the Explorer command
// does (from this program's own folder, run_nullnest2 found by name), but without --delete always
// through the results dialog: a single folder is run as if from its background.
#include "host/AutoPilot.h"
#include "nullnest/NullnestApi.h"
#include "nullnest/NullnestLibrary.h"
#include "winkit/Module.h"
#include "winkit/UniqueHandle.h"
#include "winkit/WideText.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace
{
constexpr wchar_t kUsage[] = L"usage: nullnest-host [--background] [--auto] [--delete] [--screenshots DIR]\n"
                             L"                     [--folders-from FILE] [FOLDER...]\n"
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
                             L"  --folders-from FILE  also take the folders listed in FILE (UTF-8, one per line),\n"
                             L"                 after those given; for more than a command line holds\n"
                             L"  --help         show this text\n";

std::wstring ModuleFolder()
{
    const std::wstring path = winkit::ModuleFileName(nullptr);
    return path.substr(0, path.rfind(L'\\') + 1);
}

// The folders listed in a file: UTF-8 (a byte order mark is skipped), one per line, a line
// break with or without a carriage return; empty lines are skipped. 0, or the error that kept
// the file from being read.
DWORD ReadFolderList(const std::wstring& file, std::vector<std::wstring>& folders)
{
    HANDLE opened =
        ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE)
        return ::GetLastError();
    winkit::UniqueHandle handle(opened);
    std::string bytes;
    char chunk[65536];
    for (DWORD read = 0;; bytes.append(chunk, read))
    {
        if (!::ReadFile(handle.get(), chunk, sizeof(chunk), &read, nullptr))
            return ::GetLastError();
        if (read == 0)
            break;
    }
    std::string_view text(bytes);
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    while (!text.empty())
    {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty())
            folders.push_back(winkit::MultiByteToWide(CP_UTF8, line));
    }
    return 0;
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    bool background = false;
    bool autoAnswer = false;
    bool confirmDelete = false;
    std::wstring screenshots;
    std::vector<std::wstring> folders;
    std::vector<std::wstring> listed;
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
        else if (arg == L"--folders-from")
        {
            if (i + 1 >= argc)
            {
                std::fwprintf(stderr, L"nullnest-host: --folders-from needs a file\n\n%ls", kUsage);
                return 2;
            }
            const wchar_t* file = argv[++i];
            if (const DWORD error = ReadFolderList(file, listed))
            {
                std::fwprintf(stderr, L"nullnest-host: cannot read the folder list %ls (error %lu)\n", file, error);
                return 2;
            }
        }
        else if (arg.size() > 1 && arg[0] == L'-' && arg[1] == L'-')
        {
            std::fwprintf(stderr, L"nullnest-host: unknown option %ls\n\n%ls", arg.c_str(), kUsage);
            return 2;
        }
        else
            folders.push_back(argv[i]);
    }
    folders.insert(folders.end(), listed.begin(), listed.end());
    if (folders.empty())
    {
        std::fputws(kUsage, stderr);
        return 2;
    }

    const nullnest::LoadedLibrary library(ModuleFolder());
    if (!library.Loaded())
    {
        std::fwprintf(stderr, L"nullnest-host: cannot load %ls (error %lu)\n", library.Path().c_str(), library.LoadError());
        return 1;
    }
    if (!library.Run())
    {
        std::fwprintf(stderr, L"nullnest-host: %ls has no run_nullnest2\n", library.Path().c_str());
        return 1;
    }
    // The background flag only turns off the one-folder shortcut, the one way a pass deletes
    // without the results dialog; a dry run must always stop at that dialog.
    const bool fromBackground = background || !confirmDelete;
    if (autoAnswer)
    {
        AutoPilot pilot(screenshots, confirmDelete);
        library.RunPass(nullptr, folders, fromBackground);
        return 0;
    }
    library.RunPass(nullptr, folders, fromBackground);
    return 0;
}
