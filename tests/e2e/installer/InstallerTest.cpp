// The release's MSIs under Wine's real msiexec, in a prefix of their own whose user name holds a
// space and an accented letter (run-installer-tests.sh makes it and the packages). Each test
// leaves the prefix as it found it: nothing installed.
#include <gtest/gtest.h>

#include <windows.h>
#include <msi.h>
#include <msiquery.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "dialog/resources/resource.h"
#include "shell_extension/ClassIds.h"
#include "tests/support/MenuWalk.h"
#include "tests/support/Process.h"
#include "tests/support/ShellFakes.h"
#include "tests/support/TempTree.h"
#include "tests/support/WindowDriver.h"
#include "winkit/UniqueHandle.h"

namespace
{
const std::wstring kClassId = L"{40dfadc2-c822-4645-bb20-d635168ed0da}";
const wchar_t kApproved[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";
const wchar_t* const kHandlerKeys[] = {
    L"Software\\Classes\\Directory\\shellex\\ContextMenuHandlers\\Nullnest",
    L"Software\\Classes\\Directory\\Background\\shellex\\ContextMenuHandlers\\Nullnest",
    L"Software\\Classes\\Drive\\shellex\\ContextMenuHandlers\\Nullnest",
};
const std::wstring kClassKey = L"Software\\Classes\\CLSID\\" + kClassId;
const std::wstring kServerKey = kClassKey + L"\\InProcServer32";
const wchar_t kProductKey[] = L"Software\\Quillfen Software\\Nullnest";
const wchar_t* const kInstalledFiles[] = {L"NNExplorerMenu.dll",          L"Nullnest.dll",
                                          L"nullnest-host.exe",           L"NullnestMenu.msix",
                                          L"Assets\\Square44x44Logo.png", L"Assets\\Square150x150Logo.png",
                                          L"Assets\\StoreLogo.png"};

std::wstring Env(const wchar_t* name)
{
    const wchar_t* value = _wgetenv(name);
    return value ? value : L"";
}

// The packages made for this run, from run-installer-tests.sh.
std::wstring Package(const std::wstring& name)
{
    return Env(L"NN_PACKAGES") + L"\\" + name;
}

std::wstring KnownFolder(REFKNOWNFOLDERID id)
{
    winkit::UniqueCoTaskMemString path;
    if (FAILED(::SHGetKnownFolderPath(id, 0, nullptr, path.put())))
        return L"<none>";
    return path.get();
}

bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool KeyExists(HKEY root, const std::wstring& key)
{
    winkit::UniqueHkey opened;
    return ::RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, opened.put()) == ERROR_SUCCESS;
}

// Every value of a key by name ("" for the default), each as "<type>:<data>" for REG_SZ data
// and "<type N>" otherwise; empty when the key is missing.
std::map<std::wstring, std::wstring> Values(HKEY root, const std::wstring& key)
{
    std::map<std::wstring, std::wstring> values;
    winkit::UniqueHkey opened;
    if (::RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, opened.put()) != ERROR_SUCCESS)
        return values;
    for (DWORD index = 0;; ++index)
    {
        wchar_t name[256];
        DWORD nameLength = ARRAYSIZE(name), type = 0, size = 0;
        BYTE data[4096];
        size = sizeof(data);
        if (::RegEnumValueW(opened.get(), index, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS)
            break;
        if (type == REG_SZ)
        {
            std::wstring text(reinterpret_cast<const wchar_t*>(data), size / sizeof(wchar_t));
            while (!text.empty() && text.back() == L'\0')
                text.pop_back();
            values[name] = L"sz:" + text;
        }
        else
            values[name] = L"<type " + std::to_wstring(type) + L">";
    }
    return values;
}

std::vector<std::wstring> Subkeys(HKEY root, const std::wstring& key)
{
    std::vector<std::wstring> names;
    winkit::UniqueHkey opened;
    if (::RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, opened.put()) != ERROR_SUCCESS)
        return names;
    wchar_t name[256];
    for (DWORD index = 0; ::RegEnumKeyW(opened.get(), index, name, ARRAYSIZE(name)) == ERROR_SUCCESS; ++index)
        names.push_back(name);
    return names;
}

// The version resource's file version, a.b.c.d.
std::wstring FileVersion(const std::wstring& path)
{
    DWORD handle = 0;
    DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &handle);
    if (!size)
        return L"<none>";
    std::vector<BYTE> block(size);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!::GetFileVersionInfoW(path.c_str(), 0, size, block.data()) ||
        !::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length))
        return L"<unreadable>";
    return std::to_wstring(HIWORD(info->dwFileVersionMS)) + L"." + std::to_wstring(LOWORD(info->dwFileVersionMS)) + L"." +
           std::to_wstring(HIWORD(info->dwFileVersionLS)) + L"." + std::to_wstring(LOWORD(info->dwFileVersionLS));
}

