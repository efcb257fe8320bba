#pragma once
// The real NNExplorerMenu.dll, loaded the way COM loads it, with its exports looked up by name.
#include <windows.h>
#include <activation.h>
#include <hstring.h>

#include <string>

#include "tests/support/Process.h"

namespace e2e
{
class ServerDll
{
public:
    // Loads the library from `path` (by default the one beside the test program).
    explicit ServerDll(const std::wstring& path = testsupport::ProgramFolder() + L"NNExplorerMenu.dll");
    ServerDll(const ServerDll&) = delete;
    ServerDll& operator=(const ServerDll&) = delete;
    ~ServerDll();

    explicit operator bool() const { return m_module && getClassObject && canUnloadNow && getActivationFactory; }
    HMODULE Module() const { return m_module; }

    HRESULT(__stdcall* getClassObject)(REFCLSID, REFIID, void**) = nullptr;
    HRESULT(__stdcall* canUnloadNow)() = nullptr;
    HRESULT(__stdcall* getActivationFactory)(HSTRING, IActivationFactory**) = nullptr;
    HRESULT(__stdcall* registerServer)() = nullptr;
    HRESULT(__stdcall* unregisterServer)() = nullptr;

private:
    HMODULE m_module = nullptr;
};
} // namespace e2e
