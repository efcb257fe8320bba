/*
 * Loads a library and resolves its exports into typed function pointers for the owner's lifetime;
 * after a failed load they all stay null.
 */
#include "tests/support/ServerDll.h"

namespace e2e
{
namespace
{
template <typename Fn> void Lookup(HMODULE module, const char* name, Fn& fn)
{
    fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}
} // namespace

ServerDll::ServerDll(const std::wstring& path) : m_module(::LoadLibraryW(path.c_str()))
{
    if (!m_module)
        return;
    // A missing export leaves its pointer null and the remaining lookups still run.
    Lookup(m_module, "DllGetClassObject", getClassObject);
    Lookup(m_module, "DllCanUnloadNow", canUnloadNow);
    Lookup(m_module, "DllGetActivationFactory", getActivationFactory);
    Lookup(m_module, "DllRegisterServer", registerServer);
    Lookup(m_module, "DllUnregisterServer", unregisterServer);
}

ServerDll::~ServerDll()
{
    if (m_module)
        ::FreeLibrary(m_module);
}

} // namespace e2e
