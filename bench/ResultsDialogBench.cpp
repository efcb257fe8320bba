// The results dialog on many found folders, opened and closed: the time from DoModal to the end
// of the list's first paint, and the time from Delete to DoModal's return (the ticked rows
// gathered and the window torn down: what the user waits through before the first folder is
// removed). Against a bare list view (same size, same check boxes, same number of rows, its texts
// held by the control) shown, painted and closed in the same run. The two take turns, the order
// changing every round; ratios are medians of per-round ratios (bench/BenchRounds.h). Prints
// the figures; asserts nothing.
//
//   results_dialog_bench.exe [--rows 10000,100000] [--runs 5] [--naive 10000]
//
// --naive: rows of one more bare list filled with drawing on (0 skips it).
#include "dialog/resources/resource.h"
#include "dialog/results/NullnestDlg.h"
#include "dialog/run/FolderPathList.h"
#include "host/WindowInfo.h"
#include "winkit/ActivationContext.h"
#include "winkit/Module.h"

#include "bench/BenchRounds.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace
{
constexpr UINT kPainted = WM_APP + 71;

using bench::Now;

// Watches the thread's queue: when the first WM_PAINT of a list view has been taken from the
// queue, a marker is posted behind it; the marker comes back once that paint was handled, which
// is when the opening ends and the window is asked to close (the dialog by its Delete button).
struct PaintWatch
{
    HHOOK hook = nullptr;
    bool sawPaint = false;
    double paintedAt = 0;
    HWND closeTarget = nullptr;
    bool endWithDelete = false;
};
PaintWatch* g_watch = nullptr;

LRESULT CALLBACK GetMessageHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION && wParam == PM_REMOVE && g_watch)
    {
        MSG& message = *reinterpret_cast<MSG*>(lParam);
        if (message.message == WM_PAINT && !g_watch->sawPaint && nnhost::ClassName(message.hwnd) == WC_LISTVIEWW)
        {
            g_watch->sawPaint = true;
            g_watch->closeTarget = ::GetAncestor(message.hwnd, GA_ROOT);
            ::PostMessageW(g_watch->closeTarget, kPainted, 0, 0);
        }
        else if (message.message == kPainted && g_watch->paintedAt == 0)
        {
            g_watch->paintedAt = Now();
            if (g_watch->endWithDelete)
                ::PostMessageW(g_watch->closeTarget, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
            else
                ::PostMessageW(g_watch->closeTarget, WM_CLOSE, 0, 0);
        }
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

class ScopedWatch
{
public:
    explicit ScopedWatch(bool endWithDelete)
    {
        m_watch.endWithDelete = endWithDelete;
        g_watch = &m_watch;
        m_watch.hook = ::SetWindowsHookExW(WH_GETMESSAGE, GetMessageHook, nullptr, ::GetCurrentThreadId());
    }
    ~ScopedWatch()
    {
        ::UnhookWindowsHookEx(m_watch.hook);
        g_watch = nullptr;
    }
    double PaintedAt() const { return m_watch.paintedAt; }

private:
    PaintWatch m_watch;
};

std::vector<std::wstring> Folders(int count)
{
    std::vector<std::wstring> folders;
    folders.reserve(static_cast<size_t>(count));
    wchar_t buffer[96];
    for (int i = 0; i < count; ++i)
    {
        std::swprintf(buffer, 96, L"C:\\Users\\someone\\Projects\\archive-%03d\\build\\output-%06d", i % 500, i);
        folders.push_back(buffer);
    }
    return folders;
}

struct OpenClose
{
    double open = 0;  // from the start to the end of the list's first paint
    double close = 0; // from then (the close asked for) until the window is gone
};

// The results dialog with `folders` found, all ticked: opened, then closed with Delete. The
// deletion itself is not run: the review's return is where it would start.
OpenClose OpenResultsDialog(const std::vector<std::wstring>& folders)
{
    const FolderPathList none;
    NullnestDlg dialog(nullptr, none, false);
    std::vector<std::wstring> found = folders;
    std::vector<std::wstring> ticked;
    ScopedWatch watch(true);
    const double start = Now();
    dialog.Review(std::move(found), ticked);
    const double end = Now();
    return {watch.PaintedAt() - start, end - watch.PaintedAt()};
}

LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE)
    {
        ::DestroyWindow(window);
        return 0;
    }
    if (message == WM_DESTROY)
        ::PostMessageW(nullptr, WM_NULL, 0, 0);
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// The baseline: a captioned frame of the dialog's size with a report-view list of the dialog's
// list size, check boxes, one column, the rows inserted with their texts and ticked, shown.
// Drawing is off while the rows go in, as in the dialog, unless `redrawOff` is false.
OpenClose OpenBareList(const std::vector<std::wstring>& folders, SIZE frame, SIZE listSize, bool redrawOff)
{
    static const wchar_t* kClass = L"NNBenchFrame";
    static bool registered = false;
    if (!registered)
    {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = FrameProc;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kClass;
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        ::RegisterClassW(&windowClass);
        registered = true;
    }
    ScopedWatch watch(false);
    const double start = Now();
    HWND window = ::CreateWindowExW(0, kClass, L"bare list", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0, 0, frame.cx,
                                    frame.cy, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    HWND list = ::CreateWindowExW(0, WC_LISTVIEWW, L"",
                                  WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_NOCOLUMNHEADER, 10, 50,
                                  listSize.cx, listSize.cy, window, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP);
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH;
    column.fmt = LVCFMT_LEFT;
    column.cx = listSize.cx;
    ::SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    ::SendMessageW(list, LVM_SETITEMCOUNT, folders.size(), 0);
    if (redrawOff)
        ::SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    for (size_t i = 0; i < folders.size(); ++i)
    {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(i);
        item.pszText = const_cast<wchar_t*>(folders[i].c_str());
        ::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    LVITEMW checked{};
    checked.stateMask = LVIS_STATEIMAGEMASK;
    checked.state = INDEXTOSTATEIMAGEMASK(2);
    ::SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&checked));
    if (redrawOff)
    {
        ::SendMessageW(list, WM_SETREDRAW, TRUE, 0);
        ::InvalidateRect(list, nullptr, TRUE);
    }
    ::ShowWindow(window, SW_SHOW);
    MSG message{};
    while (::IsWindow(window) && ::GetMessageW(&message, nullptr, 0, 0) > 0)
    {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    const double end = Now();
    return {watch.PaintedAt() - start, end - watch.PaintedAt()};
}

// The dialog's outer size and its list's size at this DPI, from the template.
void DialogSizes(SIZE& frame, SIZE& list)
{
    HWND dialog = ::CreateDialogParamW(
        winkit::ResourceModule(), MAKEINTRESOURCEW(IDD_NULLNEST_DIALOG), nullptr,
        [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    frame = nnhost::OuterSize(dialog);
    list = nnhost::OuterSize(::GetDlgItem(dialog, IDC_FOLDERS_LIST));
    ::DestroyWindow(dialog);
}

struct Phase
{
    std::vector<double> dialog, bare, ratios;
};

void AddRound(Phase& phase, double dialog, double bare)
{
    phase.dialog.push_back(dialog);
    phase.bare.push_back(bare);
    phase.ratios.push_back(dialog / bare);
}

void PrintPhase(int rows, const char* what, const Phase& phase)
{
    const auto [low, high] = std::minmax_element(phase.ratios.begin(), phase.ratios.end());
    std::printf("%-8d %-6s %12.1f %12.1f %8.3f (min %.3f, max %.3f)\n", rows, what, bench::Median(phase.bare) * 1000,
                bench::Median(phase.dialog) * 1000, bench::Median(phase.ratios), *low, *high);
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    std::vector<int> rowCounts{10000, 100000};
    int runs = 5;
    int naiveRows = 10000;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::wstring option = argv[i];
        if (option == L"--runs")
            runs = std::max(1, _wtoi(argv[i + 1]));
        else if (option == L"--naive")
            naiveRows = _wtoi(argv[i + 1]);
        else if (option == L"--rows")
        {
            rowCounts.clear();
            for (const wchar_t* p = argv[i + 1]; *p;)
            {
                rowCounts.push_back(_wtoi(p));
                while (*p && *p != L',')
                    ++p;
                if (*p == L',')
                    ++p;
            }
        }
    }
    // As in a pass: the library's manifest binds both lists to common controls 6.
    winkit::ActivationContextScope activation(winkit::ResourceModule(), IDR_MANIFEST);
    SIZE frame{}, listSize{};
    DialogSizes(frame, listSize);

    // The first dialog of a load also fetches the shell's system image list; it is timed apart.
    const OpenClose first = OpenResultsDialog(Folders(10));
    std::printf("first dialog of the load (10 rows, fetches the system image list): open %.1f ms, close %.1f ms\n",
                first.open * 1000, first.close * 1000);
    std::printf("%d rounds; median times; ratio = median of the per-round ratios dialog/bare\n", runs);
    std::printf("%-8s %-6s %12s %12s %8s\n", "rows", "phase", "bare ms", "dialog ms", "ratio");
    for (int rows : rowCounts)
    {
        const std::vector<std::wstring> folders = Folders(rows);
        Phase open, close;
        for (int run = 0; run < runs; ++run)
        {
            // Taking turns, the order changing every round, so that both meet the same state of
            // the heap and the caches, and neither always goes first.
            OpenClose dialog, bare;
            if (run % 2 == 0)
            {
                dialog = OpenResultsDialog(folders);
                bare = OpenBareList(folders, frame, listSize, true);
            }
            else
            {
                bare = OpenBareList(folders, frame, listSize, true);
                dialog = OpenResultsDialog(folders);
            }
            AddRound(open, dialog.open, bare.open);
            AddRound(close, dialog.close, bare.close);
        }
        PrintPhase(rows, "open", open);
        PrintPhase(rows, "close", close);
        std::fflush(stdout);
    }
    // What drawing during the insertions costs under Wine (scroll bars updated at every row).
    if (naiveRows > 0)
    {
        const OpenClose naive = OpenBareList(Folders(naiveRows), frame, listSize, false);
        std::printf("%-8d bare list filled with drawing on: open %.1f ms (one run)\n", naiveRows, naive.open * 1000);
    }
    return 0;
}
