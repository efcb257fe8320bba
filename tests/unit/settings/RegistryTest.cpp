// The settings store against the real registry of the test prefix.
#include "dialog/settings/Registry.h"
#include "winkit/UniqueHandle.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace
{
// Checks Registry from two sides: values go in and out through its own methods, while raw Win32
// helpers plant data it should refuse or look where a write landed, so that matching mistakes in
// its reading and writing cannot cancel out. The tests share one piece of state, the vendor key
// under HKEY_CURRENT_USER, and the fixture deletes it around each of its tests. The cases run from
// single values and refused types through the splitting of paths to the constructor and to pairs
// written as one.
constexpr wchar_t kVendor[] = L"SOFTWARE\\Quillfen Software";
constexpr wchar_t kProductKey[] = L"SOFTWARE\\Quillfen Software\\RegistryTest";

bool KeyExists(const std::wstring& path)
{
    winkit::UniqueHkey key;
    return ::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

// Plants data of a chosen type and size directly. The ASSERT macros need a void function and leave
// only this helper, so a calling test runs on after a failure here.
void WriteRaw(const std::wstring& keyPath, const wchar_t* name, DWORD type, const void* data, DWORD size)
{
    winkit::UniqueHkey key;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, keyPath.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.put(), nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(::RegSetValueExW(key.get(), name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
}

// RRF_RT_REG_DWORD makes the call fail for a value of another type, so true also proves the stored
// type.
bool ReadRawDword(const std::wstring& keyPath, const wchar_t* name, DWORD& value)
{
    DWORD size = sizeof(value);
    return ::RegGetValueW(HKEY_CURRENT_USER, keyPath.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size) == ERROR_SUCCESS;
}

class RegistryTest : public testing::Test
{
protected:
    // Clearing beforehand too removes what an interrupted run left behind. The result is ignored
    // because the key is normally absent at this point.
    void SetUp() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, kVendor); }
    void TearDown() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, kVendor); }
    Registry m_registry{L"RegistryTest"};
};
} // namespace

TEST_F(RegistryTest, MissingKeyGivesFalseAndCreatesNothing)
{
    DWORD value = 7;
    EXPECT_FALSE(m_registry.GetDword(L"NullnestDlgWidth", value));
    // Looking for the vendor key is enough: without it there can be no product key below it.
    EXPECT_FALSE(KeyExists(kVendor));
}

TEST_F(RegistryTest, FirstWriteCreatesVendorAndProductKeys)
{
    ASSERT_FALSE(KeyExists(kVendor));
    ASSERT_TRUE(m_registry.SetDword(L"NullnestDlgWidth", 600));
    EXPECT_TRUE(KeyExists(kProductKey));
    DWORD raw = 0;
    ASSERT_TRUE(ReadRawDword(kProductKey, L"NullnestDlgWidth", raw));
    EXPECT_EQ(raw, 600u);
    DWORD value = 0;
    ASSERT_TRUE(m_registry.GetDword(L"NullnestDlgWidth", value));
    EXPECT_EQ(value, 600u);
}

TEST_F(RegistryTest, OverwriteKeepsOnlyTheNewValue)
{
    ASSERT_TRUE(m_registry.SetDword(L"Height", 1));
    // The largest DWORD must come back unchanged. Failure is told by the bool alone, so no number
    // is reserved for it.
    ASSERT_TRUE(m_registry.SetDword(L"Height", 0xFFFFFFFFu));
    DWORD value = 0;
    ASSERT_TRUE(m_registry.GetDword(L"Height", value));
    EXPECT_EQ(value, 0xFFFFFFFFu);
}

TEST_F(RegistryTest, ValuesOfOtherTypesGiveFalse)
{
    const wchar_t text[] = L"600";
    // The size is in bytes and includes the terminating null: four wide characters, 8 bytes.
    WriteRaw(kProductKey, L"AsText", REG_SZ, text, sizeof(text));
    const ULONGLONG wide = 600;
    // 600 would fit in a DWORD, yet the wider type must still be refused.
    WriteRaw(kProductKey, L"AsQword", REG_QWORD, &wide, sizeof(wide));
    const BYTE four[4] = {1, 2, 3, 4};
    // Exactly as long as a DWORD, so only the type can give it away.
    WriteRaw(kProductKey, L"AsBinary", REG_BINARY, four, sizeof(four));
    DWORD value = 0;
    EXPECT_FALSE(m_registry.GetDword(L"AsText", value));
    EXPECT_FALSE(m_registry.GetDword(L"AsQword", value));
    EXPECT_FALSE(m_registry.GetDword(L"AsBinary", value));
}

// A REG_DWORD of one to three bytes would fill only part of the out value: rejected, so that the
// dialog keeps its template size rather than taking a half-read number.
TEST_F(RegistryTest, ShortDwordGivesFalse)
{
    // Little-endian 600 (0x0258) without its top byte. Two or three of these bytes copied over a
    // zeroed DWORD would still read as 600, so the test relies on the returned bool and not on the
    // number.
    const BYTE bytes[3] = {0x58, 0x02, 0x00};
    for (DWORD size = 1; size <= 3; ++size)
    {
        SCOPED_TRACE(testing::Message() << size << " bytes");
        WriteRaw(kProductKey, L"Short", REG_DWORD, bytes, size);
        DWORD value = 0;
        EXPECT_FALSE(m_registry.GetDword(L"Short", value));
    }
}