std::wstring UpgradeCode()
{
    wchar_t text[39] = {};
    ::StringFromGUID2(NN_INSTALLER_UPGRADE_CODE, text, ARRAYSIZE(text));
    return text;
}

// The installed products that carry the upgrade code, by product code.
std::vector<std::wstring> InstalledProducts()
{
    std::vector<std::wstring> products;
    wchar_t product[39];
    for (DWORD index = 0; ::MsiEnumRelatedProductsW(UpgradeCode().c_str(), 0, index, product) == ERROR_SUCCESS; ++index)
        products.push_back(product);
    return products;
}

// The installed products that carry the upgrade code, with their versions.
std::vector<std::wstring> InstalledVersions()
{
    std::vector<std::wstring> versions;
    wchar_t product[39];
    for (DWORD index = 0; ::MsiEnumRelatedProductsW(UpgradeCode().c_str(), 0, index, product) == ERROR_SUCCESS; ++index)
    {
        wchar_t version[64] = {};
        DWORD length = ARRAYSIZE(version);
        ::MsiGetProductInfoW(product, INSTALLPROPERTY_VERSIONSTRING, version, &length);
        versions.push_back(version);
    }
    return versions;
}

// A property of the one installed product that carries the upgrade code ("" when none).
std::wstring InstalledProductInfo(const wchar_t* property)
{
    wchar_t product[39];
    if (::MsiEnumRelatedProductsW(UpgradeCode().c_str(), 0, 0, product) != ERROR_SUCCESS)
        return L"";
    wchar_t value[MAX_PATH * 2] = {};
    DWORD length = ARRAYSIZE(value);
    if (::MsiGetProductInfoW(product, property, value, &length) != ERROR_SUCCESS)
        return L"";
    return value;
}

// msiexec with the given arguments, quiet; a hung installer is ended and fails the call.
int Msiexec(const std::wstring& arguments)
{
    return testsupport::RunProgram(L"msiexec.exe " + arguments + L" /qn", 120000, testsupport::OnTimeout::End);
}

int Install(const std::wstring& package)
{
    return Msiexec(L"/i \"" + package + L"\"");
}

// msiexec with its verbose log written to `log`; the log's text (Windows Installer writes it in
// UTF-16 with a byte-order mark, Wine in the ANSI code page: both are read).
int MsiexecLogged(const std::wstring& arguments, const std::wstring& log)
{
    return Msiexec(arguments + L" /l*v \"" + log + L"\"");
}

std::wstring ReadLog(const std::wstring& log)
{
    winkit::UniqueHandle file(::CreateFileW(log.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file)
        return L"<no log>";
    std::string bytes(::GetFileSize(file.get(), nullptr), '\0');
    DWORD read = 0;
    ::ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    bytes.resize(read);
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
        return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / sizeof(wchar_t));
    return std::wstring(bytes.begin(), bytes.end());
}

// One column of the rows a query of the package's database gives ("" for a null field).
std::vector<std::wstring> Query(const std::wstring& package, const std::wstring& sql)
{
    std::vector<std::wstring> values;
    PMSIHANDLE database, view, record;
    if (::MsiOpenDatabaseW(package.c_str(), MSIDBOPEN_READONLY, &database) != ERROR_SUCCESS ||
        ::MsiDatabaseOpenViewW(database, sql.c_str(), &view) != ERROR_SUCCESS || ::MsiViewExecute(view, 0) != ERROR_SUCCESS)
        return {L"<query failed: " + sql + L">"};
    while (::MsiViewFetch(view, &record) == ERROR_SUCCESS)
    {
        wchar_t value[1024] = {};
        DWORD length = ARRAYSIZE(value);
        ::MsiRecordGetStringW(record, 1, value, &length);
        values.push_back(value);
    }
    return values;
}

int Uninstall(const std::wstring& package)
{
    return Msiexec(L"/x \"" + package + L"\"");
}

struct Flavour
{
    const char* name;
    const wchar_t* package;  // below NN_PACKAGES, %VERSION% for the version
    HKEY root;               // where the classes and the approval go
    REFKNOWNFOLDERID parent; // the install folder is <parent>\...\Nullnest
    const wchar_t* below;
};

void PrintTo(const Flavour& f, std::ostream* os)
{
    *os << f.name;
}

const Flavour kPerUser = {"PerUser", L"v1\\Nullnest-%VERSION%-x64.msi", HKEY_CURRENT_USER, FOLDERID_LocalAppData,
                          L"\\Programs\\Nullnest"};
const Flavour kPerMachine = {"PerMachine", L"v1\\Nullnest-%VERSION%-x64-allusers.msi", HKEY_LOCAL_MACHINE, FOLDERID_ProgramFiles,
                             L"\\Nullnest"};

