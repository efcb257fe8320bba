#pragma once
// Runs another program from a test, with a bound on the wait: a hung program is a failed
// answer, never a hung test.
#include <windows.h>

#include <string>

#include "winkit/Module.h"

namespace testsupport
{
// The folder of the test program, ending in a backslash: the build puts the DLLs under test and
// the helper programs beside it.
inline std::wstring ProgramFolder()
{
    const std::wstring path = winkit::ModuleFileName(nullptr);
    return path.substr(0, path.rfind(L'\\') + 1);
}

constexpr int kNotStarted = -1;
constexpr int kStillRunning = -2;

enum class OnTimeout
{
    Leave, // let it run on (it may be removing a big tree)
    End,
};

// Starts a command line and waits up to `timeoutMs`: the program's exit code, kNotStarted, or
// kStillRunning when the wait ran out (the program is then ended or left as asked).
inline int RunProgram(std::wstring commandLine, DWORD timeoutMs, OnTimeout onTimeout = OnTimeout::Leave)
{
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return kNotStarted;
    ::CloseHandle(process.hThread);
    DWORD code = static_cast<DWORD>(kStillRunning);
    if (::WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0)
        ::GetExitCodeProcess(process.hProcess, &code);
    else if (onTimeout == OnTimeout::End)
        ::TerminateProcess(process.hProcess, static_cast<UINT>(kStillRunning));
    ::CloseHandle(process.hProcess);
    return static_cast<int>(code);
}
} // namespace testsupport
