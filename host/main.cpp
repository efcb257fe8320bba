// Runs one pass of Nullnest.dll on the folders given, loaded and called as the Explorer command
// does (from this program's own folder, run_nullnest2 found by name), but without --delete always
// through the results dialog: a single folder is run as if from its background.
#include "host/AutoPilot.h"
#include "nullnest/NullnestApi.h"
#include "nullnest/NullnestLibrary.h"
#include "winkit/Module.h"
#include "winkit/UniqueHandle.h"
#include "winkit/WideText.h"

#include <climits>
#include <cstdio>
#include <iterator>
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
                             L"  --folders-from FILE  also take the folders listed in FILE (UTF-8, one per line,\n"
                             L"                 each ended by a line feed alone), after those given; for more\n"
                             L"                 than a command line holds. A line holding a control character\n"
                             L"                 (a carriage return too) refuses the list\n"
                             L"  --help         show this text\n";

// Keeps the trailing backslash, so that a file name can be appended directly:
// C:\Tools\nullnest-host.exe gives C:\Tools\. Without any backslash, rfind gives npos, npos + 1
// wraps to 0 and the result is empty.
std::wstring ModuleFolder()
{
    const std::wstring path = winkit::ModuleFileName(nullptr);
    return path.substr(0, path.rfind(L'\\') + 1);
}

// A line of the folder list as UTF-16, when it spells a folder's name exactly: UTF-8 that comes
// back byte for byte when converted again (a converter may take a sequence it should not, such
// as an encoded surrogate, and give another name), and no control character. A Windows name holds
// none (U+0001 to U+001F are not allowed in one), but a Linux name seen through Wine may: a line
// Z:\T\R followed by a carriage return names the folder "R" plus a carriage return, never "R",
// so such a line is refused instead of read as another folder. Empty, with what is wrong in
// `problem`, when it is refused.
std::wstring FolderFromLine(std::string_view line, std::wstring& problem)
{
    if (line.size() > static_cast<size_t>(INT_MAX))
    {
        problem = L"is too long";
        return {};
    }
    const int size = static_cast<int>(line.size());
    const int needed = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, line.data(), size, nullptr, 0);
    std::wstring folder(needed > 0 ? static_cast<size_t>(needed) : 0, L'\0');
    if (needed <= 0 || ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, line.data(), size, folder.data(), needed) != needed)
    {
        problem = L"is not UTF-8";
        return {};
    }
    std::string back(line.size(), '\0');
    if (::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, folder.data(), needed, back.data(), size, nullptr, nullptr) !=
            size ||
        back != line)
    {
        problem = L"does not convert back to the same UTF-8";
        return {};
    }
    for (const wchar_t c : folder)
        if (c < L' ' || c == L'\x7F')
        {
            wchar_t text[80];
            std::swprintf(text, std::size(text), L"holds the control character U+%04X%ls", static_cast<unsigned>(c),
                          c == L'\r' ? L" (a carriage return: lines end with a line feed alone)" : L"");
            problem = text;
            return {};
        }
    return folder;
}

// The folders listed in a file: UTF-8 (a byte order mark is skipped), one per line, each line
// ended by a line feed alone; empty lines are skipped. 0, or the error that kept the file from
// being read; ERROR_INVALID_DATA, with the line and what is wrong with it in `problem`, when a
// line is refused (see FolderFromLine): then no folder of the list is taken.
DWORD ReadFolderList(const std::wstring& file, std::vector<std::wstring>& folders, std::wstring& problem)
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
    std::vector<std::wstring> listed;
    for (size_t number = 1; !text.empty(); ++number)
    {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty())
            continue;
        std::wstring what;
        std::wstring folder = FolderFromLine(line, what);
        if (folder.empty())
        {
            problem = L"line " + std::to_wstring(number) + L" " + what;
            return ERROR_INVALID_DATA;
        }
        listed.push_back(std::move(folder));
    }
    folders.insert(folders.end(), std::make_move_iterator(listed.begin()), std::make_move_iterator(listed.end()));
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
            std::wstring problem;
            const DWORD error = ReadFolderList(file, listed, problem);
            if (error == ERROR_INVALID_DATA && !problem.empty())
            {
                std::fwprintf(stderr, L"nullnest-host: refusing the folder list %ls: its %ls, so it names no folder exactly\n",
                              file, problem.c_str());
                return 2;
            }
            if (error)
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
