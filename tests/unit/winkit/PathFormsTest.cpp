// The forms in which every path reaches the file system.
#include "winkit/PathForms.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <optional>

namespace
{
TEST(LongPath, PlainPathsGetTheirLongFormOthersStayAsTheyAre)
{
    struct Case
    {
        const wchar_t* path;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"\\\\server\\share\\x", L"\\\\?\\UNC\\server\\share\\x"},
        {L"\\\\server\\share", L"\\\\?\\UNC\\server\\share"},
        {L"C:\\A\\b", L"\\\\?\\C:\\A\\b"},
        {L"C:\\", L"\\\\?\\C:\\"},
        {L"\\\\?\\C:\\A", L"\\\\?\\C:\\A"},
        {L"\\\\?\\UNC\\server\\share\\x", L"\\\\?\\UNC\\server\\share\\x"},
        {L"relative\\x", L"relative\\x"},
        {L"", L""},
    };
    // The buffer form is reused from case to case, starting from a longer path than any: nothing
    // of an earlier path may stay behind.
    std::wstring buffer = L"\\\\?\\UNC\\a-server-name-longer-than-any-case\\share\\folder";
    for (const Case& c : cases)
    {
        EXPECT_EQ(ToLongPath(c.path), c.expected);
        // Must agree with the returned form for the same input. The last case is the strictest: an
        // empty path has to empty the buffer that still holds relative\x.
        AssignLongPath(buffer, c.path);
        EXPECT_EQ(buffer, c.expected);
    }
}

TEST(LongPath, TrailingSeparatorsAreCutUnlessThePathIsNothingElse)
{
    struct Case
    {
        const wchar_t* path;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"C:\\", L"C:"},
        {L"C:\\A\\\\\\", L"C:\\A"},
        {L"C:\\A", L"C:\\A"},
        {L"\\\\server\\share\\", L"\\\\server\\share"},
        {L"\\\\?\\", L"\\\\?"},
        {L"\\\\?\\UNC\\", L"\\\\?\\UNC"},
        {L"\\\\?\\C:\\", L"\\\\?\\C:"},
        {L"\\\\", L"\\\\"},
        {L"\\", L"\\"},
        {L"", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WithoutTrailingSeparators(c.path), c.expected) << c.path;
}

