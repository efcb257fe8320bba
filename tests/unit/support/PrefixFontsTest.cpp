// The test bed's prefix (scripts/wine-prefix.sh), as the windows of every test and of run.sh's
// pictures see it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
std::wstring FaceChosenFor(const wchar_t* face, BYTE charset)
{
    LOGFONTW wanted{};
    wanted.lfHeight = -12;
    wanted.lfCharSet = charset;
    wcsncpy_s(wanted.lfFaceName, face, _TRUNCATE);
    HFONT font = ::CreateFontIndirectW(&wanted);
    HDC dc = ::CreateCompatibleDC(nullptr);
    std::wstring chosen;
    if (font && dc)
    {
        const HGDIOBJ previous = ::SelectObject(dc, font);
        wchar_t name[LF_FACESIZE] = {};
        if (::GetTextFaceW(dc, LF_FACESIZE, name) > 0)
            chosen = name;
        ::SelectObject(dc, previous);
    }
    if (dc)
        ::DeleteDC(dc);
    if (font)
        ::DeleteObject(font);
    return chosen;
}
} // namespace

// Wine draws a caption's buttons with the letters of Marlett ("r" is the close button's cross)
// and its dialogs in Tahoma and MS Sans Serif, all its own fonts. A prefix that cannot find them
// gets a fallback face, and the close button shows the letter itself.
TEST(TestPrefix, HasWinesOwnFontsForCaptionsAndDialogs)
{
    const struct
    {
        const wchar_t* face;
        BYTE charset;
    } cases[] = {
        {L"Marlett", SYMBOL_CHARSET},
        {L"Tahoma", DEFAULT_CHARSET},
        {L"MS Sans Serif", DEFAULT_CHARSET},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FaceChosenFor(c.face, c.charset), c.face);
}