std::wstring WithVersion(std::wstring text, const std::wstring& version)
{
    const std::wstring mark = L"%VERSION%";
    for (size_t at; (at = text.find(mark)) != std::wstring::npos;)
        text.replace(at, mark.size(), version);
    return text;
}

// Removes every installed product of ours by its product code; says so when `why` is given.
void RemoveInstalledProducts(const char* why)
{
    for (const std::wstring& product : InstalledProducts())
    {
        if (why)
            std::printf("%s: removing %ls\n", why, product.c_str());
        Msiexec(L"/x " + product);
    }
}

// Each case leaves the prefix as it found it, however it ends (a failed assertion returns from
// the case half-way): whatever it installed is removed in TearDown, so that one fault is one
// failure and the cases after it still run. SetUp removes a product that was left all the same (a
// test process that was ended), and says so.
class Installer : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(Env(L"NN_PACKAGES").empty()) << "run by run-installer-tests.sh, which makes the packages";
        RemoveInstalledProducts("a product is left from an earlier test");
        ASSERT_EQ(InstalledVersions(), std::vector<std::wstring>{}) << "a product left from an earlier test cannot be removed";
        ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    }
    void TearDown() override
    {
        RemoveInstalledProducts(nullptr);
        ::CoUninitialize();
    }

    static std::wstring Version() { return Env(L"NN_VERSION"); }
    static std::wstring NextVersion() { return Env(L"NN_NEXT_VERSION"); }
    static std::wstring PackageOf(const Flavour& f, const std::wstring& folder = L"v1")
    {
        std::wstring name = WithVersion(f.package, folder == L"v2" ? NextVersion() : Version());
        return Package(folder + name.substr(name.find(L'\\')));
    }
    static std::wstring InstallFolder(const Flavour& f) { return KnownFolder(f.parent) + f.below; }

    // The seven entries exactly as DllRegisterServer writes them, below the flavour's root, and
    // no other value in their keys.
    static void ExpectRegistration(const Flavour& f, const std::wstring& serverPath,
                                   const std::wstring& packageFamily = Env(L"NN_PACKAGE_FAMILY"))
    {
        using Map = std::map<std::wstring, std::wstring>;
        EXPECT_EQ(Values(f.root, kClassKey), (Map{{L"", L"sz:Nullnest Shell Extension"}}));
        EXPECT_EQ(Values(f.root, kServerKey), (Map{{L"", L"sz:" + serverPath}, {L"ThreadingModel", L"sz:Apartment"}}));
        for (const wchar_t* key : kHandlerKeys)
            EXPECT_EQ(Values(f.root, key), (Map{{L"", L"sz:" + kClassId}})) << key;
        EXPECT_EQ(Values(f.root, kApproved)[kClassId], L"sz:Nullnest Shell Extension");
        EXPECT_FALSE(KeyExists(f.root, L"Software\\Classes\\CLSID\\{cd4a68c9-d6ba-43a1-b90d-a3485d3c80ca}"));
        // The sparse package's family, for the classic handler to find (the unsigned packages'
        // publisher is the manifest's own).
        EXPECT_EQ(Values(f.root, kProductKey)[L"CompactMenuPackageFamily"], L"sz:" + packageFamily);
    }

    static void ExpectNoRegistration(const Flavour& f)
    {
        EXPECT_FALSE(KeyExists(f.root, kClassKey));
        for (const wchar_t* key : kHandlerKeys)
            EXPECT_FALSE(KeyExists(f.root, key)) << key;
        EXPECT_EQ(Values(f.root, kApproved).count(kClassId), 0u);
        EXPECT_EQ(Values(f.root, kProductKey).count(L"CompactMenuPackageFamily"), 0u);
    }

    static void ExpectNoFiles(const Flavour& f) { EXPECT_FALSE(Exists(InstallFolder(f))) << InstallFolder(f); }
};

// Another program's approval value and its handler beside ours in each handler list.
class ForeignEntries
{
public:
    explicit ForeignEntries(HKEY root) : m_root(root)
    {
        Write(kApproved, kForeignClass);
        for (const wchar_t* key : kHandlerKeys)
            Write(Sibling(key), nullptr);
    }
    ~ForeignEntries()
    {
        ::RegDeleteKeyValueW(m_root, kApproved, kForeignClass);
        for (const wchar_t* key : kHandlerKeys)
            ::RegDeleteKeyW(m_root, Sibling(key).c_str());
    }
    void ExpectKept() const
    {
        EXPECT_EQ(Values(m_root, kApproved)[kForeignClass], L"sz:theirs");
        for (const wchar_t* key : kHandlerKeys)
            EXPECT_EQ(Values(m_root, Sibling(key))[L""], L"sz:theirs") << key;
    }

private:
    static std::wstring Sibling(const std::wstring& key) { return key.substr(0, key.rfind(L'\\')) + L"\\Theirs"; }
    void Write(const std::wstring& key, const wchar_t* name)
    {
        const wchar_t data[] = L"theirs";
        ASSERT_EQ(::RegSetKeyValueW(m_root, key.c_str(), name, REG_SZ, data, sizeof(data)), ERROR_SUCCESS) << key;
    }
    static constexpr wchar_t kForeignClass[] = L"{0b7c6a7e-2f1d-4c59-9a77-5d1f0e6b3c21}";
    HKEY m_root;
};

