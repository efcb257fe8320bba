// DllGetActivationFactory's answers and what it originates. Wine's RoOriginateError records
// nothing that a test could read back (GetRestrictedErrorInfo), so the origination functions are
// replaced by recording ones; the string tests stay the system's.
#include <gtest/gtest.h>
#include <winstring.h>

#include <string>
#include <vector>

#include "shell_extension/WinRtErrors.h"

namespace
{
struct Origination
{
    HRESULT error;
    std::wstring message;
};
// Global because the recording lambda captures nothing and has nowhere else to put its calls. Each
// case that reads it must clear it first.
std::vector<Origination> g_originated;

const nnshell::WinRtErrorApi& System()
{
    return nnshell::SystemWinRtErrorApi();
}

using CreateStringFn = HRESULT(WINAPI*)(PCWSTR, UINT32, HSTRING*);
using DeleteStringFn = HRESULT(WINAPI*)(HSTRING);
using RawBufferFn = PCWSTR(WINAPI*)(HSTRING, UINT32*);

// The library reference is not given back, so the returned pointer stays valid while the process
// runs.
template <typename Fn> Fn Combase(const char* name)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(::LoadLibraryW(L"combase.dll"), name)));
}

// The length comes from the string itself, so a text with a null inside is copied whole.
std::wstring Text(HSTRING string)
{
    UINT32 length = 0;
    PCWSTR raw = Combase<RawBufferFn>("WindowsGetStringRawBuffer")(string, &length);
    return std::wstring(raw, length);
}

// Changes a copy, so the table behind System keeps the real origination function.
nnshell::WinRtErrorApi Recording()
{
    nnshell::WinRtErrorApi api = System();
    api.originateError = [](HRESULT error, HSTRING message) -> BOOL
    {
        // A null HSTRING is also how an empty string is represented, so it is recorded under a
        // visible mark.
        g_originated.push_back({error, message ? Text(message) : L"<null>"});
        return TRUE;
    };
    return api;
}

// Owns one HSTRING for the length of a scope. The size is passed explicitly, which lets a name
// with an embedded null reach the code under test uncut.
class String
{
public:
    explicit String(const std::wstring& text)
    {
        EXPECT_EQ(Combase<CreateStringFn>("WindowsCreateString")(text.data(), static_cast<UINT32>(text.size()), &m_string), S_OK);
    }
    ~String() { Combase<DeleteStringFn>("WindowsDeleteString")(m_string); }
    HSTRING get() const { return m_string; }

private:
    HSTRING m_string = nullptr;
};

// The tests check names with the system's own string functions: Wine's combase.dll must have
// them, or there is nothing to run against.
class ActivationFactory : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal assertion in SetUp keeps the test body from running, so the tests may use these
        // functions without checking them again.
        const nnshell::WinRtErrorApi& system = System();
        ASSERT_NE(system.isStringEmpty, nullptr) << "Wine's combase.dll lacks WindowsIsStringEmpty";
        ASSERT_NE(system.stringHasEmbeddedNull, nullptr) << "Wine's combase.dll lacks WindowsStringHasEmbeddedNull";
        ASSERT_NE(system.originateError, nullptr) << "Wine's combase.dll lacks RoOriginateError";
        ASSERT_NE(system.createStringReference, nullptr) << "Wine's combase.dll lacks WindowsCreateStringReference";
    }
};
} // namespace

TEST_F(ActivationFactory, AnswersAndOriginations)
{
    struct Case
    {
        const wchar_t* name;
        std::wstring text;
        bool null;
        HRESULT expected;
        std::wstring originated;
    };
    // The explicit 17 counts 8 letters, the null and 8 more letters; without it the text would end
    // after the first 8. Malformed names originate the parameter's name, while a well-formed one
    // originates the class name asked for.
    const Case cases[] = {
        {L"null name", L"", true, E_INVALIDARG, L"activatibleClassId"},
        {L"embedded null", std::wstring(L"Quillfen\0Nullnest", 17), false, E_INVALIDARG, L"activatibleClassId"},
        {L"well-formed name", L"Quillfen.Nullnest.Command", false, CLASS_E_CLASSNOTAVAILABLE, L"Quillfen.Nullnest.Command"},
    };
    const nnshell::WinRtErrorApi api = Recording();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_originated.clear();
        String name(c.text);
        // Starts as a non-null value, so the null found afterwards proves that the call cleared
        // it.
        void* factory = reinterpret_cast<void*>(1);
        EXPECT_EQ(nnshell::GetActivationFactory(api, c.null ? nullptr : name.get(), &factory), c.expected);
        EXPECT_EQ(factory, nullptr);
        // Exactly one origination per call; the assertion also guards the indexing below.
        ASSERT_EQ(g_originated.size(), 1u);
        EXPECT_EQ(g_originated[0].error, c.expected);
        EXPECT_EQ(g_originated[0].message, c.originated);
    }
}

// Without the system's string tests a name cannot be checked: refused as malformed.
TEST_F(ActivationFactory, MissingStringTestsRefuseTheName)
{
    nnshell::WinRtErrorApi api = Recording();
    // Only this test is taken away and the name is well-formed, so the missing function alone
    // turns CLASS_E_CLASSNOTAVAILABLE into E_INVALIDARG.
    api.stringHasEmbeddedNull = nullptr;
    String name(L"Quillfen.Nullnest.Command");
    void* factory = nullptr;
    EXPECT_EQ(nnshell::GetActivationFactory(api, name.get(), &factory), E_INVALIDARG);
}
