// The extension's own folder, also for a library that lives below a path of MAX_PATH or more.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "shell_extension/ModuleFolder.h"
#include "tests/support/TempTree.h"
#include "winkit/Module.h"
#include "winkit/UniqueHandle.h"

namespace
{
std::wstring ExeFolder()
{
    wchar_t path[MAX_PATH * 4];
    std::wstring name(path, ::GetModuleFileNameW(nullptr, path, ARRAYSIZE(path)));
    return name.substr(0, name.rfind(L'\\') + 1);
}
} // namespace

TEST(ModuleFolder, NullModuleIsTheProgramsFolder)
{
    EXPECT_EQ(nnshell::GetModuleFolder(nullptr), ExeFolder());
}

TEST(ModuleFolder, UnreadableNameThrowsTheFixedText)
{
    HMODULE notAModule = reinterpret_cast<HMODULE>(static_cast<UINT_PTR>(0x10000));
    try
    {
        nnshell::GetModuleFolder(notAModule);
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "GetModuleFileName failed");
    }
}

// GetModuleFileNameW cuts a long name at the buffer without failing; the folder and the path
// that registration writes must still be whole.
TEST(ModuleFolder, LongPathIsNotCutShort)
{
    testsupport::TempTree tree;
    std::wstring folder = tree.Root();
    while (folder.size() < 2 * MAX_PATH)
    {
        folder += L"\\a-folder-name-of-forty-characters-long-";
        ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr)) << ::GetLastError();
    }
    const std::wstring copy = folder + L"\\NNExplorerMenu.dll";
    ASSERT_TRUE(::CopyFileW((ExeFolder() + L"NNExplorerMenu.dll").c_str(), copy.c_str(), FALSE)) << ::GetLastError();

    winkit::UniqueHmodule library(::LoadLibraryW(copy.c_str()));
    ASSERT_TRUE(library) << ::GetLastError();
    EXPECT_EQ(winkit::ModuleFileName(library.get()), copy);
    EXPECT_EQ(nnshell::GetModuleFolder(library.get()), folder + L"\\");
}