struct PathCase
{
    // Becomes the end of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    const wchar_t* valuePath;
    const wchar_t* key;   // below HKCU
    const wchar_t* value; // value name in that key ("" for the default value)
};

class RegistryPathTest : public RegistryTest, public testing::WithParamInterface<PathCase>
{
};

TEST_P(RegistryPathTest, WritesWhereThePathSaysAndReadsBack)
{
    const PathCase& c = GetParam();
    // The path splits at its last backslash: A\B\C gives the key A\B below the product key and the
    // value C.
    const Registry::KeyAndValue kv = m_registry.KeyAndValueFor(c.valuePath);
    EXPECT_EQ(kv.key, c.key);
    EXPECT_EQ(kv.value, c.value);

    ASSERT_TRUE(m_registry.SetDword(c.valuePath, 42));
    DWORD raw = 0;
    // Reads at the place the table expects, not at the one just computed in kv.
    ASSERT_TRUE(ReadRawDword(c.key, c.value, raw));
    EXPECT_EQ(raw, 42u);
    DWORD value = 0;
    ASSERT_TRUE(m_registry.GetDword(c.valuePath, value));
    EXPECT_EQ(value, 42u);
}

INSTANTIATE_TEST_SUITE_P(
    ValuePaths, RegistryPathTest,
    testing::Values(PathCase{"PlainName", L"NullnestDlgWidth", kProductKey, L"NullnestDlgWidth"},
                    PathCase{"Subkeys", L"A\\B\\C", L"SOFTWARE\\Quillfen Software\\RegistryTest\\A\\B", L"C"},
                    // A trailing backslash names the default value of the subkey before it.
                    PathCase{"TrailingBackslash", L"A\\", L"SOFTWARE\\Quillfen Software\\RegistryTest\\A", L""},
                    // A leading backslash alone leaves the value in the product key.
                    PathCase{"LeadingBackslashOnly", L"\\Width", kProductKey, L"Width"},
                    PathCase{"Empty", L"", kProductKey, L""}),
    [](const testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

// A null path must act like the empty one in the table above; the raw read asks for the unnamed
// value to prove it.
TEST_F(RegistryTest, NullPathIsTheProductKeysDefaultValue)
{
    ASSERT_TRUE(m_registry.SetDword(nullptr, 5));
    DWORD raw = 0;
    ASSERT_TRUE(ReadRawDword(kProductKey, L"", raw));
    EXPECT_EQ(raw, 5u);
    DWORD value = 0;
    ASSERT_TRUE(m_registry.GetDword(nullptr, value));
    EXPECT_EQ(value, 5u);
}

TEST_F(RegistryTest, FailedWriteLeavesEarlierValue)
{
    ASSERT_TRUE(m_registry.SetDword(L"Kept", 11));
    // Key names are limited to 255 characters: the registry refuses to create this one.
    const std::wstring tooLong(300, L'k');
    // The value name is again Kept, but below the refused key, so 11 would change only if the
    // write fell back to the product key.
    EXPECT_FALSE(m_registry.SetDword((tooLong + L"\\Kept").c_str(), 12));
    DWORD value = 0;
    ASSERT_TRUE(m_registry.GetDword(L"Kept", value));
    EXPECT_EQ(value, 11u);
}

// A plain TEST, since the fixture would already construct a Registry with a valid name; it
// therefore clears the vendor key itself.
TEST(RegistryConstruction, EmptyProductNameThrowsBeforeAnyRegistryAccess)
{
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kVendor);
    try
    {
        Registry registry(L"");
        FAIL() << "no exception";
    }
    catch (const std::invalid_argument& e)
    {
        EXPECT_STREQ(e.what(), "Registry::Registry(): Product name cannot be empty");
    }
    EXPECT_FALSE(KeyExists(kVendor));
}

// The dialog's width and height are read as one size: when the second cannot be written, the
// first is as it was before, also when it was not there at all.
TEST_F(RegistryTest, PairWhoseSecondWriteFailsLeavesTheFirstAsItWas)
{
    // The overlong key name makes the second write of the pair fail while the first path remains
    // valid.
    const std::wstring tooLong = std::wstring(300, L'k') + L"\\Second";
    struct Case
    {
        const char* name;
        bool firstBefore;
    };
    // SetUp runs once for the whole test, so each pass deletes the tree itself; otherwise the 500
    // of the first pass would still be there in the second.
    for (const Case& c : {Case{"first value there before", true}, Case{"first value new", false}})
    {
        SCOPED_TRACE(c.name);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kVendor);
        if (c.firstBefore)
        {
            ASSERT_TRUE(m_registry.SetDword(L"First", 500));
        }
        EXPECT_FALSE(m_registry.SetDwordPair(L"First", 600, tooLong.c_str(), 450));
        DWORD value = 0;
        // When the value was absent before, the read itself must fail; a leftover First holding 0
        // or 600 would return true.
        EXPECT_EQ(m_registry.GetDword(L"First", value), c.firstBefore);
        if (c.firstBefore)
        {
            EXPECT_EQ(value, 500u);
        }
    }
}

TEST_F(RegistryTest, PairIsWrittenWhole)
{
    ASSERT_TRUE(m_registry.SetDwordPair(L"Width", 600, L"Height", 450));
    DWORD width = 0, height = 0;
    ASSERT_TRUE(m_registry.GetDword(L"Width", width));
    ASSERT_TRUE(m_registry.GetDword(L"Height", height));
    EXPECT_EQ(width, 600u);
    EXPECT_EQ(height, 450u);
}
