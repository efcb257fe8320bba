// Registration as installers do it: Wine's regsvr32 on the built library, the registry read
// back through the API (Wine writes its .reg files lazily). These tests write HKCR and HKLM of
// the test prefix and leave them as they found them.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/Process.h"
#include "tests/support/ServerDll.h"
#include "tests/support/TempTree.h"
#include "winkit/UniqueHandle.h"

namespace
{
// Registers and unregisters the library through regsvr32 in a child process, then compares the
// registry with the expected keys and values. The fixture unregisters before and after each test,
// so leftovers of one do not reach the next. Tests that check the recorded path register copies
// from folders of their own. The first class ID is the one that gets registered; the second must
// stay absent. The key constants build on each other, so their order matters.
const std::wstring kClassId = L"{40dfadc2-c822-4645-bb20-d635168ed0da}";
const std::wstring kCommandClassId = L"{cd4a68c9-d6ba-43a1-b90d-a3485d3c80ca}";
const std::wstring kClassKey = L"CLSID\\" + kClassId;
const std::wstring kServerKey = kClassKey + L"\\InProcServer32";
const wchar_t kApproved[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";
const wchar_t* const kHandlerLists[] = {
    L"Directory\\shellex\\ContextMenuHandlers",
    L"Directory\\Background\\shellex\\ContextMenuHandlers",
    L"Drive\\shellex\\ContextMenuHandlers",
};

// Reports false for any failure to open, not only for a missing key.
bool KeyExists(HKEY root, const std::wstring& key)
{
    winkit::UniqueHkey opened;
    return ::RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, opened.put()) == ERROR_SUCCESS;
}

// The REG_SZ value, or "<missing>" / "<type N>".
std::wstring StringValue(HKEY root, const std::wstring& key, const wchar_t* name)
{
    // The first call fetches only type and size and accepts any type, so a REG_DWORD is reported
    // as type 4 and not as missing. A null name reads the key's default value.
    DWORD type = 0, size = 0;
    if (::RegGetValueW(root, key.c_str(), name, RRF_RT_ANY, &type, nullptr, &size) != ERROR_SUCCESS)
        return L"<missing>";
    if (type != REG_SZ)
        return L"<type " + std::to_wstring(type) + L">";
    // The size is in bytes and includes the terminator: "Apartment" takes 20 bytes, so 10
    // characters are read and the loop below cuts them to 9.
    std::wstring data(size / sizeof(wchar_t), L'\0');
    if (::RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, data.data(), &size) != ERROR_SUCCESS)
        return L"<unreadable>";
    data.resize(size / sizeof(wchar_t));
    while (!data.empty() && data.back() == L'\0')
        data.pop_back();
    return data;
}

// The options go straight before the quoted path, so they bring their own trailing space, as in
// "/u ". The /s keeps regsvr32 from waiting on a message box.
int RunRegSvr32(const std::wstring& options, const std::wstring& library)
{
    return testsupport::RunProgram(L"regsvr32.exe /s " + options + L"\"" + library + L"\"", 60000);
}

class RegSvr32 : public testing::Test
{
protected:
    // Clears what an aborted run may have left; on a clean registry unregistering succeeds too.
    void SetUp() override { Unregister(); }
    // The foreign subkey goes first, because unregistering leaves a class key that still has one.
    // In the other tests there is nothing to delete, and the result is ignored.
    void TearDown() override
    {
        ::RegDeleteKeyW(HKEY_CLASSES_ROOT, (kClassKey + L"\\Foreign").c_str());
        Unregister();
    }
    void Unregister() { EXPECT_EQ(RunRegSvr32(L"/u ", m_library), 0); }

    // A copy of the library in a folder of its own, so that paths differ between copies.
    std::wstring CopyOfLibrary(const std::wstring& folder)
    {
        const std::wstring copy = folder + L"\\NNExplorerMenu.dll";
        EXPECT_TRUE(::CopyFileW(m_library.c_str(), copy.c_str(), FALSE)) << ::GetLastError();
        return copy;
    }

