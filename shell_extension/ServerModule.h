#pragma once
// The in-process server's module: the fixed table of product classes with one cached class
// object per class, and the decision whether COM may unload the library.
#include <windows.h>

#include "shell_extension/ClassFactory.h"
#include "winkit/ComPtr.h"
#include "winkit/SrwLock.h"

namespace nnshell
{
struct ClassEntry
{
    const CLSID* clsid;
    CreateObjectFn createObject;
};

class ServerModule
{
public:
    // The process's one module over the product's class table. Created once, safely against
    // concurrent first callers; destroyed with the library's static objects, which drops the
    // cached class objects.
    static ServerModule& Instance() noexcept;

    ServerModule(const ServerModule&) = delete;
    ServerModule& operator=(const ServerModule&) = delete;

    HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** object) noexcept;
    // S_OK when nothing keeps the library loaded (the caches are then empty), else S_FALSE.
    HRESULT CanUnloadNow() noexcept;

private:
    static constexpr size_t kClassCount = 2;
    explicit ServerModule(const ClassEntry (&classes)[kClassCount]) noexcept;

    struct Slot
    {
        ClassEntry entry{};
        winkit::ComPtr<ClassFactory> cache;
    };
    Slot m_slots[kClassCount];
    // Readers query a cached class object; filling and emptying a cache take it exclusively.
    winkit::SrwLock m_lock;
};
} // namespace nnshell
