// The COM method sweep: each method of the classic menu object, the Windows 11 command and its
// enumerator, and the class objects is called as Explorer calls it (the calls before it made
// without failures), once to count its allocations (operator new and COM's task allocator) and
// then once with each of them failing. Every run must end in one of the method's own answers
// with no exception let out; and once everything is released, no object may be left: the
// module's object count is back at zero and the unload answer is S_OK. A second sweep fails
// each allocation and every one after it, so that the code handling the first failure (the
// guards, the failure box, the debugger report) runs out of memory too.
//
// The product command runs a stand-in for Nullnest.dll (the recording dialog of the extension's
// tests, copied beside this program), so a run costs no pass. A failing run prints the method,
// k, and the broken invariant; NN_SWEEP_ONLY=k with --gtest_filter on the method's case replays it.
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "explorer_menu/QFExplorerCommand.h"
#include "shell_extension/ClassIds.h"
#include "shell_extension/ServerModule.h"
#include "tests/support/AllocationSweep.h"
#include "tests/support/ShellFakes.h"
#include "tests/support/TestCommands.h"
#include "tests/support/WindowDriver.h"
#include "winkit/ComObject.h"
#include "winkit/ComPtr.h"
#include "winkit/ErrorGuards.h"
#include "winkit/UniqueHandle.h"

namespace
{
constexpr wchar_t kPath[] = L"C:\\users";

// What one armed call did.
struct Outcome
{
    HRESULT hr = E_UNEXPECTED;
    bool escaped = false;
    bool injected = false;
    std::uint64_t counted = 0;
    ULONG reports = 0; // failures the module reported during the call
};

// How the allocations of a run fail: the k-th alone, or the k-th and every later one.
enum class Failing
{
    Once,
    FromThereOn,
};

// Runs `call` with allocation `failAt` failing (0: none), and with `failing` FromThereOn every
// later one too, catching what a guard let out.
Outcome Armed(std::uint64_t failAt, const std::function<HRESULT()>& call, Failing failing = Failing::Once)
{
    Outcome outcome;
    const ULONG reportsBefore = winkit::FailureCount();
    sweep::ArmAllocations(failAt, failing == Failing::FromThereOn);
    try
    {
        outcome.hr = call();
    }
    catch (...)
    {
        outcome.escaped = true;
    }
    outcome.counted = sweep::DisarmAllocations();
    outcome.injected = sweep::AllocationFailed();
    outcome.reports = winkit::FailureCount() - reportsBefore;
    return outcome;
}

// Closes every message box the calls show (a failed run's box), counting them.
class BoxCloser
{
public:
    BoxCloser()
        : m_driver(
              [this]
              {
                  while (!m_stop)
                  {
                      if (HWND box = testsupport::FindWindowNow({m_thread, L"#32770", L""}))
                      {
                          if (!m_seen.count(box))
                          {
                              m_seen.insert(box);
                              // A message box's text is its static control 0xFFFF.
                              std::lock_guard<std::mutex> hold(m_lock);
                              m_texts.push_back(testsupport::ControlText(box, 0xFFFF));
                              ++m_boxes;
                          }
                          testsupport::ClickButtonByText(box, L"OK");
                      }
                      ::Sleep(10);
                  }
              })
    {
    }
    ~BoxCloser()
    {
        m_stop = true;
        m_driver.Join();
    }
    int Boxes() const { return m_boxes; }
    // The text of each box seen, in order.
    std::vector<std::wstring> Texts() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_texts;
    }
    // Waits until no box of the thread is open (a box is modal: a call returns only after it
    // closed, so this is short).
    void Settle() const
    {
        testsupport::WaitUntil([this] { return !testsupport::FindWindowNow({m_thread, L"#32770", L""}); }, 3000);
    }

private:
    DWORD m_thread = ::GetCurrentThreadId();
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_boxes{0};
    std::set<HWND> m_seen;
    mutable std::mutex m_lock;
    std::vector<std::wstring> m_texts;
    testsupport::DriverThread m_driver;
};

