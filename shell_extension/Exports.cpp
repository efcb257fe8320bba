// The exports of NNExplorerMenu.dll. None of them throws: every answer is an HRESULT.
#include <windows.h>
#include <activation.h>
#include <hstring.h>

#include "shell_extension/ModuleFolder.h"
#include "shell_extension/Registration.h"
#include "shell_extension/ServerModule.h"
#include "shell_extension/WinRtErrors.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*)
{
    if (reason == DLL_PROCESS_ATTACH)
    {
        // Registration takes the library's path from this handle, and the menu command finds the
        // dialog library's folder through it.
        nnshell::SetModuleInstance(instance);
        ::DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" HRESULT __stdcall DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    return nnshell::ServerModule::Instance().GetClassObject(clsid, iid, object);
}

extern "C" HRESULT __stdcall DllCanUnloadNow()
{
    // S_OK also means that the cached class objects have been dropped; a later GetClassObject
    // builds them anew.
    return nnshell::ServerModule::Instance().CanUnloadNow();
}

extern "C" HRESULT __stdcall DllGetActivationFactory(HSTRING activatableClassId, IActivationFactory** factory)
{
    // Called only so that the module exists; the answer below does not consult its class table.
    nnshell::ServerModule::Instance();
    return nnshell::GetActivationFactory(nnshell::SystemWinRtErrorApi(), activatableClassId, reinterpret_cast<void**>(factory));
}

extern "C" HRESULT __stdcall DllRegisterServer()
{
    return nnshell::RegisterServer(nnshell::SystemRegistryWriter(), nnshell::ModuleInstance());
}

extern "C" HRESULT __stdcall DllUnregisterServer()
{
    // Needs no module handle: the keys follow from the class id and the fixed parents.
    return nnshell::UnregisterServer(nnshell::SystemRegistryWriter());
}
