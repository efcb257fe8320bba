#pragma once
// The COM object base of the shell extension: a hand-written QueryInterface table over the
// listed interfaces, an atomic reference count, and the module's count of live objects that
// DllCanUnloadNow reads before it lets COM unload the library.
//
//   class Thing : public winkit::ComObject<IExplorerCommand, IObjectWithSite> { ... };
//   winkit::ComPtr<Thing> thing = winkit::MakeComObject<Thing>(args...);   // null when out of memory
//
// QueryInterface answers IUnknown (through the first interface) and exactly the listed
// interfaces; nothing else, not even interfaces those derive from.
#include <windows.h>
#include <unknwn.h>

#include <atomic>
#include <new>
#include <utility>

#include "winkit/ComPtr.h"
#include "winkit/ErrorGuards.h"

namespace winkit
{
// The count of everything that keeps this module loaded: live objects, class objects held by a
// client beside the cache, and server locks. Each module (DLL or exe) has its own.
class ModuleObjectCount
{
public:
    static void Increment() noexcept { Counter().fetch_add(1, std::memory_order_relaxed); }
    static void Decrement() noexcept { Counter().fetch_sub(1, std::memory_order_acq_rel); }
    static ULONG Get() noexcept { return Counter().load(std::memory_order_acquire); }

private:
    static std::atomic<ULONG>& Counter() noexcept
    {
        // Constant-initialised: usable from static constructors of other translation units.
        static std::atomic<ULONG> count{0};
        return count;
    }
};

enum class ObjectCounting
{
    // Adds 1 to the module's count while the object lives (the usual case).
    WhileAlive,
    // Adds 1 only while more than one reference is held: a class object whose one reference
    // belongs to the module's cache does not keep the module loaded, a client's does.
    BeyondFirstReference,
    // Never counted.
    None,
};

namespace detail
{
template <typename First, typename... Rest> struct FirstOf
{
    using Type = First;
};
} // namespace detail

template <ObjectCounting Counting, typename... Interfaces> class ComObjectImpl : public Interfaces...
{
    static_assert(sizeof...(Interfaces) > 0, "a COM object implements at least one interface");
    using Primary = typename detail::FirstOf<Interfaces...>::Type;

public:
    ComObjectImpl() noexcept
    {
        if constexpr (Counting == ObjectCounting::WhileAlive)
            ModuleObjectCount::Increment();
    }
    ComObjectImpl(const ComObjectImpl&) = delete;
    ComObjectImpl& operator=(const ComObjectImpl&) = delete;
    virtual ~ComObjectImpl()
    {
        if constexpr (Counting == ObjectCounting::WhileAlive)
            ModuleObjectCount::Decrement();
    }

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (iid == __uuidof(IUnknown))
            *object = static_cast<IUnknown*>(static_cast<Primary*>(this));
        else if (!(TryInterface<Interfaces>(iid, object) || ...))
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override
    {
        ULONG refs = m_refs.fetch_add(1, std::memory_order_relaxed) + 1;
        if constexpr (Counting == ObjectCounting::BeyondFirstReference)
        {
            if (refs == 2)
                ModuleObjectCount::Increment();
        }
        return refs;
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        ULONG refs = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if constexpr (Counting == ObjectCounting::BeyondFirstReference)
        {
            if (refs == 1)
                ModuleObjectCount::Decrement();
        }
        if (refs == 0)
            delete this;
        return refs;
    }

private:
    template <typename I> bool TryInterface(REFIID iid, void** object) noexcept
    {
        if (iid != __uuidof(I))
            return false;
        *object = static_cast<I*>(this);
        return true;
    }

    std::atomic<ULONG> m_refs{1};
};

// The usual base: counted while alive.
template <typename... Interfaces> using ComObject = ComObjectImpl<ObjectCounting::WhileAlive, Interfaces...>;

// Creates an object with its one creation reference owned by the returned pointer; null when the
// allocation or the constructor failed with std::bad_alloc, which every caller reports as out of
// memory (RETURN_IF_NULL_ALLOC, or a std::bad_alloc thrown for the guard to report). Anything
// else the constructor throws goes on to the caller.
template <typename T, typename... Args> ComPtr<T> MakeComObject(Args&&... args)
{
    ComPtr<T> result;
    try
    {
        result.attach(new T(std::forward<Args>(args)...));
    }
    catch (const std::bad_alloc&)
    {
    }
    return result;
}

// Creates an object and queries it for `iid`; the creation reference is dropped afterwards, so
// a failed query destroys the object again and leaves the module's count where it was.
template <typename T, typename... Args> HRESULT MakeAndQuery(REFIID iid, void** object, Args&&... args) noexcept
{
    RETURN_HR_IF(E_POINTER, !object);
    *object = nullptr;
    ComPtr<T> created = MakeComObject<T>(std::forward<Args>(args)...);
    RETURN_IF_NULL_ALLOC(created);
    return created->QueryInterface(iid, object);
}
} // namespace winkit
