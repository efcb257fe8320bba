// The registration's entries, their order and its failure rules, over a registry writer that
// records the calls and refuses chosen ones (Wine, run as root, refuses nothing).
#include <gtest/gtest.h>
#include <olectl.h>

#include <string>
#include <vector>

#include "shell_extension/ClassIds.h"
#include "shell_extension/Registration.h"

namespace
{
const std::wstring kClassId = L"{40dfadc2-c822-4645-bb20-d635168ed0da}";
const std::wstring kApproved = L"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";

std::wstring RootName(HKEY root)
{
    return root == HKEY_CLASSES_ROOT ? L"HKCR" : root == HKEY_LOCAL_MACHINE ? L"HKLM" : L"?";
}

class RecordingWriter final : public nnshell::MRegistryWriter
{
public:
    std::vector<std::wstring> calls;
    // Calls whose text starts with this are refused.
    std::wstring refusePrefix = L"-";
    int notifications = 0;

    LSTATUS WriteString(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& data) override
    {
        return Record(L"write " + RootName(root) + L"\\" + key + L" [" + (name ? name : L"") + L"] = " + data);
    }
    LSTATUS DeleteKey(HKEY root, const std::wstring& key) override { return Record(L"delete " + RootName(root) + L"\\" + key); }
    LSTATUS DeleteValue(HKEY root, const std::wstring& key, const wchar_t* name) override
    {
        return Record(L"delete " + RootName(root) + L"\\" + key + L" [" + name + L"]");
    }
    void NotifyAssociationsChanged() override { ++notifications; }

private:
    LSTATUS Record(std::wstring call)
    {
        bool refused = call.compare(0, refusePrefix.size(), refusePrefix) == 0;
        calls.push_back(std::move(call));
        return refused ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
    }
};

std::wstring OwnPath()
{
    wchar_t path[MAX_PATH * 4];
    DWORD length = ::GetModuleFileNameW(nullptr, path, ARRAYSIZE(path));
    return std::wstring(path, length);
}

std::vector<std::wstring> SevenEntries()
{
    return {
        L"write HKCR\\CLSID\\" + kClassId + L" [] = Nullnest Shell Extension",
        L"write HKCR\\CLSID\\" + kClassId + L"\\InProcServer32 [] = " + OwnPath(),
        L"write HKCR\\CLSID\\" + kClassId + L"\\InProcServer32 [ThreadingModel] = Apartment",
        L"write HKCR\\Directory\\shellex\\ContextMenuHandlers\\Nullnest [] = " + kClassId,
        L"write HKCR\\Directory\\Background\\shellex\\ContextMenuHandlers\\Nullnest [] = " + kClassId,
        L"write HKCR\\Drive\\shellex\\ContextMenuHandlers\\Nullnest [] = " + kClassId,
        L"write " + kApproved + L" [" + kClassId + L"] = Nullnest Shell Extension",
    };
}
} // namespace

TEST(Registration, ClassIdIsBracedLowercase)
{
    EXPECT_EQ(nnshell::ClassIdString(CLSID_NNContextMenuRoot), kClassId);
    EXPECT_EQ(nnshell::ClassIdString(CLSID_NNExplorerCommand), L"{cd4a68c9-d6ba-43a1-b90d-a3485d3c80ca}");
}

TEST(Registration, WritesTheSevenEntriesInOrderAndNotifies)
{
    RecordingWriter registry;
    EXPECT_EQ(nnshell::RegisterServer(registry, nullptr), S_OK);
    EXPECT_EQ(registry.calls, SevenEntries());
    EXPECT_EQ(registry.notifications, 1);
}

// A refused entry below HKEY_CLASSES_ROOT stops the registration there: earlier entries stay,
// later ones are not tried, the shell is not told.
TEST(Registration, RefusedClassesRootEntryStopsWithSelfregClass)
{
    const std::vector<std::wstring> entries = SevenEntries();
    for (size_t refused = 0; refused < 6; ++refused)
    {
        SCOPED_TRACE(testing::Message() << "refused entry " << refused + 1);
        RecordingWriter registry;
        registry.refusePrefix = entries[refused];
        EXPECT_EQ(nnshell::RegisterServer(registry, nullptr), SELFREG_E_CLASS);
        EXPECT_EQ(registry.calls, std::vector<std::wstring>(entries.begin(), entries.begin() + refused + 1));
        EXPECT_EQ(registry.notifications, 0);
    }
}

TEST(Registration, RefusedApprovalStillSucceeds)
{
    RecordingWriter registry;
    registry.refusePrefix = L"write HKLM";
    EXPECT_EQ(nnshell::RegisterServer(registry, nullptr), S_OK);
    EXPECT_EQ(registry.calls, SevenEntries());
    EXPECT_EQ(registry.notifications, 1);
}

TEST(Registration, UnreadableModulePathWritesNothing)
{
    RecordingWriter registry;
    // An address that is no module: the path lookup fails with ERROR_MOD_NOT_FOUND.
    HMODULE notAModule = reinterpret_cast<HMODULE>(static_cast<UINT_PTR>(0x10000));
    EXPECT_EQ(nnshell::RegisterServer(registry, notAModule), HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
    EXPECT_TRUE(registry.calls.empty());
    EXPECT_EQ(registry.notifications, 0);
}

// The thread's error code after a failed path lookup: a system error code becomes 0x8007xxxx
// from its low 16 bits, a failure HRESULT stays, and no code at all must still be a failure.
TEST(Registration, PathErrorBecomesAFailureHresult)
{
    const struct
    {
        DWORD error;
        HRESULT expected;
    } cases[] = {
        {ERROR_MOD_NOT_FOUND, static_cast<HRESULT>(0x8007007E)},
        {ERROR_INSUFFICIENT_BUFFER, static_cast<HRESULT>(0x8007007A)},
        {0x0001ABCD, static_cast<HRESULT>(0x8007ABCD)},
        {static_cast<DWORD>(E_ACCESSDENIED), E_ACCESSDENIED},
        {ERROR_SUCCESS, E_FAIL},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "error " << c.error);
        EXPECT_EQ(nnshell::HresultFromPathError(c.error), c.expected);
    }
}

TEST(Unregistration, RemovesInOrderAndNeverFails)
{
    const std::vector<std::wstring> expected = {
        L"delete HKCR\\Directory\\shellex\\ContextMenuHandlers\\Nullnest",
        L"delete HKCR\\Directory\\Background\\shellex\\ContextMenuHandlers\\Nullnest",
        L"delete HKCR\\Drive\\shellex\\ContextMenuHandlers\\Nullnest",
        L"delete " + kApproved + L" [" + kClassId + L"]",
        L"delete HKCR\\CLSID\\" + kClassId + L"\\InProcServer32",
        L"delete HKCR\\CLSID\\" + kClassId,
    };
    for (const wchar_t* refuse : {L"-", L"delete"})
    {
        SCOPED_TRACE(refuse);
        RecordingWriter registry;
        registry.refusePrefix = refuse;
        EXPECT_EQ(nnshell::UnregisterServer(registry), S_OK);
        EXPECT_EQ(registry.calls, expected);
        EXPECT_EQ(registry.notifications, 1);
    }
}
