// The failure report: its line format; the lines a real debugger attached to a child process
// collects through the debugging API; and, through a DBWIN listener (which hears the
// OutputDebugString calls of processes without a debugger), the guards' lines with the
// debugger check stood in for, and nothing at all with the real check and no debugger.
#include <gtest/gtest.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <new>
#include <regex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/Process.h"
#include "winkit/ErrorGuards.h"
#include "winkit/UniqueHandle.h"
#include "winkit/WideText.h"

namespace
{
using Lines = std::vector<std::string>;

// The debugger and the DBWIN buffer hand over UTF-16 and ANSI; the lines are compared as UTF-8.
std::string WideToUtf8(std::wstring_view text)
{
    // WideCharToMultiByte fails for a length of zero, so empty text returns here.
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    // The first call has no buffer and only measures. Because the length is passed explicitly, no
    // terminator is counted: a single U+2018 gives needed = 3, and the second call fills exactly
    // those three bytes.
    const int needed = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return {};
    std::string result(static_cast<size_t>(needed), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, result.data(), needed, nullptr, nullptr);
    return result;
}

// The name is appended without a separator, so the folder text has to end with one.
std::wstring BesideThisExe(const wchar_t* name)
{
    return testsupport::ProgramFolder() + name;
}

// ReportLines and LinePattern spell this program name out again as narrow text; renaming the child
// means changing them too.
constexpr const wchar_t* kChildName = L"explorer_menu_debug_child.exe";
// These two values repeat the constants of the same names in DebugChild.cpp and have to stay equal
// to them, or a wrong result there would no longer be recognised here.
constexpr DWORD kWrongResult = 10;
constexpr DWORD kReturnedFromFailFast = 20;

// Result of one child run, filled by RunUnderDebugger or RunWithListener. The tests assert
// finished first, because after a failed start or a timeout the other fields may still hold their
// defaults.
struct ChildRun
{
    Lines lines;
    // The same value GetExitCodeProcess gives for a process that is still running, so a run that
    // never ended cannot pass for exit code 0.
    DWORD exitCode = STILL_ACTIVE;
    DWORD mainThreadId = 0;
    // Set by RunUnderDebugger from the process creation event; it stays 0 in listener runs.
    uintptr_t imageBase = 0;
    bool finished = false;
};

// Starts the child with the scenario as its first argument. The flags decide the mode:
// DEBUG_ONLY_THIS_PROCESS makes the calling thread its debugger, 0 starts it plainly. After true,
// the caller owns both handles in pi; after false, a test failure has already been recorded.
bool StartChild(const char* scenario, DWORD flags, PROCESS_INFORMATION& pi)
{
    // The quotes keep a folder name with spaces from being split into several arguments, which
    // would shift the scenario away from argv[1].
    std::wstring command = L"\"" + BesideThisExe(kChildName) + L"\" " + winkit::MultiByteToWide(CP_UTF8, scenario);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    // CreateProcessW may write into its command line, so it gets the string's own modifiable
    // buffer and not a literal.
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &si, &pi))
    {
        ADD_FAILURE() << "CreateProcess failed: " << ::GetLastError();
        return false;
    }
    return true;
}

