#pragma once
// The Windows Runtime's error origination and the string tests of the activation-factory export,
// looked up in combase.dll at run time: the library then loads on systems and runtimes where
// those functions are missing, and only the origination (a diagnostic) is lost there.
#include <windows.h>
#include <hstring.h>

namespace nnshell
{
struct WinRtErrorApi
{
    // Each may be null when the system lacks it.
    BOOL(WINAPI* originateError)(HRESULT error, HSTRING message) = nullptr;
    // The message of an origination is handed over as a string reference. RoOriginateErrorW
    // would take the characters directly, but Wine exports it as a stub that ends the process
    // when called; the two are the same origination.
    HRESULT(WINAPI* createStringReference)(PCWSTR text, UINT32 length, HSTRING_HEADER* header, HSTRING* string) = nullptr;
    BOOL(WINAPI* isStringEmpty)(HSTRING string) = nullptr;
    HRESULT(WINAPI* stringHasEmbeddedNull)(HSTRING string, BOOL* hasEmbedNull) = nullptr;
};

// The functions of the running system, looked up once.
const WinRtErrorApi& SystemWinRtErrorApi();

// DllGetActivationFactory's answer. This server holds no Windows Runtime class: a malformed
// name is E_INVALIDARG, every other name CLASS_E_CLASSNOTAVAILABLE, each originated as an error.
HRESULT GetActivationFactory(const WinRtErrorApi& api, HSTRING activatableClassId, void** factory) noexcept;
} // namespace nnshell
