#include "shell_extension/WinRtErrors.h"

namespace nnshell
{
namespace
{
template <typename Fn> void Lookup(HMODULE module, const char* name, Fn& fn)
{
    fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

WinRtErrorApi LoadApi()
{
    WinRtErrorApi api;
    // combase.dll is loaded in every process that uses COM and is never unloaded, so the
    // reference taken here (when it was not loaded yet) is kept for the life of the process.
    HMODULE combase = ::GetModuleHandleW(L"combase.dll");
    if (!combase)
        combase = ::LoadLibraryExW(L"combase.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!combase)
        return api;
    Lookup(combase, "RoOriginateError", api.originateError);
    Lookup(combase, "WindowsCreateStringReference", api.createStringReference);
    Lookup(combase, "WindowsIsStringEmpty", api.isStringEmpty);
    Lookup(combase, "WindowsStringHasEmbeddedNull", api.stringHasEmbeddedNull);
    return api;
}
} // namespace

const WinRtErrorApi& SystemWinRtErrorApi()
{
    static const WinRtErrorApi api = LoadApi();
    return api;
}

HRESULT GetActivationFactory(const WinRtErrorApi& api, HSTRING activatableClassId, void** factory) noexcept
{
    if (factory)
        *factory = nullptr;
    // A null HSTRING is the empty string. Without the system's tests the name cannot be checked,
    // which counts as a malformed name.
    bool malformed = activatableClassId == nullptr || !api.isStringEmpty || !api.stringHasEmbeddedNull;
    if (!malformed)
    {
        BOOL embeddedNull = FALSE;
        malformed = api.isStringEmpty(activatableClassId) ||
                    FAILED(api.stringHasEmbeddedNull(activatableClassId, &embeddedNull)) || embeddedNull;
    }
    if (malformed)
    {
        // The parameter's name, misspelling included, kept letter for letter: a caller may match
        // the message's text.
        static constexpr wchar_t kMessage[] = L"activatibleClassId";
        HSTRING_HEADER header;
        HSTRING message = nullptr;
        if (api.originateError && api.createStringReference &&
            SUCCEEDED(api.createStringReference(kMessage, ARRAYSIZE(kMessage) - 1, &header, &message)))
            api.originateError(E_INVALIDARG, message);
        return E_INVALIDARG;
    }
    if (api.originateError)
        api.originateError(CLASS_E_CLASSNOTAVAILABLE, activatableClassId);
    return CLASS_E_CLASSNOTAVAILABLE;
}
} // namespace nnshell