// Runs the child under the debugging API and collects its debug strings.
ChildRun RunUnderDebugger(const char* scenario)
{
    ChildRun run;
    PROCESS_INFORMATION pi = {};
    if (!StartChild(scenario, DEBUG_ONLY_THIS_PROCESS, pi))
        return run;
    winkit::UniqueHandle process(pi.hProcess), thread(pi.hThread);
    run.mainThreadId = pi.dwThreadId;
    // The whole run has 60 seconds, while a single wait lasts at most one. A child that hangs
    // without events is therefore noticed about a second after the deadline.
    const ULONGLONG deadline = ::GetTickCount64() + 60000;
    // Debug events go to the thread that created the process, so this loop has to stay on the
    // thread that called StartChild.
    while (!run.finished && ::GetTickCount64() < deadline)
    {
        DEBUG_EVENT event = {};
        if (!::WaitForDebugEvent(&event, 1000))
            continue;
        DWORD status = DBG_CONTINUE;
        switch (event.dwDebugEventCode)
        {
        case CREATE_PROCESS_DEBUG_EVENT:
            run.imageBase = reinterpret_cast<uintptr_t>(event.u.CreateProcessInfo.lpBaseOfImage);
            // The debugger receives its own handle to the image file and has to close it; the same
            // holds for the DLL files below.
            if (event.u.CreateProcessInfo.hFile)
                ::CloseHandle(event.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            if (event.u.LoadDll.hFile)
                ::CloseHandle(event.u.LoadDll.hFile);
            break;
        case OUTPUT_DEBUG_STRING_EVENT:
        {
            const auto& info = event.u.DebugString;
            // The event gives the length in characters, so a UTF-16 string of 12 needs 24 bytes.
            const size_t unit = info.fUnicode ? 2 : 1;
            std::vector<char> raw(info.nDebugStringLength * unit);
            // Counts the bytes really copied. If the read fails it stays 0 and the line becomes
            // empty. The string lies in the child's memory, which stays put because the child is
            // halted until ContinueDebugEvent.
            SIZE_T read = 0;
            ::ReadProcessMemory(process.get(), info.lpDebugStringData, raw.data(), raw.size(), &read);
            std::string text = info.fUnicode ? WideToUtf8(std::wstring(reinterpret_cast<const wchar_t*>(raw.data()), read / 2))
                                             : std::string(raw.data(), read);
            // The reported length includes the terminator. Left in place, it would make the
            // whole-line regex matches fail.
            while (!text.empty() && text.back() == '\0')
                text.pop_back();
            run.lines.push_back(text);
            break;
        }
        // Continuing an exception with DBG_CONTINUE tells the system it was handled. The child's
        // own exceptions must be marked as not handled, or its catch blocks would never run and a
        // fatal exception would not end it.
        case EXCEPTION_DEBUG_EVENT:
            // The initial breakpoint is ours to pass over; the child's own exceptions go back to it.
            if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
                status = DBG_EXCEPTION_NOT_HANDLED;
            break;
        // The event is still continued after the switch, since the process cannot finish exiting
        // before that; the loop then ends on finished.
        case EXIT_PROCESS_DEBUG_EVENT:
            run.exitCode = event.u.ExitProcess.dwExitCode;
            run.finished = true;
            break;
        default:
            break;
        }
        ::ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
    }
    if (!run.finished)
    {
        ::TerminateProcess(process.get(), 99);
        ADD_FAILURE() << "the debugged child did not finish";
    }
    return run;
}

// Listens to OutputDebugString of processes that have no debugger, through the DBWIN buffer.
class DbwinListener
{
public:
    // Creates the named objects that OutputDebugString looks for. They have to exist before the
    // child writes, since text written while nobody listens is lost. A failed creation is not
    // reported here but shows in Ready().
    DbwinListener()
    {
        // Both events reset themselves: one signal of buffer-ready admits one writer, and one wait
        // uses up one signal of data-ready.
        m_bufferReady.reset(::CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_BUFFER_READY"));
        m_dataReady.reset(::CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY"));
        // The buffer holds the writer's process id in its first DWORD and ANSI text after it,
        // which leaves 4092 bytes for the text.
        m_mapping.reset(::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, L"DBWIN_BUFFER"));
        if (m_mapping)
            m_view = static_cast<char*>(::MapViewOfFile(m_mapping.get(), FILE_MAP_READ, 0, 0, 4096));
    }
    ~DbwinListener()
    {
        // The view is unmapped here, before the members' destructors close the mapping handle.
        if (m_view)
            ::UnmapViewOfFile(m_view);
    }
    bool Ready() const { return m_bufferReady && m_dataReady && m_view; }

    // Collects what process `pid` writes until it exits.
    Lines Collect(HANDLE process, DWORD pid)
    {
        Lines lines;
        ::SetEvent(m_bufferReady.get());
        // One line per round: wait for data, copy it, hand the buffer back. The loop ends when the
        // process exits, when the wait fails, or after 30 seconds with neither a line nor an exit.
        for (;;)
        {
            // The data event comes first on purpose. When both handles are signalled, the wait
            // reports the lower index, so a last line written just before the exit is still
            // collected.
            HANDLE handles[] = {m_dataReady.get(), process};
            if (::WaitForMultipleObjects(2, handles, FALSE, 30000) != WAIT_OBJECT_0)
                break;
            // Other processes on the machine write to the same buffer. Their lines are dropped,
            // but the buffer is still released afterwards, or the next writer would be held up.
            if (*reinterpret_cast<const DWORD*>(m_view) == pid)
                lines.emplace_back(m_view + sizeof(DWORD), ::strnlen(m_view + sizeof(DWORD), 4096 - sizeof(DWORD)));
            ::SetEvent(m_bufferReady.get());
        }
        return lines;
    }

private:
    winkit::UniqueHandle m_bufferReady, m_dataReady, m_mapping;
    char* m_view = nullptr;
};

// Runs the child without a debugger and collects what it writes through DBWIN.
ChildRun RunWithListener(const char* scenario)
{
    ChildRun run;
    // Made before StartChild, so that the child's first line already finds a listener.
    DbwinListener listener;
    if (!listener.Ready())
    {
        ADD_FAILURE() << "no DBWIN listener";
        return run;
    }
    PROCESS_INFORMATION pi = {};
    if (!StartChild(scenario, 0, pi))
        return run;
    winkit::UniqueHandle process(pi.hProcess), thread(pi.hThread);
    run.mainThreadId = pi.dwThreadId;
    run.lines = listener.Collect(process.get(), pi.dwProcessId);
    // Collect can also stop on its timeout, so the exit is checked separately. If the child is
    // still running, finished is false and the exit code reads STILL_ACTIVE.
    run.finished = ::WaitForSingleObject(process.get(), 30000) == WAIT_OBJECT_0;
    ::GetExitCodeProcess(process.get(), &run.exitCode);
    return run;
}

// The report lines among a child's output (its own plain lines start with "nn-debug-child").
Lines ReportLines(const Lines& lines)
{
    Lines reports;
    for (const auto& l : lines)
        if (l.find("explorer_menu_debug_child.exe!") != std::string::npos)
            reports.push_back(l);
    return reports;
}

// The line number of the first line holding `marker` at or after the first line holding
// `anchor`, in a source file of this build.
unsigned SourceLine(const char* sourceFile, const std::string& anchor, const std::string& marker)
{
    // Built on Linux, the file name is a Unix path: Wine shows the Linux root as Z:.
    std::string name = sourceFile[0] == '/' ? std::string("Z:") + sourceFile : std::string(sourceFile);
    std::ifstream in(name);
    std::string line;
    unsigned number = 0;
    bool anchored = false;
    while (std::getline(in, line))
    {
        // Lines count from 1, as __LINE__ does, which leaves 0 free to mean not found or file not
        // opened.
        ++number;
        // Once the anchor is seen it stays seen, and its own line may hold the marker too. That is
        // why the direct reports can pass the same text twice, while the guards search from a
        // method's name to the next CATCH_RETURN().
        anchored = anchored || line.find(anchor) != std::string::npos;
        if (anchored && line.find(marker) != std::string::npos)
            return number;
    }
    return 0;
}

// The expected text is asked of the system at run time, so the tests do not depend on its
// language. Nothing is trimmed, so a line break at the end of the message stays part of the
// comparison. A code without a message gives an empty string.
std::string SystemText(HRESULT hr)
{
    // No arguments are supplied for placeholders such as %1, hence FORMAT_MESSAGE_IGNORE_INSERTS.
    wchar_t buffer[256] = {};
    DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(hr), 0x400,
                               buffer, 255, nullptr);
    return WideToUtf8(std::wstring(buffer, n));
}

std::string RegexEscape(const std::string& text)
{
    // Puts a backslash before each character with a meaning in a regex: "a.cpp(3)" becomes
    // "a\.cpp\(3\)". In the replacement, $& stands for the matched character.
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

struct ExpectedLine
{
    const char* file;
    unsigned line;
    const char* kind;
    // The running number of the report within the child process, not within one method: the
    // guarded scenario counts 1 and 2 in GetState and goes on with 3 in QueryContextMenu.
    int count;
    HRESULT hr;
    const char* message; // null: no message piece
};

// A source file's name as the reports give it: the build maps the checkout's folder away, so the
// name is relative to the top of the tree.
std::string ReportedName(const std::string& path)
{
    // The prefix is cut off as it stands and no separator is trimmed. A path outside the tree is
    // returned unchanged.
    const std::string top = NN_SOURCE_DIR;
    return path.compare(0, top.size(), top) == 0 ? path.substr(top.size()) : path;
}

// The whole line; groups 1 and 2 are the two addresses, group 3 the thread id.
std::regex LinePattern(const ExpectedLine& e, const std::string& tid)
{
    // Addresses are padded to the pointer width: 16 digits in a 64-bit build, 8 in a 32-bit one.
    // The child must have the same width as this test program.
    const std::string address = "([0-9A-F]{" + std::to_string(2 * sizeof(void*)) + "})";
    char hr[16];
    // Eight upper-case digits, so E_ACCESSDENIED is looked for as 80070005.
    std::snprintf(hr, sizeof(hr), "%08X", static_cast<unsigned>(e.hr));
    // Path, message and system text are escaped because they hold dots, backslashes or brackets.
    // The kind and the thread id go in as they are, being plain letters and digits.
    std::string pattern = RegexEscape(ReportedName(e.file)) + "\\(" + std::to_string(e.line) + "\\)\\\\" +
                          RegexEscape("explorer_menu_debug_child.exe") + "!" + address + ": \\(caller: " + address + "\\) " +
                          e.kind + "\\(" + std::to_string(e.count) + "\\) tid\\((" + tid + ")\\) " + hr + " " +
                          RegexEscape(SystemText(e.hr));
    // Without a message the pattern ends after the system text, and regex_match then refuses a
    // line that has a message piece after all.
    if (e.message)
        pattern += "    Msg:\\[" + RegexEscape(e.message) + "\\] \n";
    return std::regex(pattern);
}

// Lower case without padding, the way the report writes a thread id: 0x1f gives "1f".
std::string Hex(DWORD value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%x", static_cast<unsigned>(value));
    return text;
}

TEST(DebuggerReport, LinesReachAnAttachedDebugger)
{
    ChildRun run = RunUnderDebugger("direct");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u) << "the reports returned the wrong results";
    Lines reports = ReportLines(run.lines);
    ASSERT_EQ(reports.size(), 2u) << testing::PrintToString(run.lines);
    const ExpectedLine expected[] = {
        {NN_DEBUG_CHILD_SOURCE, SourceLine(NN_DEBUG_CHILD_SOURCE, "// first direct report", "// first direct report"), "ReturnHr",
         1, E_ACCESSDENIED, nullptr},
        {NN_DEBUG_CHILD_SOURCE, SourceLine(NN_DEBUG_CHILD_SOURCE, "// second direct report", "// second direct report"),
         "ReturnHr", 2, E_OUTOFMEMORY, "std::exception: bad allocation"},
    };
    for (size_t i = 0; i < 2; ++i)
    {
        // Zero would mean that the marker comment is gone from DebugChild.cpp, a clearer failure
        // than a regex that does not match.
        ASSERT_NE(expected[i].line, 0u);
        std::smatch match;
        ASSERT_TRUE(std::regex_match(reports[i], match, LinePattern(expected[i], Hex(run.mainThreadId))))
            << testing::PrintToString(reports[i]);
        // Both addresses lie in the child's image, where the method and its report are.
        for (int group : {1, 2})
        {
            uintptr_t address = static_cast<uintptr_t>(std::stoull(match[group].str(), nullptr, 16));
            EXPECT_GT(address, run.imageBase) << match[group].str();
            // The bound is 64 MiB above the image base. An address below the base would wrap round
            // to a huge difference and fail here as well.
            EXPECT_LT(address - run.imageBase, uintptr_t(64) << 20) << match[group].str();
        }
    }
}

TEST(DebuggerReport, FailFastWritesItsLineAndEndsTheProcess)
{
    ChildRun run = RunUnderDebugger("failfast");
    ASSERT_TRUE(run.finished);
    EXPECT_NE(run.exitCode, 0u);
    // Exit code 20 would mean that ReportFailure came back to the child.
    EXPECT_NE(run.exitCode, kReturnedFromFailFast);
    Lines reports = ReportLines(run.lines);
    ASSERT_EQ(reports.size(), 1u) << testing::PrintToString(run.lines);
    const ExpectedLine e = {NN_DEBUG_CHILD_SOURCE,
                            SourceLine(NN_DEBUG_CHILD_SOURCE, "// fail-fast report", "// fail-fast report"),
                            "FailFast",
                            1,
                            E_UNEXPECTED,
                            nullptr};
    EXPECT_TRUE(std::regex_match(reports[0], LinePattern(e, Hex(run.mainThreadId)))) << testing::PrintToString(reports[0]);
}

// The child reports S_FALSE, which is a success code. The call must neither return, which would
// give exit code 20, nor write a report line.
TEST(DebuggerReport, ASuccessCodeReportedAsFailureEndsTheProcessSilently)
{
    ChildRun run = RunUnderDebugger("success-reported");
    ASSERT_TRUE(run.finished);
    EXPECT_NE(run.exitCode, 0u);
    EXPECT_NE(run.exitCode, kReturnedFromFailFast);
    EXPECT_TRUE(ReportLines(run.lines).empty()) << testing::PrintToString(run.lines);
}

// The "-seam" ending makes the child install a debugger check that answers true, so the guards
// write although no debugger is attached and the listener can hear them.
TEST(GuardReport, GuardsReportTheCaughtExceptionWithTheirOwnSourceLine)
{
    ChildRun run = RunWithListener("guarded-seam");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u) << "the guarded calls returned the wrong results";
    Lines reports = ReportLines(run.lines);
    ASSERT_EQ(reports.size(), 3u) << testing::PrintToString(run.lines);
    // The expected line is that of the guard inside the method, not of the throw. Both GetState
    // reports therefore share one line number and differ in their count.
    const unsigned getState = SourceLine(NN_EXPLORER_COMMAND_SOURCE, "QFExplorerCommand::GetState(", "CATCH_RETURN()");
    const unsigned queryMenu = SourceLine(NN_CLASSIC_MENU_SOURCE, "QFClassicContextMenu::QueryContextMenu(", "CATCH_RETURN()");
    ASSERT_NE(getState, 0u);
    ASSERT_NE(queryMenu, 0u);
    const ExpectedLine expected[] = {
        {NN_EXPLORER_COMMAND_SOURCE, getState, "ReturnHr", 1, winkit::kUnhandledExceptionHr, "std::exception: probe failure"},
        {NN_EXPLORER_COMMAND_SOURCE, getState, "ReturnHr", 2, winkit::kUnhandledExceptionHr, "std::exception: probe failure"},
        {NN_CLASSIC_MENU_SOURCE, queryMenu, "ReturnHr", 3, E_OUTOFMEMORY, "std::exception: bad allocation"},
    };
    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(std::regex_match(reports[i], LinePattern(expected[i], Hex(run.mainThreadId))))
            << testing::PrintToString(reports[i]);
}