// What a caller may hand a pass, and the one form every later step takes it in.
TEST(LongPath, GivenPathsTakeTheirPlainFullForm)
{
    wchar_t current[MAX_PATH] = {};
    // Zero means failure and would leave the string empty, and back() below needs at least one
    // character.
    ASSERT_GT(::GetFullPathNameW(L"C:", MAX_PATH, current, nullptr), 0u);
    // The drive's current folder: C:\ itself, or a folder without a trailing separator.
    const std::wstring currentOfC = current;
    const std::wstring belowCurrentOfC = currentOfC.back() == L'\\' ? currentOfC : currentOfC + L'\\';
    struct Case
    {
        const wchar_t* path;
        // No value means the path is refused, which differs from an empty result.
        std::optional<std::wstring> expected;
    };
    const Case cases[] = {
        {L"C:\\A\\b", L"C:\\A\\b"},
        {L"C:\\", L"C:\\"},
        {L"C:\\\\", L"C:\\"},
        {L"C:\\A\\", L"C:\\A"},
        {L"C:/A//b/", L"C:\\A\\b"},
        {L"C:\\A\\.\\b\\..\\c", L"C:\\A\\c"},
        {L"C:\\..\\..\\A", L"C:\\A"},
        // Names as they are: the long form reaches these folders, not their namesakes.
        {L"C:\\A\\Dot.", L"C:\\A\\Dot."},
        {L"C:\\A\\Sp \\x", L"C:\\A\\Sp \\x"},
        {L"C:\\A\\...", L"C:\\A\\..."},
        {L"C:", currentOfC},
        {L"C:A", belowCurrentOfC + L"A"},
        {L"\\\\srv\\share", L"\\\\srv\\share"},
        {L"\\\\srv\\share\\", L"\\\\srv\\share"},
        {L"//srv/share", L"\\\\srv\\share"},
        {L"/\\srv\\share", L"\\\\srv\\share"},
        {L"\\/srv/share/E", L"\\\\srv\\share\\E"},
        {L"\\\\srv\\share\\E\\..", L"\\\\srv\\share"},
        {L"\\\\srv\\share\\..\\other", L"\\\\srv\\share\\other"},
        {L"\\\\?\\UNC\\srv\\share2", L"\\\\srv\\share2"},
        {L"\\\\?\\unc\\srv\\share2\\e1\\", L"\\\\srv\\share2\\e1"},
        {L"\\\\?\\C:\\A\\Dot.", L"C:\\A\\Dot."},
        {L"\\\\?\\C:\\", L"C:\\"},
        {L"\\\\.\\C:\\A\\..\\B", L"C:\\B"},
        {L"\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\", L"\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\"},
        {L"\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\x\\", L"\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\x"},
        // No folder on a drive or a share.
        {L"\\\\srv", std::nullopt},
        {L"\\\\srv\\", std::nullopt},
        {L"//srv", std::nullopt},
        {L"\\\\", std::nullopt},
        {L"\\\\\\srv\\share", std::nullopt},
        {L"\\\\srv\\..", std::nullopt},
        {L"\\\\?\\UNC\\srv", std::nullopt},
        {L"\\\\?\\C:\\A\\..\\B", std::nullopt},
        {L"\\\\?\\C:A", std::nullopt},
        {L"\\\\.\\pipe\\x", std::nullopt},
        {L"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1", std::nullopt},
        {L"relative\\x", std::nullopt},
        {L"\\rooted", std::nullopt},
        {L"1:\\x", std::nullopt},
        {L"", std::nullopt},
    };
    // Printed as a quoted string, so that even the empty path is visible in a failure.
    for (const Case& c : cases)
        EXPECT_EQ(ToPlainFullPath(c.path), c.expected) << testing::PrintToString(std::wstring(c.path));
}

// Volume and share roots are told by their plain form, whatever form they come in, and open as
// themselves only with one separator.
TEST(LongPath, VolumeAndShareRootsAreToldInAnyFormAndOpenWithOneSeparator)
{
    struct Case
    {
        const wchar_t* path;
        bool root;
        // A root ends in one separator, a folder below it in none.
        const wchar_t* openPath;
    };
    // C: counts as the drive's root here, whereas ToPlainFullPath takes it as the drive's current
    // folder.
    const Case cases[] = {
        {L"C:\\", true, L"\\\\?\\C:\\"},
        {L"C:", true, L"\\\\?\\C:\\"},
        {L"C:\\\\", true, L"\\\\?\\C:\\"},
        {L"\\\\?\\C:\\", true, L"\\\\?\\C:\\"},
        {L"\\\\srv\\share", true, L"\\\\?\\UNC\\srv\\share\\"},
        {L"\\\\srv\\share\\", true, L"\\\\?\\UNC\\srv\\share\\"},
        {L"\\\\?\\UNC\\srv\\share", true, L"\\\\?\\UNC\\srv\\share\\"},
        {L"\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\", true,
         L"\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\"},
        {L"\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}", true, L"\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\"},
        {L"\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\x\\", false,
         L"\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\x"},
        {L"C:\\x\\", false, L"\\\\?\\C:\\x"},
        {L"\\\\?\\C:\\x", false, L"\\\\?\\C:\\x"},
        {L"\\\\srv\\share\\x", false, L"\\\\?\\UNC\\srv\\share\\x"},
        {L"\\\\?\\UNC\\srv\\share\\x", false, L"\\\\?\\UNC\\srv\\share\\x"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(IsVolumeOrShareRoot(c.path), c.root) << testing::PrintToString(std::wstring(c.path));
        EXPECT_EQ(FolderOpenPath(c.path), c.openPath) << testing::PrintToString(std::wstring(c.path));
    }
}

// Serves both directions: each test takes one field as input and the other as the expected result.
struct PathCase
{
    const wchar_t* plain;
    const wchar_t* extended;
};

// Unlike ToLongPath, this prefixes whatever has no prefix yet, even a relative or empty path.
// Windows does not resolve relative names behind \\?\, so a caller needs to pass a full path.
TEST(PathForms, ToExtendedLengthPath)
{
    const PathCase cases[] = {
        {L"C:\\x", L"\\\\?\\C:\\x"},
        {L"\\\\?\\C:\\x", L"\\\\?\\C:\\x"},
        {L"\\\\srv\\share", L"\\\\?\\UNC\\srv\\share"},
        {L"\\\\?\\UNC\\srv\\share", L"\\\\?\\UNC\\srv\\share"},
        {L"relative\\dir", L"\\\\?\\relative\\dir"}, // whatever its form
        {L"", L"\\\\?\\"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToExtendedLengthPath(c.plain), c.extended) << testing::PrintToString(std::wstring(c.plain));
}

TEST(PathForms, FromExtendedLengthPath)
{
    const PathCase cases[] = {
        {L"D:\\dir", L"\\\\?\\D:\\dir"},
        {L"\\\\srv\\share\\dir", L"\\\\?\\UNC\\srv\\share\\dir"},
        {L"C:\\plain", L"C:\\plain"},
        {L"\\\\srv\\share", L"\\\\srv\\share"},
        {L"\\\\.\\pipe\\x", L"\\\\.\\pipe\\x"},
        {L"", L"\\\\?\\"},
        // The share prefix is taken off in capitals only; in other spellings only "\\?\" goes.
        {L"unc\\srv\\share", L"\\\\?\\unc\\srv\\share"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FromExtendedLengthPath(c.extended), c.plain) << testing::PrintToString(std::wstring(c.extended));
}
} // namespace
