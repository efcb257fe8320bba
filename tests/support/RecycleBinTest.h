#pragma once
// A test of the deletion on the real file system with the shell's file operation replaced by the
// test's own (TestFileOperation.h): COM is initialised on the test's thread, the object is
// registered for it, and the temporary tree holds "bin", the folder that stands for the
// Recycle Bin.
#include "tests/support/TempTree.h"
#include "tests/support/TestFileOperation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace enginetest
{
class RecycleBinTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        m_registration = std::make_unique<ScopedTestFileOperation>(script);
        ASSERT_EQ(m_registration->Result(), S_OK);
        tree.Build({L"bin/"});
    }
    void TearDown() override
    {
        m_registration.reset();
        ::CoUninitialize();
    }
    std::wstring Bin() const { return tree.Path(L"bin"); }

    testsupport::TempTree tree;
    FileOperationScript script;

private:
    std::unique_ptr<ScopedTestFileOperation> m_registration;
};
} // namespace enginetest