// The thrown object does not derive from std::exception, so there is no text to show and the
// expected line has no message piece. GetState must end the process instead of returning an
// HRESULT.
TEST(GuardReport, AnExceptionOutsideTheStandardFamilyFailsFast)
{
    ChildRun run = RunWithListener("foreign-seam");
    ASSERT_TRUE(run.finished);
    EXPECT_NE(run.exitCode, 0u);
    EXPECT_NE(run.exitCode, kReturnedFromFailFast);
    EXPECT_NE(run.exitCode, kWrongResult);
    Lines reports = ReportLines(run.lines);
    ASSERT_EQ(reports.size(), 1u) << testing::PrintToString(run.lines);
    const ExpectedLine e = {NN_EXPLORER_COMMAND_SOURCE,
                            SourceLine(NN_EXPLORER_COMMAND_SOURCE, "QFExplorerCommand::GetState(", "CATCH_RETURN()"),
                            "FailFast",
                            1,
                            winkit::kUnhandledExceptionHr,
                            nullptr};
    EXPECT_TRUE(std::regex_match(reports[0], LinePattern(e, Hex(run.mainThreadId)))) << testing::PrintToString(reports[0]);
    // The child would write this line right after GetState, so its absence confirms that the call
    // never returned.
    for (const auto& l : run.lines)
        EXPECT_EQ(l.find("returned from fail-fast"), std::string::npos);
}

