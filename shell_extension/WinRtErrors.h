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
    BOOL(WINAPI* originateErrorW)(HRESULT error, UINT length, PCWSTR message) = nullptr;
    BOOL(WINAPI* isStringEmpty)(HSTRING string) = nullptr;
    HRESULT(WINAPI* stringHasEmbeddedNull)(HSTRING string, BOOL* hasEmbedNull) = nullptr;
};

// The functions of the running system, looked up once.
const WinRtErrorApi& SystemWinRtErrorApi();

// DllGetActivationFactory's answer. This server holds no Windows Runtime class: a malformed
// name is E_INVALIDARG, every other name CLASS_E_CLASSNOTAVAILABLE, each originated as an error.
HRESULT GetActivationFactory(const WinRtErrorApi& api, HSTRING activatableClassId, void** factory) noexcept;
} // namespace nnshell