// A method as Explorer calls it: `call` sets up what comes before (unarmed), makes the one
// armed call through `armed`, checks its results and releases everything; it returns the broken
// invariants of that call.
struct MethodCase
{
    const char* name;
    std::function<std::vector<std::string>(const std::function<Outcome(const std::function<HRESULT()>&)>& armed,
                                           const BoxCloser& boxes)>
        call;
};

std::string Hex(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

// The invariants that hold for every method: no exception let out, an answer among the method's
// own, and out of memory reported wherever it is answered (never handed back quietly).
std::vector<std::string> Answered(const Outcome& outcome, std::initializer_list<HRESULT> answers)
{
    std::vector<std::string> broken;
    if (outcome.escaped)
        broken.push_back("an exception left the method");
    else if (std::find(answers.begin(), answers.end(), outcome.hr) == answers.end())
        broken.push_back("answered " + Hex(outcome.hr) + ", not one of the method's answers");
    else if (outcome.hr == E_OUTOFMEMORY && outcome.reports == 0)
        broken.push_back("answered E_OUTOFMEMORY without reporting it");
    return broken;
}

void Append(std::vector<std::string>& to, const std::vector<std::string>& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

// A method that hands out an object answers S_OK with one or E_OUTOFMEMORY without one.
std::vector<std::string> HandedOut(const Outcome& outcome, bool object, const std::string& what)
{
    std::vector<std::string> broken = Answered(outcome, {S_OK, E_OUTOFMEMORY});
    if ((outcome.hr == S_OK) != object)
        broken.push_back("the " + what + " handed out does not match the answer");
    return broken;
}

winkit::ComPtr<IClassFactory> ClassObject(const CLSID& clsid)
{
    winkit::ComPtr<IClassFactory> factory;
    nnshell::ServerModule::Instance().GetClassObject(clsid, __uuidof(IClassFactory), factory.put_void());
    return factory;
}

template <typename I> winkit::ComPtr<I> Create(const CLSID& clsid)
{
    winkit::ComPtr<I> object;
    if (winkit::ComPtr<IClassFactory> factory = ClassObject(clsid))
        factory->CreateInstance(nullptr, __uuidof(I), object.put_void());
    return object;
}

// The classic menu after Initialize (and QueryContextMenu when asked) on one selected folder.
struct ClassicMenu
{
    explicit ClassicMenu(bool queried)
    {
        menu = Create<IContextMenu>(CLSID_NNContextMenuRoot);
        if (!menu)
            return;
        winkit::ComPtr<IShellExtInit> init;
        menu->QueryInterface(__uuidof(IShellExtInit), init.put_void());
        init->Initialize(nullptr, &data, nullptr);
        if (queried)
            menu->QueryContextMenu(popup.get(), 0, 1, 0x7FFF, CMF_NORMAL);
    }
    fakes::DropDataObject data{{kPath}};
    winkit::UniqueHmenu popup{::CreatePopupMenu()};
    winkit::ComPtr<IContextMenu> menu;
};

// The Windows 11 command with a site and an item array of one folder.
struct ModernCommand
{
    ModernCommand()
    {
        command = Create<IExplorerCommand>(CLSID_NNExplorerCommand);
        if (!command)
            return;
        winkit::ComPtr<IObjectWithSite> withSite;
        command->QueryInterface(__uuidof(IObjectWithSite), withSite.put_void());
        withSite->SetSite(static_cast<IOleWindow*>(&site));
    }
    ~ModernCommand()
    {
        if (!command)
            return;
        winkit::ComPtr<IObjectWithSite> withSite;
        command->QueryInterface(__uuidof(IObjectWithSite), withSite.put_void());
        withSite->SetSite(nullptr);
    }
    fakes::Site site{nullptr, nullptr};
    winkit::ComPtr<fakes::ShellItemArray> items = fakes::ShellItemArray::OfPaths({std::wstring(kPath)});
    winkit::ComPtr<IExplorerCommand> command;
};

// A command of the framework over a submenu of three, as a product with a submenu would have.
winkit::ComPtr<IExplorerCommand> SubmenuCommand()
{
    auto submenu =
        testcmd::MakeSubmenu(L"Sub", {testcmd::MakeLeaf(L"One"), testcmd::MakeLeaf(L"Two"), testcmd::MakeLeaf(L"Three")});
    winkit::ComPtr<QFExplorerCommand> command = winkit::MakeComObject<QFExplorerCommand>(submenu, L"Caption", true);
    return winkit::ComPtr<IExplorerCommand>(command.get());
}

// What an enumerator of SubmenuCommand's children hands out, read unarmed: the broken
// invariants when it is not the three sub-commands in order.
std::vector<std::string> SubCommandTitles(IEnumExplorerCommand& commands)
{
    const wchar_t* const expected[] = {L"One", L"Two", L"Three"};
    IExplorerCommand* fetched[4] = {};
    ULONG count = 0;
    commands.Next(4, fetched, &count);
    std::vector<std::string> broken;
    if (count != 3)
        broken.push_back("answered S_OK with an enumerator of " + std::to_string(count) + " of the 3 sub-commands");
    for (ULONG i = 0; i < count && i < 4; ++i)
    {
        wchar_t* title = nullptr;
        if (fetched[i] && SUCCEEDED(fetched[i]->GetTitle(nullptr, &title)) && title)
        {
            if (i < 3 && std::wstring(title) != expected[i])
                broken.push_back("sub-command " + std::to_string(i + 1) + " is not the submenu's child " + std::to_string(i + 1));
            ::CoTaskMemFree(title);
        }
        if (fetched[i])
            fetched[i]->Release();
    }
    return broken;
}

// Whether the product command reached the dialog library (the stand-in records its call).
bool RunRecorded()
{
    wchar_t record[8];
    return ::GetEnvironmentVariableW(L"NN_RECORDED_RUN", record, 8) > 0;
}

// The stand-in's record of its call: a head line, then one line per path.
std::wstring RecordedRun()
{
    wchar_t record[1024] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"NN_RECORDED_RUN", record, 1024);
    return length > 0 && length < 1024 ? std::wstring(record, length) : std::wstring();
}

void ForgetRun()
{
    ::SetEnvironmentVariableW(L"NN_RECORDED_RUN", nullptr);
}

// The recorded run was on exactly the one selected folder.
std::vector<std::string> RanOnTheSelection()
{
    const std::wstring record = RecordedRun();
    const size_t line = record.find(L'\n');
    if (record.find(L" count=1 ") == std::wstring::npos || line == std::wstring::npos || record.substr(line + 1) != kPath)
        return {"ran the command on another selection than the one folder"};
    return {};
}

// A run that answered S_OK either reached the library with the one selected folder or told the
// user in a box; the only failure injected is out of memory, and a box says so in the standard
// library's words, whichever runtime the build has.
std::vector<std::string> RanOrTold(const Outcome& outcome, int boxesBefore, const BoxCloser& boxes)
{
    boxes.Settle();
    std::vector<std::string> broken;
    const std::vector<std::wstring> texts = boxes.Texts();
    for (size_t i = static_cast<size_t>(boxesBefore); i < texts.size(); ++i)
        if (texts[i] != L"bad allocation")
            broken.push_back("a box said \"" + std::string(texts[i].begin(), texts[i].end()) + "\", not \"bad allocation\"");
    if (FAILED(outcome.hr) || outcome.escaped || boxes.Boxes() > boxesBefore)
        return broken;
    if (!RunRecorded())
    {
        broken.push_back("answered S_OK, but neither ran the command nor showed a box");
        return broken;
    }
    for (std::string& problem : RanOnTheSelection())
        broken.push_back(std::move(problem));
    return broken;
}

const MethodCase kCases[] = {
    {"DllGetClassObject",
     [](const auto& armed, const BoxCloser&)
     {
         std::vector<std::string> broken;
         for (const CLSID* clsid : {&CLSID_NNContextMenuRoot, &CLSID_NNExplorerCommand})
         {
             winkit::ComPtr<IClassFactory> factory;
             const Outcome outcome = armed(
                 [&] {
                     return nnshell::ServerModule::Instance().GetClassObject(*clsid, __uuidof(IClassFactory), factory.put_void());
                 });
             Append(broken, HandedOut(outcome, static_cast<bool>(factory), "class object"));
         }
         return broken;
     }},
    {"CreateInstance",
     [](const auto& armed, const BoxCloser&)
     {
         std::vector<std::string> broken;
         struct Target
         {
             const CLSID* clsid;
             IID iid;
         };
         for (const Target& target : {Target{&CLSID_NNContextMenuRoot, __uuidof(IContextMenu)},
                                      Target{&CLSID_NNExplorerCommand, __uuidof(IExplorerCommand)}})
         {
             winkit::ComPtr<IClassFactory> factory = ClassObject(*target.clsid);
             winkit::ComPtr<IUnknown> object;
             const Outcome outcome = armed([&] { return factory->CreateInstance(nullptr, target.iid, object.put_void()); });
             Append(broken, HandedOut(outcome, static_cast<bool>(object), "object"));
         }
         return broken;
     }},
    {"LockServer",
     [](const auto& armed, const BoxCloser&)
     {
         winkit::ComPtr<IClassFactory> factory = ClassObject(CLSID_NNContextMenuRoot);
         std::vector<std::string> broken = Answered(armed([&] { return factory->LockServer(TRUE); }), {S_OK});
         Append(broken, Answered(armed([&] { return factory->LockServer(FALSE); }), {S_OK}));
         return broken;
     }},
    {"Initialize",
     [](const auto& armed, const BoxCloser&)
     {
         ClassicMenu classic(false);
         winkit::ComPtr<IShellExtInit> init;
         classic.menu->QueryInterface(__uuidof(IShellExtInit), init.put_void());
         const Outcome outcome = armed([&] { return init->Initialize(nullptr, &classic.data, nullptr); });
         std::vector<std::string> broken = Answered(outcome, {S_OK, E_OUTOFMEMORY});
         // Answering S_OK, it took the whole selection: the command then runs on it (unarmed).
         if (outcome.hr == S_OK)
         {
             ForgetRun();
             classic.menu->QueryContextMenu(classic.popup.get(), 0, 1, 0x7FFF, CMF_NORMAL);
             CMINVOKECOMMANDINFO info = {};
             info.cbSize = sizeof(info);
             info.lpVerb = MAKEINTRESOURCEA(0);
             info.nShow = SW_SHOWNORMAL;
             classic.menu->InvokeCommand(&info);
             Append(broken, RunRecorded() ? RanOnTheSelection()
                                          : std::vector<std::string>{"answered S_OK, but the command did not run after it"});
         }
         return broken;
     }},
    {"QueryContextMenu",
     [](const auto& armed, const BoxCloser&)
     {
         ClassicMenu classic(false);
         const Outcome outcome =
             armed([&] { return classic.menu->QueryContextMenu(classic.popup.get(), 0, 1, 0x7FFF, CMF_NORMAL); });
         std::vector<std::string> broken =
             Answered(outcome, {MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0), MAKE_HRESULT(SEVERITY_SUCCESS, 0, 1), E_OUTOFMEMORY});
         // Explorer's menu holds exactly the items the answer owns up to.
         const int items = ::GetMenuItemCount(classic.popup.get());
         const int owned = SUCCEEDED(outcome.hr) ? HRESULT_CODE(outcome.hr) : 0;
         if (items != owned)
             broken.push_back("left " + std::to_string(items) + " item(s) in the menu but answered " + Hex(outcome.hr));
         return broken;
     }},
    {"GetCommandString",
     [](const auto& armed, const BoxCloser&)
     {
         ClassicMenu classic(true);
         wchar_t buffer[64] = {};
         return Answered(
             armed([&]
                   { return classic.menu->GetCommandString(0, GCS_HELPTEXTW, nullptr, reinterpret_cast<char*>(buffer), 64); }),
             {E_NOTIMPL, E_OUTOFMEMORY});
     }},
    {"InvokeCommand",
     [](const auto& armed, const BoxCloser& boxes)
     {
         ClassicMenu classic(true);
         CMINVOKECOMMANDINFO info = {};
         info.cbSize = sizeof(info);
         info.lpVerb = MAKEINTRESOURCEA(0);
         info.nShow = SW_SHOWNORMAL;
         ForgetRun();
         const int before = boxes.Boxes();
         const Outcome outcome = armed([&] { return classic.menu->InvokeCommand(&info); });
         std::vector<std::string> broken = Answered(outcome, {S_OK, E_OUTOFMEMORY});
         Append(broken, RanOrTold(outcome, before, boxes));
         return broken;
     }},
    {"GetTitle",
     [](const auto& armed, const BoxCloser&)
     {
         ModernCommand modern;
         wchar_t* title = nullptr;
         const Outcome outcome = armed([&] { return modern.command->GetTitle(modern.items.get(), &title); });
         winkit::UniqueCoTaskMemString owned(title);
         std::vector<std::string> broken = Answered(outcome, {S_OK, E_OUTOFMEMORY});
         if (outcome.hr == S_OK && (!title || std::wstring(title) != L"Nullnest"))
             broken.push_back("answered S_OK without the title");
         if (FAILED(outcome.hr) && title)
             broken.push_back("failed but handed out a title");
         return broken;
     }},
    {"GetState",
     [](const auto& armed, const BoxCloser&)
     {
         ModernCommand modern;
         EXPCMDSTATE state = ECS_DISABLED;
         const Outcome outcome = armed([&] { return modern.command->GetState(modern.items.get(), FALSE, &state); });
         std::vector<std::string> broken = Answered(outcome, {S_OK, E_OUTOFMEMORY});
         if (outcome.hr == S_OK && state != ECS_ENABLED)
             broken.push_back("answered S_OK with a state other than enabled");
         return broken;
     }},
    {"Invoke",
     [](const auto& armed, const BoxCloser& boxes)
     {
         ModernCommand modern;
         ForgetRun();
         const int before = boxes.Boxes();
         const Outcome outcome = armed([&] { return modern.command->Invoke(modern.items.get(), nullptr); });
         std::vector<std::string> broken = Answered(outcome, {S_OK, E_OUTOFMEMORY});
         Append(broken, RanOrTold(outcome, before, boxes));
         return broken;
     }},
    {"EnumSubCommands",
     [](const auto& armed, const BoxCloser&)
     {
         winkit::ComPtr<IExplorerCommand> command = SubmenuCommand();
         winkit::ComPtr<IEnumExplorerCommand> commands;
         const Outcome outcome = armed([&] { return command->EnumSubCommands(commands.put()); });
         std::vector<std::string> broken = HandedOut(outcome, static_cast<bool>(commands), "enumerator");
         // An enumerator handed out with S_OK holds every sub-command: one that dropped a child
         // it could not make would show Explorer a shorter submenu as if nothing had happened.
         if (outcome.hr == S_OK && commands)
             Append(broken, SubCommandTitles(*commands.get()));
         return broken;
     }},
    {"Next",
     [](const auto& armed, const BoxCloser&)
     {
         winkit::ComPtr<IExplorerCommand> command = SubmenuCommand();
         winkit::ComPtr<IEnumExplorerCommand> commands;
         command->EnumSubCommands(commands.put());
         IExplorerCommand* fetched[4] = {};
         ULONG count = 0;
         const Outcome outcome = armed([&] { return commands->Next(4, fetched, &count); });
         std::vector<std::string> broken = Answered(outcome, {S_FALSE});
         if (count != 3)
             broken.push_back("handed out " + std::to_string(count) + " of the 3 sub-commands");
         for (IExplorerCommand* child : fetched)
             if (child)
                 child->Release();
         return broken;
     }},
};