// This scenario has no "-seam" ending, so the real debugger check applies. Exit code 0 shows that
// the guards still turned the exceptions into the right HRESULTs while staying quiet.
TEST(GuardReport, NothingIsWrittenWithoutADebugger)
{
    ChildRun run = RunWithListener("plain-then-guarded");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u) << "the guarded calls returned the wrong results";
    // The plain line proves that the listener hears the child; the guards said nothing.
    EXPECT_EQ(run.lines, Lines{"nn-debug-child: plain line\n"});
}

HRESULT DeleteMissingFile(const wchar_t* path)
{
    // The error code is written first but has to be read after the condition, because GetLastError
    // means something only once DeleteFileW has failed. The test relies on this order when it
    // expects ERROR_FILE_NOT_FOUND.
    RETURN_HR_IF_EXPECTED(HRESULT_FROM_WIN32(::GetLastError()), !::DeleteFileW(path));
    return S_OK;
}

HRESULT PassOn(HRESULT hr)
{
    RETURN_IF_FAILED_EXPECTED(hr);
    // Differs from S_OK on purpose, so that PassOn(S_OK) shows the macro let a success code
    // through instead of returning it.
    return S_FALSE;
}

HRESULT RefuseNull(const void* pointer)
{
    RETURN_HR_IF(E_POINTER, !pointer);
    return S_OK;
}