class InstallerFlavour : public Installer, public testing::WithParamInterface<Flavour>
{
};

// Explorer's part: the menu object created through the registry by its class id, the item
// chosen on a real folder, the results dialog driven, the disk checked.
void RunPassThroughRegistry(const std::wstring& installedServer)
{
    testsupport::TempTree tree{L"Top/keep.txt", L"Top/Gone/", L"Top/Kept/"};
    winkit::ComPtr<IShellExtInit> init;
    ASSERT_EQ(::CoCreateInstance(CLSID_NNContextMenuRoot, nullptr, CLSCTX_INPROC_SERVER, IID_IShellExtInit, init.put_void()),
              S_OK);
    EXPECT_TRUE(e2e::IsLoaded(installedServer)) << "the menu came from another copy of the library";
    fakes::OwnerWindow owner;
    std::vector<std::wstring> rows;
    testsupport::DriverThread driver(
        [&]
        {
            HWND dialog = testsupport::WaitForWindow({0, L"#32770", L"Nullnest"}, 30000);
            if (!dialog)
                return;
            HWND list = testsupport::Control(dialog, IDC_FOLDERS_LIST);
            for (int row = 0; row < testsupport::ListRowCount(list); ++row)
            {
                rows.push_back(testsupport::ListRowText(list, row));
                if (rows.back() == tree.Path(L"Top/Kept"))
                    testsupport::SetListRowChecked(list, row, false);
            }
            testsupport::Click(dialog, IDOK);
            testsupport::WaitForWindowGone(dialog, 30000);
        });
    e2e::WalkClassicMenu(init.get(), {{tree.Path(L"Top")}, L""}, owner.get());
    ASSERT_TRUE(driver.Join());
    init.reset();
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::wstring>{tree.Path(L"Top/Gone"), tree.Path(L"Top/Kept")}));
    EXPECT_FALSE(tree.Exists(L"Top/Gone"));
    EXPECT_TRUE(tree.Exists(L"Top/Kept"));
    EXPECT_TRUE(tree.Exists(L"Top/keep.txt"));
    ::CoFreeUnusedLibrariesEx(0, 0);
}

// Wine's HKEY_CLASSES_ROOT is the machine's classes only, while Windows merges the user's
// classes over them; COM therefore finds a per-user registration only when the test lays the
// user's class rows into the machine view as Windows' merged view would show them.
class MergedClassesView
{
public:
    explicit MergedClassesView(const Flavour& f) : m_active(f.root == HKEY_CURRENT_USER)
    {
        if (!m_active)
            return;
        for (const std::wstring& key : {kClassKey, kServerKey})
        {
            for (const auto& [name, data] : Values(HKEY_CURRENT_USER, key))
            {
                winkit::UniqueHkey created;
                ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, created.put(), nullptr);
                const std::wstring text = data.substr(3);
                ::RegSetValueExW(created.get(), name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(text.c_str()), static_cast<DWORD>((text.size() + 1) * 2));
            }
        }
    }
    ~MergedClassesView()
    {
        if (m_active)
            ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kClassKey.c_str());
    }

private:
    bool m_active;
};
} // namespace

// Install, use through the registry as Explorer does, remove: nothing of ours is left.
TEST_P(InstallerFlavour, InstallsWorksThroughTheRegistryAndUninstallsWithoutTrace)
{
    const Flavour& f = GetParam();
    const std::wstring folder = InstallFolder(f);
    const std::wstring server = folder + L"\\NNExplorerMenu.dll";
    // On Windows the keys above ours hold other programs' entries; those stay, and so do their keys.
    ForeignEntries foreign(f.root);
    ASSERT_EQ(Install(PackageOf(f)), 0);
    EXPECT_EQ(InstalledVersions(), std::vector<std::wstring>{Version()});
    for (const wchar_t* file : kInstalledFiles)
        EXPECT_TRUE(Exists(folder + L"\\" + file)) << file;
    EXPECT_EQ(FileVersion(server), Version() + L".0");
    EXPECT_EQ(FileVersion(folder + L"\\Nullnest.dll"), Version() + L".0");
    // What Add/Remove Programs shows: name, maker and the product icon, kept by the installer.
    EXPECT_EQ(InstalledProductInfo(INSTALLPROPERTY_INSTALLEDPRODUCTNAME), L"Nullnest");
    EXPECT_EQ(InstalledProductInfo(INSTALLPROPERTY_PUBLISHER), L"Quillfen Software");
    const std::wstring icon = InstalledProductInfo(INSTALLPROPERTY_PRODUCTICON);
    EXPECT_TRUE(!icon.empty() && Exists(icon)) << "product icon: " << testing::PrintToString(icon);
    EXPECT_EQ(InstalledProductInfo(INSTALLPROPERTY_INSTALLLOCATION), folder + L"\\");
    ExpectRegistration(f, server);
    {
        MergedClassesView view(f);
        RunPassThroughRegistry(server);
    }

    ASSERT_EQ(Uninstall(PackageOf(f)), 0);
    EXPECT_EQ(InstalledVersions(), std::vector<std::wstring>{});
    ExpectNoFiles(f);
    ExpectNoRegistration(f);
    EXPECT_FALSE(!icon.empty() && Exists(icon)) << "the product icon stayed behind";
    foreign.ExpectKept();
}

