#include "shell_extension/ServerModule.h"

#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "shell_extension/ClassIds.h"
#include "shell_extension/ProductClasses.h"
#include "winkit/ErrorGuards.h"

namespace nnshell
{
namespace
{
// Searched in this order.
constexpr ClassEntry kClasses[] = {
    {&CLSID_NNContextMenuRoot, &CreateContextMenuRoot},
    {&CLSID_NNExplorerCommand, &CreateExplorerCommand},
};

// Created while the library's static objects are initialised at load, so that the first
// export call finds the module ready; Instance() stays safe for any earlier caller.
[[maybe_unused]] ServerModule& g_createdAtLoad = ServerModule::Instance();
} // namespace

ServerModule& ServerModule::Instance() noexcept
{
    static ServerModule module(kClasses);
    return module;
}

ServerModule::ServerModule(const ClassEntry (&classes)[kClassCount]) noexcept
{
    for (size_t i = 0; i < kClassCount; ++i)
        m_slots[i].entry = classes[i];
}

HRESULT ServerModule::GetClassObject(REFCLSID clsid, REFIID iid, void** object) noexcept
{
    RETURN_HR_IF(E_POINTER, !object);
    *object = nullptr;

    Slot* slot = nullptr;
    for (Slot& candidate : m_slots)
    {
        if (::memcmp(candidate.entry.clsid, &clsid, sizeof(CLSID)) == 0)
        {
            slot = &candidate;
            break;
        }
    }
    RETURN_HR_IF_EXPECTED(CLASS_E_CLASSNOTAVAILABLE, !slot);

    {
        std::shared_lock<winkit::SrwLock> lock(m_lock);
        if (slot->cache)
            return slot->cache->QueryInterface(iid, object);
    }

    winkit::ComPtr<ClassFactory> created = winkit::MakeComObject<ClassFactory>(slot->entry.createObject);
    RETURN_IF_NULL_ALLOC(created);
    winkit::ComPtr<IUnknown> answer;
    RETURN_IF_FAILED_EXPECTED(created->QueryInterface(iid, answer.put_void()));

    std::lock_guard<winkit::SrwLock> lock(m_lock);
    if (!slot->cache)
    {
        // The cache keeps the creation reference, the caller the queried one.
        slot->cache = std::move(created);
        *object = answer.detach();
        return S_OK;
    }
    // Another thread filled the cache meanwhile: everyone shares its class object, and ours
    // goes when `created` and `answer` are released (after the lock, being declared before it).
    return slot->cache->QueryInterface(iid, object);
}

HRESULT ServerModule::CanUnloadNow() noexcept
{
    for (Slot& slot : m_slots)
    {
        if (winkit::ModuleObjectCount::Get() != 0)
            return S_FALSE;
        winkit::ComPtr<ClassFactory> dropped;
        {
            std::lock_guard<winkit::SrwLock> lock(m_lock);
            // Asked again under the lock: a client that takes the cached class object does so
            // under the shared lock and is counted before it lets go. Without this second look,
            // a class object handed out between the first look and the drop would lose the
            // cache's reference while the client holds it uncounted, and COM could unload the
            // library under the client.
            if (winkit::ModuleObjectCount::Get() != 0)
                return S_FALSE;
            dropped = std::move(slot.cache);
        }
    }
    return winkit::ModuleObjectCount::Get() == 0 ? S_OK : S_FALSE;
}
} // namespace nnshell