HRESULT TakeAllocation(const void* allocated)
{
    RETURN_IF_NULL_ALLOC(allocated);
    return S_OK;
}

// The function body is itself the try block, and CATCH_RETURN supplies its handler. Each call lets
// one lambda throw, or not, under the same guard.
template <typename Throw> HRESULT Guarded(Throw doThrow)
try
{
    doThrow();
    return S_OK;
}
CATCH_RETURN();

TEST(ErrorVocabulary, ExpectedReturnsAreQuietOthersReportAndTheGuardMapsExceptions)
{
    // The count belongs to the whole process and earlier tests may have raised it, so the checks
    // compare differences and not absolute values.
    const ULONG before = winkit::FailureCount();
    EXPECT_EQ(DeleteMissingFile(L"C:\\nn-no-such-file.txt"), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(PassOn(E_ACCESSDENIED), E_ACCESSDENIED);
    EXPECT_EQ(PassOn(S_OK), S_FALSE);
    EXPECT_EQ(winkit::FailureCount(), before) << "early returns report nothing";

    // Only its address matters: any pointer that is not null will do.
    const int somewhere = 0;
    EXPECT_EQ(RefuseNull(&somewhere), S_OK);
    EXPECT_EQ(TakeAllocation(&somewhere), S_OK);
    EXPECT_EQ(winkit::FailureCount(), before) << "a condition that does not hold reports nothing";
    EXPECT_EQ(RefuseNull(nullptr), E_POINTER);
    EXPECT_EQ(TakeAllocation(nullptr), E_OUTOFMEMORY);
    EXPECT_EQ(winkit::FailureCount(), before + 2) << "the reporting returns report once each";
    const ULONG afterReturns = winkit::FailureCount();

    EXPECT_EQ(Guarded([] { throw std::bad_alloc(); }), E_OUTOFMEMORY);
    EXPECT_EQ(Guarded([] { throw std::length_error("vector too long"); }), winkit::kUnhandledExceptionHr);
    EXPECT_EQ(Guarded([] { throw std::runtime_error(""); }), winkit::kUnhandledExceptionHr);
    EXPECT_EQ(Guarded([] {}), S_OK);
    // Four guarded calls but three reports, as the empty lambda throws nothing. The exception with
    // an empty text counts like the others.
    EXPECT_EQ(winkit::FailureCount(), afterReturns + 3) << "each caught exception is one report";
}

TEST(FailureLine, Format)
{
    winkit::FailureReport report;
    report.kind = winkit::FailureKind::ReturnHr;
    report.hr = E_OUTOFMEMORY;
    report.file = "C:\\src\\Thing.cpp";
    report.line = 42;
    report.returnAddress = reinterpret_cast<void*>(uintptr_t(0xABC));
    report.callerAddress = reinterpret_cast<void*>(uintptr_t(0x12345));
    report.failureCount = 7;
    report.threadId = 0x1f;
    // 0xABC has three digits and 0x12345 has five, so a 64-bit build needs 13 and 11 zeros to
    // reach 16.
    const std::wstring pad(2 * sizeof(void*) - 3, L'0');
    const std::wstring pad5(2 * sizeof(void*) - 5, L'0');
    const std::wstring system = winkit::MultiByteToWide(CP_UTF8, SystemText(E_OUTOFMEMORY));
    const std::wstring head = L"C:\\src\\Thing.cpp(42)\\mod.dll!" + pad + L"ABC: (caller: " + pad5 + L"12345) ";
    EXPECT_EQ(winkit::FormatFailureLine(report, "mod.dll"), head + L"ReturnHr(7) tid(1f) 8007000E " + system);

    report.message = L"std::exception: bad allocation";
    EXPECT_EQ(winkit::FormatFailureLine(report, "mod.dll"),
              head + L"ReturnHr(7) tid(1f) 8007000E " + system + L"    Msg:[std::exception: bad allocation] \n");

    // Without a file, the path, the line number and the backslash all disappear and the line
    // starts at the module name, although report.line is still 42.
    report.kind = winkit::FailureKind::FailFast;
    report.message = nullptr;
    report.file = nullptr;
    EXPECT_EQ(winkit::FormatFailureLine(report, "mod.dll"),
              L"mod.dll!" + pad + L"ABC: (caller: " + pad5 + L"12345) FailFast(7) tid(1f) 8007000E " + system);

    // An overlong message is cut, so the whole line, its head included, ends at 2047 characters.
    std::wstring longMessage(5000, L'x');
    report.message = longMessage.c_str();
    EXPECT_EQ(winkit::FormatFailureLine(report, "mod.dll").size(), 2047u);
}

// The failure box and the report's message show an exception's text through this one rule.
TEST(FailureText, ReadsTheSameWhateverTheRuntimeAndFitsItsBuffer)
{
    struct Case
    {
        const char* what;
        // An exception_ptr keeps the real type, so exceptions of different classes fit in one
        // table and come back unchanged when rethrown.
        std::exception_ptr exception;
        // Counts the terminator as well: a capacity of 5 leaves four places for text, and a
        // capacity of 1 leaves none.
        size_t capacity;
        const wchar_t* text;
        // The expected return value, false when no text ends up in the buffer, whether the
        // exception had none or the buffer has no room for it.
        bool shown;
    };
    const Case cases[] = {
        {"out of memory", std::make_exception_ptr(std::bad_alloc()), 64, L"bad allocation", true},
        {"array too long", std::make_exception_ptr(std::bad_array_new_length()), 64, L"bad array new length", true},
        {"bare std::exception", std::make_exception_ptr(std::exception()), 64, L"Unknown exception", true},
        {"UTF-8 text", std::make_exception_ptr(std::runtime_error("Ordner \xE2\x80\x98x\xE2\x80\x99 fehlt")), 64,
         L"Ordner \u2018x\u2019 fehlt", true},
        {"no text", std::make_exception_ptr(std::runtime_error("")), 64, L"", false},
        // Four bytes fit; the fourth begins a three-byte character, which is left out whole.
        {"cut at a character", std::make_exception_ptr(std::runtime_error("abc\xE2\x80\x98z")), 5, L"abc", true},
        {"a buffer of one", std::make_exception_ptr(std::bad_alloc()), 1, L"", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        try
        {
            std::rethrow_exception(c.exception);
        }
        catch (const std::exception& e)
        {
            // The filler makes a missing terminator or an untouched buffer visible, since the text
            // is read back up to the first null.
            std::vector<wchar_t> buffer(c.capacity, L'#');
            EXPECT_EQ(winkit::ExceptionText(e, buffer.data(), buffer.size()), c.shown);
            EXPECT_EQ(std::wstring(buffer.data()), c.text);
        }
    }
}
} // namespace