INSTANTIATE_TEST_SUITE_P(Msi, InstallerFlavour, testing::Values(kPerUser, kPerMachine),
                         [](const testing::TestParamInfo<Flavour>& info) { return std::string(info.param.name); });

// The profile folder of this prefix's user has a space and an accented letter in its name, and
// the registered path carries it unchanged.
TEST_F(Installer, UserNameWithASpaceAndAnAccentedLetter)
{
    const std::wstring folder = InstallFolder(kPerUser);
    ASSERT_NE(folder.find(L"Zo\u00eb Tester"), std::wstring::npos) << folder;
    ASSERT_EQ(Install(PackageOf(kPerUser)), 0);
    EXPECT_EQ(Values(HKEY_CURRENT_USER, kServerKey)[L""], L"sz:" + folder + L"\\NNExplorerMenu.dll");
    EXPECT_TRUE(Exists(folder + L"\\NNExplorerMenu.dll"));
    ASSERT_EQ(Uninstall(PackageOf(kPerUser)), 0);
    ExpectNoFiles(kPerUser);
}

// A class key that another program gave a subkey of its own keeps that subkey; only our values
// and keys go.
TEST_F(Installer, UninstallKeepsAForeignSubkeyOfTheClassKey)
{
    // The other program's subkey goes however the case ends.
    struct Foreign
    {
        ~Foreign() { ::RegDeleteTreeW(HKEY_CURRENT_USER, kClassKey.c_str()); }
    } planted;
    ASSERT_EQ(Install(PackageOf(kPerUser)), 0);
    const std::wstring foreign = kClassKey + L"\\Foreign";
    {
        winkit::UniqueHkey created;
        ASSERT_EQ(
            ::RegCreateKeyExW(HKEY_CURRENT_USER, foreign.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, created.put(), nullptr),
            ERROR_SUCCESS);
        const wchar_t data[] = L"theirs";
        ASSERT_EQ(::RegSetValueExW(created.get(), L"Owner", 0, REG_SZ, reinterpret_cast<const BYTE*>(data), sizeof(data)),
                  ERROR_SUCCESS);
    }
    ASSERT_EQ(Uninstall(PackageOf(kPerUser)), 0);
    EXPECT_EQ(Subkeys(HKEY_CURRENT_USER, kClassKey), std::vector<std::wstring>{L"Foreign"});
    EXPECT_EQ(Values(HKEY_CURRENT_USER, kClassKey).count(L""), 0u);
    EXPECT_EQ(Values(HKEY_CURRENT_USER, foreign)[L"Owner"], L"sz:theirs");
    ExpectNoFiles(kPerUser);
}

// Version N+1 over N: one product, N+1's files, the registration in place; its removal leaves
// nothing.
TEST_F(Installer, NextVersionReplacesTheOlderOneInPlace)
{
    const std::wstring folder = InstallFolder(kPerUser);
    ASSERT_NE(Version(), NextVersion());
    ASSERT_EQ(Install(PackageOf(kPerUser)), 0);
    ASSERT_EQ(FileVersion(folder + L"\\NNExplorerMenu.dll"), Version() + L".0");

    ASSERT_EQ(Install(PackageOf(kPerUser, L"v2")), 0);
    EXPECT_EQ(InstalledVersions(), std::vector<std::wstring>{NextVersion()});
    EXPECT_EQ(FileVersion(folder + L"\\NNExplorerMenu.dll"), NextVersion() + L".0");
    EXPECT_EQ(FileVersion(folder + L"\\Nullnest.dll"), NextVersion() + L".0");
    ExpectRegistration(kPerUser, folder + L"\\NNExplorerMenu.dll");

    ASSERT_EQ(Uninstall(PackageOf(kPerUser, L"v2")), 0);
    EXPECT_EQ(InstalledVersions(), std::vector<std::wstring>{});
    ExpectNoFiles(kPerUser);
    ExpectNoRegistration(kPerUser);
}

