// A small program that the failure-report tests start, under the debugging API or with a DBWIN
// listener, to make the error guards report. The scenario is the first argument; the exit code
// tells whether the calls returned what they should.
#include <windows.h>

#include <memory>
#include <string>

#include "TestMenus.h"
#include "explorer_menu/QFExplorerCommand.h"
#include "tests/support/ShellFakes.h"
#include "tests/support/TestCommands.h"
#include "winkit/ErrorGuards.h"

namespace
{
constexpr int kWrongResult = 10;
constexpr int kReturnedFromFailFast = 20;

winkit::ComPtr<QFExplorerCommand> Wrap(std::shared_ptr<QFContextMenuCommandBase> command)
{
    return winkit::MakeComObject<QFExplorerCommand>(std::move(command), L"Child", true);
}

// Failures caught by the guards of GetState (twice) and QueryContextMenu.
int GuardedFailures()
{
    auto items = fakes::ShellItemArray::OfPaths({L"C:\\a"});
    auto visibleFails =
        Wrap(std::make_shared<testcmd::Throwing>(testcmd::Throws::RuntimeError, testcmd::ThrowFrom::IsVisible, "probe failure"));
    EXPCMDSTATE state;
    if (visibleFails->GetState(items.get(), FALSE, &state) != winkit::kUnhandledExceptionHr)
        return kWrongResult;
    if (visibleFails->GetState(items.get(), FALSE, &state) != winkit::kUnhandledExceptionHr)
        return kWrongResult;
    auto menu = winkit::MakeComObject<testmenu::ClassicMenu>(
        std::make_shared<testcmd::Throwing>(testcmd::Throws::BadAlloc, testcmd::ThrowFrom::IsVisible));
    auto hmenu = testmenu::ExplorerMenu();
    if (menu->QueryContextMenu(hmenu.get(), 0, 1, 10, CMF_NORMAL) != E_OUTOFMEMORY)
        return kWrongResult;
    return 0;
}

HRESULT ReportedWithoutException()
{
    RETURN_HR_REPORTED(E_ACCESSDENIED); // first direct report
}

// Reports made without an exception in flight, which Wine can deliver to a real debugger.
int DirectReports()
{
    if (ReportedWithoutException() != E_ACCESSDENIED)
        return kWrongResult;
    const unsigned line = __LINE__; // second direct report
    if (winkit::ReportFailure(winkit::FailureKind::ReturnHr, E_OUTOFMEMORY, L"std::exception: bad allocation", __FILE__, line,
                              WINKIT_RETURN_ADDRESS()) != E_OUTOFMEMORY)
        return kWrongResult;
    return 0;
}

bool Attached()
{
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::string scenario = argv[1];
    if (scenario.size() > 5 && scenario.compare(scenario.size() - 5, 5, "-seam") == 0)
        winkit::SetDebuggerCheckForTesting(&Attached);
    if (scenario == "guarded" || scenario == "guarded-seam")
        return GuardedFailures();
    if (scenario == "plain-then-guarded")
    {
        // A direct line, to show that the listener would have heard the guards.
        ::OutputDebugStringW(L"nn-debug-child: plain line\n");
        return GuardedFailures();
    }
    if (scenario == "direct")
        return DirectReports();
    if (scenario == "foreign-seam")
    {
        auto items = fakes::ShellItemArray::OfPaths({L"C:\\a"});
        auto command = Wrap(std::make_shared<testcmd::Throwing>(testcmd::Throws::NonStandard, testcmd::ThrowFrom::IsVisible));
        EXPCMDSTATE state;
        command->GetState(items.get(), FALSE, &state);
        ::OutputDebugStringW(L"nn-debug-child: returned from fail-fast\n");
        return kReturnedFromFailFast;
    }
    if (scenario == "failfast")
    {
        const unsigned line = __LINE__; // fail-fast report
        winkit::ReportFailure(winkit::FailureKind::FailFast, E_UNEXPECTED, nullptr, __FILE__, line, WINKIT_RETURN_ADDRESS());
        ::OutputDebugStringW(L"nn-debug-child: returned from fail-fast\n");
        return kReturnedFromFailFast;
    }
    if (scenario == "success-reported")
    {
        winkit::ReportFailure(winkit::FailureKind::ReturnHr, S_FALSE, nullptr, __FILE__, __LINE__, nullptr);
        ::OutputDebugStringW(L"nn-debug-child: returned from a success report\n");
        return kReturnedFromFailFast;
    }
    return 3;
}
