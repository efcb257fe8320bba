// The registration's entries, their order and its failure rules, over a registry writer that
// records the calls and refuses chosen ones (Wine, run as root, refuses nothing).
#include <gtest/gtest.h>
#include <olectl.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "shell_extension/ClassIds.h"
#include "shell_extension/CompactMenu.h"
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

// The installer writes the registration's rows itself (there is no self-registration in the
// MSI). Its source spells them out: each row, with the package's variables filled in, must be the
// entry DllRegisterServer writes, in the same order, so that renaming a constant of the code
// (or a key of the package) cannot leave the two registering different keys.
namespace
{
std::string ReadWholeFile(const char* path)
{
    // Built on Linux, the file name is a Unix path: Wine shows the Linux root as Z:.
    std::ifstream in(path[0] == '/' ? std::string("Z:") + path : std::string(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::wstring Widen(const std::string& text)
{
    return std::wstring(text.begin(), text.end()); // the rows are ASCII
}

std::string Attribute(const std::string& element, const char* name)
{
    std::smatch match;
    const std::regex pattern(std::string("\\s") + name + "=\"([^\"]*)\"");
    return std::regex_search(element, match, pattern) ? match[1].str() : std::string();
}

// The package's RegistryValue rows in the recording writer's form: the classes key below the
// flavour's root is HKEY_CLASSES_ROOT, the approval key is HKEY_LOCAL_MACHINE (where the
// registration writes it), and the installed DLL's path stands for the module path.
std::vector<std::wstring> InstallerRows(const std::string& wxs, const std::wstring& modulePath)
{
    std::map<std::string, std::string> variables = {
        {"ClassId", std::string(kClassId.begin(), kClassId.end())},
    };
    const std::regex define("<\\?define\\s+(\\w+)\\s*=\\s*\"([^\"]*)\"\\s*\\?>");
    for (std::sregex_iterator it(wxs.begin(), wxs.end(), define), end; it != end; ++it)
        variables.emplace((*it)[1].str(), (*it)[2].str());
    auto fill = [&](std::string text)
    {
        const std::regex variable("\\$\\(var\\.(\\w+)\\)");
        std::smatch match;
        while (std::regex_search(text, match, variable))
        {
            const auto found = variables.find(match[1].str());
            const std::string value = found != variables.end() ? found->second : "<unknown " + match[1].str() + ">";
            text = match.prefix().str() + value + match.suffix().str();
        }
        return text;
    };

    std::vector<std::wstring> rows;
    const std::regex element("<RegistryValue\\s[^>]*>");
    for (std::sregex_iterator it(wxs.begin(), wxs.end(), element), end; it != end; ++it)
    {
        const std::string row = it->str();
        std::wstring key = Widen(fill(Attribute(row, "Key")));
        const std::wstring classes = L"Software\\Classes\\";
        key = key.compare(0, classes.size(), classes) == 0 ? L"HKCR\\" + key.substr(classes.size()) : L"HKLM\\" + key;
        std::wstring value = Widen(fill(Attribute(row, "Value")));
        if (value == L"[#NNExplorerMenu.dll]")
            value = modulePath;
        rows.push_back(L"write " + key + L" [" + Widen(fill(Attribute(row, "Name"))) + L"] = " + value);
    }
    return rows;
}
} // namespace

TEST(Registration, InstallerRowsAreTheEntriesTheRegistrationWrites)
{
    const std::string wxs = ReadWholeFile(NN_MSI_SOURCE);
    ASSERT_FALSE(wxs.empty()) << NN_MSI_SOURCE;
    RecordingWriter registry;
    ASSERT_EQ(nnshell::RegisterServer(registry, nullptr), S_OK);
    // Besides the registration the package records its sparse package's family, for the classic
    // handler to read: that row must be where the handler looks.
    std::vector<std::wstring> rows = InstallerRows(wxs, OwnPath());
    const std::wstring familyRow =
        L"write HKLM\\" + std::wstring(nnshell::kCompactMenuKey) + L" [" + nnshell::kCompactMenuFamilyValue + L"] = ";
    const auto isFamilyRow = [&](const std::wstring& row) { return row.compare(0, familyRow.size(), familyRow) == 0; };
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), isFamilyRow), 1);
    rows.erase(std::remove_if(rows.begin(), rows.end(), isFamilyRow), rows.end());
    EXPECT_EQ(rows, registry.calls);
}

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
