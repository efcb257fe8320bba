#include <windows.h>
#include <activation.h>
#include <hstring.h>

extern "C" HRESULT __stdcall DllGetClassObject(REFCLSID, REFIID, void** object)
{
    if (object)
        *object = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" HRESULT __stdcall DllCanUnloadNow()
{
    return S_OK;
}

extern "C" HRESULT __stdcall DllGetActivationFactory(HSTRING, IActivationFactory** factory)
{
    if (factory)
        *factory = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" HRESULT __stdcall DllRegisterServer()
{
    return E_NOTIMPL;
}

extern "C" HRESULT __stdcall DllUnregisterServer()
{
    return E_NOTIMPL;
}