// The leftovers of a call, once everything it made is released.
std::vector<std::string> LeftBehind()
{
    std::vector<std::string> broken;
    if (const ULONG count = winkit::ModuleObjectCount::Get())
        broken.push_back(std::to_string(count) + " object(s) still counted by the module");
    if (nnshell::ServerModule::Instance().CanUnloadNow() != S_OK)
        broken.push_back("DllCanUnloadNow does not answer S_OK");
    return broken;
}

class ComMethodSweep : public testing::TestWithParam<const MethodCase*>
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        ASSERT_TRUE(sweep::InstallTaskAllocatorSpy());
        ASSERT_EQ(winkit::ModuleObjectCount::Get(), 0u);
    }
    void TearDown() override { ::CoUninitialize(); }
};

// Counts the method's allocations, then runs it once with each of them failing (alone, or with
// every allocation after it); false when a run broke an invariant (each such run is printed).
bool SweepAllocations(const MethodCase& method, Failing failing)
{
    BoxCloser boxes;
    std::optional<std::uint64_t> only;
    if (const char* text = std::getenv("NN_SWEEP_ONLY"))
        only = std::strtoull(text, nullptr, 10);

    // The method's own allocations, counted over every armed call of the case.
    std::uint64_t total = 0;
    const std::vector<std::string> clean = method.call(
        [&total](const std::function<HRESULT()>& call)
        {
            const Outcome outcome = Armed(0, call);
            total += outcome.counted;
            return outcome;
        },
        boxes);
    EXPECT_EQ(clean, std::vector<std::string>{}) << method.name << " without a failure";
    EXPECT_EQ(LeftBehind(), std::vector<std::string>{}) << method.name << " without a failure";
    if (!clean.empty() || !LeftBehind().empty())
        return false;

    int failures = 0;
    for (std::uint64_t k = only ? *only : 1; k <= (only ? *only : total); ++k)
    {
        // k counts through the armed calls of the case in order, as in the counting run.
        std::uint64_t before = 0;
        bool injected = false;
        std::vector<std::string> broken = method.call(
            [&](const std::function<HRESULT()>& call)
            {
                const std::uint64_t local = k > before ? k - before : 0;
                // After the k-th, a later call of the case fails from its first allocation on.
                const Outcome outcome = failing == Failing::FromThereOn ? Armed(injected ? 1 : local, call, failing)
                                                                        : Armed(injected ? 0 : local, call);
                before += outcome.counted;
                injected = injected || outcome.injected;
                return outcome;
            },
            boxes);
        Append(broken, LeftBehind());
        if (broken.empty())
            continue;
        ++failures;
        std::printf("COM method sweep: %s, k=%llu of %llu, allocation k%s fails%s\n", method.name,
                    static_cast<unsigned long long>(k), static_cast<unsigned long long>(total),
                    failing == Failing::FromThereOn ? " and every later one" : "", injected ? "" : " (not reached)");
        for (const std::string& invariant : broken)
            std::printf("  invariant broken: %s\n", invariant.c_str());
        std::printf("  replay alone: NN_SWEEP_ONLY=%llu com_sweep_tests.exe --gtest_filter=*ComMethodSweep.%s/%s\n",
                    static_cast<unsigned long long>(k),
                    failing == Failing::FromThereOn ? "FromEachAllocationOnEveryOneFails"
                                                    : "EveryAllocationOfTheMethodFailedInTurn",
                    method.name);
        std::fflush(stdout);
    }
    std::printf("COM method sweep: %s, %llu allocations, each failed once\n", method.name,
                static_cast<unsigned long long>(total));
    return failures == 0;
}

TEST_P(ComMethodSweep, EveryAllocationOfTheMethodFailedInTurn)
{
    const MethodCase& method = *GetParam();
    EXPECT_TRUE(SweepAllocations(method, Failing::Once)) << method.name << ": runs that broke an invariant are listed above";
}

// A second failure while the first is handled: the guards still answer, a failed run still shows
// its box, and the debugger report (stood in for being attached, so that its line is formatted
// out of memory too) never ends or blocks the process.
TEST_P(ComMethodSweep, FromEachAllocationOnEveryOneFails)
{
    const MethodCase& method = *GetParam();
    winkit::SetDebuggerCheckForTesting([] { return true; });
    const bool held = SweepAllocations(method, Failing::FromThereOn);
    winkit::SetDebuggerCheckForTesting(nullptr);
    EXPECT_TRUE(held) << method.name << ": runs that broke an invariant are listed above";
}

std::vector<const MethodCase*> Cases()
{
    std::vector<const MethodCase*> cases;
    for (const MethodCase& method : kCases)
        cases.push_back(&method);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Methods, ComMethodSweep, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<const MethodCase*>& info) { return std::string(info.param->name); });
} // namespace