    // Seven counts the class name, the server path, the threading model, three handler lists and
    // the Approved value; the last check reads the server path again through HKLM.
    void ExpectSevenEntries(const std::wstring& modulePath)
    {
        EXPECT_EQ(StringValue(HKEY_CLASSES_ROOT, kClassKey, nullptr), L"Nullnest Shell Extension");
        EXPECT_EQ(StringValue(HKEY_CLASSES_ROOT, kServerKey, nullptr), modulePath);
        EXPECT_EQ(StringValue(HKEY_CLASSES_ROOT, kServerKey, L"ThreadingModel"), L"Apartment");
        for (const wchar_t* list : kHandlerLists)
            EXPECT_EQ(StringValue(HKEY_CLASSES_ROOT, std::wstring(list) + L"\\Nullnest", nullptr), kClassId) << list;
        EXPECT_EQ(StringValue(HKEY_LOCAL_MACHINE, kApproved, kClassId.c_str()), L"Nullnest Shell Extension");
        // Wine keeps HKEY_CLASSES_ROOT in the machine's classes.
        EXPECT_EQ(StringValue(HKEY_LOCAL_MACHINE, L"Software\\Classes\\" + kServerKey, nullptr), modulePath);
    }

    void ExpectNothingForTheExplorerCommand()
    {
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID\\" + kCommandClassId));
        EXPECT_EQ(StringValue(HKEY_LOCAL_MACHINE, kApproved, kCommandClassId.c_str()), L"<missing>");
    }

    std::wstring m_library = testsupport::ProgramFolder() + L"NNExplorerMenu.dll";
    testsupport::TempTree m_tree{L"first/", L"second/"};
};
} // namespace

TEST_F(RegSvr32, RegistersTheSevenEntriesTwiceInARow)
{
    // The second copy is registered without unregistering the first, so a path left over from the
    // first would show.
    const std::wstring first = CopyOfLibrary(m_tree.Path(L"first"));
    const std::wstring second = CopyOfLibrary(m_tree.Path(L"second"));
    ASSERT_EQ(RunRegSvr32(L"", first), 0);
    ExpectSevenEntries(first);
    ASSERT_EQ(RunRegSvr32(L"", second), 0);
    ExpectSevenEntries(second);
    ExpectNothingForTheExplorerCommand();
}

// A library below a path of MAX_PATH characters or more registers its whole path, never one
// cut at the old buffer size (COM could not load that).
TEST_F(RegSvr32, RegistersALongModulePathWhole)
{
    // Each pass adds 40 characters, a backslash and a name of 39, until the folder has at least
    // 300: a root of 60 takes six passes. The levels are made one by one, as CreateDirectoryW
    // creates only the last folder of a path.
    std::wstring folder = m_tree.Root();
    while (folder.size() < MAX_PATH + 40)
    {
        folder += L"\\a-folder-name-of-forty-characters-long-";
        ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr)) << ::GetLastError();
    }
    const std::wstring copy = CopyOfLibrary(folder);
    ASSERT_GE(copy.size(), static_cast<size_t>(MAX_PATH));
    ASSERT_EQ(RunRegSvr32(L"", copy), 0);
    ExpectSevenEntries(copy);
}

TEST_F(RegSvr32, UnregisteringRemovesTheEntriesAndLeavesTheParents)
{
    ASSERT_EQ(RunRegSvr32(L"", m_library), 0);
    ASSERT_EQ(RunRegSvr32(L"/u ", m_library), 0);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kServerKey));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey));
    // Other handlers register below the same lists, so only the Nullnest key in each may go.
    for (const wchar_t* list : kHandlerLists)
    {
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, std::wstring(list) + L"\\Nullnest")) << list;
        EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, list)) << list;
    }
    EXPECT_EQ(StringValue(HKEY_LOCAL_MACHINE, kApproved, kClassId.c_str()), L"<missing>");
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kApproved));
    ExpectNothingForTheExplorerCommand();

    // Nothing left to remove: still a success.
    EXPECT_EQ(RunRegSvr32(L"/u ", m_library), 0);
}

TEST_F(RegSvr32, UnregisteringLeavesAClassKeyWithAForeignSubkey)
{
    ASSERT_EQ(RunRegSvr32(L"", m_library), 0);
    winkit::UniqueHkey foreign;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CLASSES_ROOT, (kClassKey + L"\\Foreign").c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                                foreign.put(), nullptr),
              ERROR_SUCCESS);
    foreign.reset();

    // The class key has to stay here, but that is no error: the exit code is still 0 and the
    // library's own entries are gone.
    ASSERT_EQ(RunRegSvr32(L"/u ", m_library), 0);
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, kClassKey + L"\\Foreign"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kServerKey));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"Directory\\shellex\\ContextMenuHandlers\\Nullnest"));
}