// An older package does not replace a newer version: it refuses, and N+1 stays as it was.
TEST_F(Installer, OlderVersionRefusesToReplaceANewerOne)
{
    const std::wstring folder = InstallFolder(kPerUser);
    ASSERT_EQ(Install(PackageOf(kPerUser, L"v2")), 0);
    EXPECT_NE(Install(PackageOf(kPerUser)), 0);
    EXPECT_EQ(InstalledVersions(), std::vector<std::wstring>{NextVersion()});
    EXPECT_EQ(FileVersion(folder + L"\\NNExplorerMenu.dll"), NextVersion() + L".0");
    ExpectRegistration(kPerUser, folder + L"\\NNExplorerMenu.dll");
    ASSERT_EQ(Uninstall(PackageOf(kPerUser, L"v2")), 0);
    ExpectNoFiles(kPerUser);
}

// A package that is not there or is not a package ends msiexec with an error at once.
TEST_F(Installer, MissingOrBrokenPackageFailsClearly)
{
    testsupport::TempTree tree{L"notes.txt"};
    const std::wstring truncated = tree.Path(L"truncated.msi");
    {
        // The first 8 KB of a real package: the header is right, the rest is gone.
        winkit::UniqueHandle source(
            ::CreateFileW(PackageOf(kPerUser).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(source);
        std::vector<char> head(8192);
        DWORD read = 0;
        ASSERT_TRUE(::ReadFile(source.get(), head.data(), static_cast<DWORD>(head.size()), &read, nullptr));
        winkit::UniqueHandle target(::CreateFileW(truncated.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
        ASSERT_TRUE(target);
        DWORD written = 0;
        ASSERT_TRUE(::WriteFile(target.get(), head.data(), read, &written, nullptr));
    }
    // Windows answers 1619 and 1620; Wine's msiexec passes on the error of the failed open
    // instead (2 and 1627). Either is a failure the caller sees at once.
    struct Case
    {
        const wchar_t* what;
        std::wstring path;
        int windowsCode;
        int wineCode;
    };
    const Case cases[] = {
        {L"missing", tree.Path(L"none.msi"), ERROR_INSTALL_PACKAGE_OPEN_FAILED, ERROR_FILE_NOT_FOUND},
        {L"not a package", tree.Path(L"notes.txt"), ERROR_INSTALL_PACKAGE_INVALID, ERROR_FUNCTION_FAILED},
        {L"truncated", truncated, ERROR_INSTALL_PACKAGE_INVALID, ERROR_FUNCTION_FAILED},
    };
    for (const Case& c : cases)
    {
        const int code = Install(c.path);
        EXPECT_TRUE(code == c.windowsCode || code == c.wineCode) << c.what << ": " << code;
        EXPECT_EQ(InstalledVersions(), std::vector<std::wstring>{}) << c.what;
    }
    ExpectNoFiles(kPerUser);
}

// A file that cannot be written half-way through (a file stands where the Assets folder goes)
// fails the installation and rolls it back: no file, key or product of ours, and the blocking
// file, which is not ours, untouched.
TEST_F(Installer, HalfWayFailureRollsBack)
{
    const std::wstring folder = InstallFolder(kPerUser);
    ASSERT_EQ(::SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr), ERROR_SUCCESS);
    const std::wstring blocker = folder + L"\\Assets";
    {
        winkit::UniqueHandle file(::CreateFileW(blocker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
        ASSERT_TRUE(file);
    }
    EXPECT_NE(Install(PackageOf(kPerUser)), 0);
    EXPECT_EQ(InstalledVersions(), std::vector<std::wstring>{});
    for (const wchar_t* file : {L"NNExplorerMenu.dll", L"Nullnest.dll", L"nullnest-host.exe"})
        EXPECT_FALSE(Exists(folder + L"\\" + file)) << file;
    ExpectNoRegistration(kPerUser);
    EXPECT_TRUE(Exists(blocker));
    EXPECT_FALSE(::GetFileAttributesW(blocker.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    ::DeleteFileW(blocker.c_str());
    ::RemoveDirectoryW(folder.c_str());
}

// The signed package (signatures checked by the script with osslsigncode) installs like the
// unsigned one.
TEST_F(Installer, SignedPackageInstalls)
{
    const std::wstring package = PackageOf(kPerUser, L"signed");
    ASSERT_EQ(Install(package), 0);
    EXPECT_EQ(InstalledVersions(), std::vector<std::wstring>{Version()});
    ExpectRegistration(kPerUser, InstallFolder(kPerUser) + L"\\NNExplorerMenu.dll", Env(L"NN_SIGNED_PACKAGE_FAMILY"));
    ASSERT_EQ(Uninstall(package), 0);
    ExpectNoFiles(kPerUser);
}

// The tables as Windows Installer documents them: the upgrade code in upper case, and the PE
// files with their versions, so that a versioned copy already in the folder is compared with ours
// instead of winning over an unversioned file.
TEST_F(Installer, TablesCarryTheUpperCaseUpgradeCodeAndTheFileVersions)
{
    std::wstring upper = UpgradeCode();
    for (wchar_t& c : upper)
        c = static_cast<wchar_t>(std::towupper(c));
    const std::wstring version = Version() + L".0";
    for (const Flavour* f : {&kPerUser, &kPerMachine})
    {
        const std::wstring package = PackageOf(*f);
        EXPECT_EQ(Query(package, L"SELECT `Value` FROM `Property` WHERE `Property` = 'UpgradeCode'"),
                  std::vector<std::wstring>{upper})
            << f->name;
        EXPECT_EQ(Query(package, L"SELECT `UpgradeCode` FROM `Upgrade`"), (std::vector<std::wstring>{upper, upper})) << f->name;
        for (const wchar_t* file : {L"NNExplorerMenu.dll", L"Nullnest.dll", L"nullnest-host.exe"})
            EXPECT_EQ(Query(package, std::wstring(L"SELECT `Version` FROM `File` WHERE `FileName` = '") + file + L"'"),
                      std::vector<std::wstring>{version})
                << f->name << " " << file;
    }
}

// Each of the sparse package's registration actions has a rollback counterpart that undoes it,
// scheduled right before it, under the same condition, with the same data and impersonation: an
// installation that fails after the registration removes the package again, a removal or an
// upgrade that fails after the old package went registers it again. (Under Wine the actions skip
// and nothing fails after them, so the tables are what is checked.)
TEST_F(Installer, RegistrationActionsHaveRollbackCounterparts)
{
    struct Case
    {
        const wchar_t* action;
        const wchar_t* rollback;
        const wchar_t* undoneBy; // the entry point the rollback calls
    };
    const Case cases[] = {
        {L"RegisterCompactMenu", L"RollbackRegisterCompactMenu", L"UnregisterCompactMenu"},
        {L"UnregisterCompactMenu", L"RollbackUnregisterCompactMenu", L"RegisterCompactMenu"},
    };
    constexpr int kInScript = 0x400, kRollback = 0x100, kNoImpersonate = 0x800;
    for (const Flavour* f : {&kPerUser, &kPerMachine})
        for (const Case& c : cases)
        {
            const std::wstring package = PackageOf(*f);
            const auto one =
                [&](const std::wstring& column, const std::wstring& table, const std::wstring& key, const std::wstring& value)
            {
                const std::vector<std::wstring> rows =
                    Query(package, L"SELECT `" + column + L"` FROM `" + table + L"` WHERE `" + key + L"` = '" + value + L"'");
                return rows.size() == 1 ? rows[0] : L"<" + std::to_wstring(rows.size()) + L" rows>";
            };
            const std::string what = std::string(f->name) + " " + testing::PrintToString(std::wstring(c.rollback));
            const int type = _wtoi(one(L"Type", L"CustomAction", L"Action", c.rollback).c_str());
            const int actionType = _wtoi(one(L"Type", L"CustomAction", L"Action", c.action).c_str());
            EXPECT_EQ(type & (kInScript | kRollback), kInScript | kRollback) << what << ": type " << type;
            EXPECT_EQ(type & kNoImpersonate, actionType & kNoImpersonate) << what;
            EXPECT_EQ(one(L"Source", L"CustomAction", L"Action", c.rollback), L"SetupActions") << what;
            EXPECT_EQ(one(L"Target", L"CustomAction", L"Action", c.rollback), c.undoneBy) << what;
            const int sequence = _wtoi(one(L"Sequence", L"InstallExecuteSequence", L"Action", c.rollback).c_str());
            EXPECT_EQ(sequence, _wtoi(one(L"Sequence", L"InstallExecuteSequence", L"Action", c.action).c_str()) - 1) << what;
            EXPECT_EQ(one(L"Condition", L"InstallExecuteSequence", L"Action", c.rollback),
                      one(L"Condition", L"InstallExecuteSequence", L"Action", c.action))
                << what;
            // Its data, set by an immediate action (Source names the property) before it runs.
            EXPECT_EQ(one(L"Target", L"CustomAction", L"Source", c.rollback),
                      one(L"Target", L"CustomAction", L"Source", c.action))
                << what;
            const std::wstring setter = one(L"Action", L"CustomAction", L"Source", c.rollback);
            const int set = _wtoi(one(L"Sequence", L"InstallExecuteSequence", L"Action", setter).c_str());
            EXPECT_TRUE(set > 0 && set < sequence) << what << ": its data is set at " << set;
        }
}

// Windows Installer never removes a per-user install for the per-machine package (Wine's does),
// so each flavour refuses while the other one's class registration is there, and its message
// says what to remove. The other flavour is planted as its install leaves it.
TEST_F(Installer, EachFlavourRefusesWhileTheOtherIsInstalled)
{
    struct Case
    {
        const Flavour* package;
        HKEY otherRoot;
        const wchar_t* named; // in the message: what to remove first
    };
    const Case cases[] = {
        {&kPerMachine, HKEY_CURRENT_USER, L"installed for you alone"},
        {&kPerUser, HKEY_LOCAL_MACHINE, L"installed for all users of this computer"},
    };
    // The planted registration goes however the case ends.
    struct Planted
    {
        ~Planted()
        {
            ::RegDeleteTreeW(HKEY_CURRENT_USER, kClassKey.c_str());
            ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kClassKey.c_str());
        }
    } planted;
    for (const Case& c : cases)
    {
        const wchar_t server[] = L"C:\\Elsewhere\\NNExplorerMenu.dll";
        const wchar_t model[] = L"Apartment";
        ASSERT_EQ(::RegSetKeyValueW(c.otherRoot, kServerKey.c_str(), nullptr, REG_SZ, server, sizeof(server)), ERROR_SUCCESS);
        ASSERT_EQ(::RegSetKeyValueW(c.otherRoot, kServerKey.c_str(), L"ThreadingModel", REG_SZ, model, sizeof(model)),
                  ERROR_SUCCESS);
        EXPECT_NE(Install(PackageOf(*c.package)), 0) << c.package->name;
        EXPECT_EQ(InstalledVersions(), std::vector<std::wstring>{}) << c.package->name;
        ExpectNoFiles(*c.package);
        ExpectNoRegistration(*c.package);
        // What the user reads (Wine's msiexec shows and logs no launch condition's message).
        const std::vector<std::wstring> message =
            Query(PackageOf(*c.package),
                  L"SELECT `Description` FROM `LaunchCondition` WHERE `Condition` = 'Installed OR NOT NN_OTHER_FLAVOUR'");
        ASSERT_EQ(message.size(), 1u) << c.package->name;
        EXPECT_NE(message[0].find(c.named), std::wstring::npos) << c.package->name << ": " << testing::PrintToString(message[0]);
        EXPECT_NE(message[0].find(L"Remove that installation first"), std::wstring::npos) << c.package->name;
        ::RegDeleteTreeW(c.otherRoot, kClassKey.c_str());
        // With the other flavour gone, the same package installs.
        ASSERT_EQ(Install(PackageOf(*c.package)), 0) << c.package->name;
        ASSERT_EQ(Uninstall(PackageOf(*c.package)), 0) << c.package->name;
        ExpectNoFiles(*c.package);
    }
}

// The sparse package's registration needs Windows 11; under Wine (which says it is an older
// Windows) both actions run, read their data, do nothing and say why in the log, and the install
// and the removal succeed.
TEST_F(Installer, CompactMenuActionsSkipBeforeWindows11AndSayWhy)
{
    testsupport::TempTree tree{L"logs/"};
    for (const Flavour* f : {&kPerUser, &kPerMachine})
    {
        const std::string name = f->name;
        const std::wstring log = tree.Path(L"logs") + L"\\" + std::wstring(name.begin(), name.end());
        ASSERT_EQ(MsiexecLogged(L"/i \"" + PackageOf(*f) + L"\"", log + L"-install.log"), 0) << f->name;
        EXPECT_TRUE(Exists(InstallFolder(*f) + L"\\NullnestMenu.msix")) << f->name;
        ASSERT_EQ(MsiexecLogged(L"/x \"" + PackageOf(*f) + L"\"", log + L"-remove.log"), 0) << f->name;
        ExpectNoFiles(*f);
        const std::wstring install = ReadLog(log + L"-install.log"), remove = ReadLog(log + L"-remove.log");
        const std::wstring reason = L" skipped: the compact menu needs Windows 11 (build 22000 or later), this is build ";
        EXPECT_NE(install.find(L"Nullnest: RegisterCompactMenu" + reason), std::wstring::npos)
            << f->name << ": " << testing::PrintToString(install.substr(install.size() > 4000 ? install.size() - 4000 : 0));
        EXPECT_NE(remove.find(L"Nullnest: UnregisterCompactMenu" + reason), std::wstring::npos) << f->name;
        EXPECT_EQ(install.find(L"UnregisterCompactMenu"), std::wstring::npos) << f->name << ": the removal ran on install";
        EXPECT_EQ(remove.find(L"Nullnest: RegisterCompactMenu"), std::wstring::npos)
            << f->name << ": the registration ran on removal";
    }
}
