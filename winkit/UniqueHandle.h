#pragma once
// Owners for every kind of handle the product holds. An owner closes its handle exactly once,
// on reset or destruction, and never closes the "no handle" value of its kind.
#include <windows.h>
#include <objbase.h>
#include <utility>

namespace winkit
{
// Traits give the handle type, its "none" value and how it is closed.
template <typename Traits> class UniqueAny
{
    using T = typename Traits::Type;
    static T Invalid() { return Traits::Invalid(); }

public:
    UniqueAny() = default;
    explicit UniqueAny(T value) : m_value(value) {}
    UniqueAny(const UniqueAny&) = delete;
    UniqueAny& operator=(const UniqueAny&) = delete;
    UniqueAny(UniqueAny&& other) noexcept : m_value(other.release()) {}
    UniqueAny& operator=(UniqueAny&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    ~UniqueAny() { reset(); }

    T get() const { return m_value; }
    explicit operator bool() const { return m_value != Invalid(); }
    T release() { return std::exchange(m_value, Invalid()); }
    void reset(T value = Invalid())
    {
        T old = std::exchange(m_value, value);
        if (old != Invalid())
            Traits::Free(old);
    }
    // For out parameters: closes what is held and hands out the slot.
    T* put()
    {
        reset();
        return &m_value;
    }

private:
    T m_value = Invalid();
};

namespace detail
{
inline void CloseHandleFn(HANDLE h)
{
    ::CloseHandle(h);
}
inline void RegCloseKeyFn(HKEY h)
{
    ::RegCloseKey(h);
}
inline void DestroyMenuFn(HMENU h)
{
    ::DestroyMenu(h);
}
template <typename H> inline void DeleteObjectFn(H h)
{
    ::DeleteObject(h);
}
inline void FreeLibraryFn(HMODULE h)
{
    ::FreeLibrary(h);
}
template <typename T> inline void CoTaskMemFreeFn(T* p)
{
    ::CoTaskMemFree(p);
}
inline void ReleaseActCtxFn(HANDLE h)
{
    ::ReleaseActCtx(h);
}
inline void GlobalFreeFn(HGLOBAL h)
{
    ::GlobalFree(h);
}
inline void LocalFreeFn(wchar_t* p)
{
    ::LocalFree(p);
}
template <typename H, void (*Close)(H)> struct NullTraits
{
    using Type = H;
    static H Invalid() { return nullptr; }
    static void Free(H h) { Close(h); }
};
template <void (*Close)(HANDLE)> struct InvalidValueTraits
{
    using Type = HANDLE;
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
    static void Free(HANDLE h) { Close(h); }
};
} // namespace detail

// Kernel objects whose "none" is null (threads, events, processes).
using UniqueHandle = UniqueAny<detail::NullTraits<HANDLE, detail::CloseHandleFn>>;
using UniqueHkey = UniqueAny<detail::NullTraits<HKEY, detail::RegCloseKeyFn>>;
using UniqueHmenu = UniqueAny<detail::NullTraits<HMENU, detail::DestroyMenuFn>>;
using UniqueHfont = UniqueAny<detail::NullTraits<HFONT, detail::DeleteObjectFn<HFONT>>>;
using UniqueHmodule = UniqueAny<detail::NullTraits<HMODULE, detail::FreeLibraryFn>>;
using UniqueActCtx = UniqueAny<detail::InvalidValueTraits<detail::ReleaseActCtxFn>>;
using UniqueHglobal = UniqueAny<detail::NullTraits<HGLOBAL, detail::GlobalFreeFn>>;
// Texts that FormatMessageW allocated (FORMAT_MESSAGE_ALLOCATE_BUFFER).
using UniqueLocalString = UniqueAny<detail::NullTraits<wchar_t*, detail::LocalFreeFn>>;

// Task-memory strings and blocks (shell and COM results).
template <typename T> using UniqueCoTaskMem = UniqueAny<detail::NullTraits<T*, detail::CoTaskMemFreeFn<T>>>;
using UniqueCoTaskMemString = UniqueCoTaskMem<wchar_t>;

// A GlobalLock held for the lifetime of the object.
template <typename T> class GlobalLockGuard
{
public:
    explicit GlobalLockGuard(HGLOBAL h) : m_h(h), m_p(h ? static_cast<T*>(::GlobalLock(h)) : nullptr) {}
    GlobalLockGuard(const GlobalLockGuard&) = delete;
    GlobalLockGuard& operator=(const GlobalLockGuard&) = delete;
    ~GlobalLockGuard()
    {
        if (m_p)
            ::GlobalUnlock(m_h);
    }
    T* get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    HGLOBAL m_h;
    T* m_p;
};

// A STGMEDIUM that is released on destruction.
class UniqueStgMedium
{
public:
    UniqueStgMedium() { ::ZeroMemory(&m_medium, sizeof(m_medium)); }
    UniqueStgMedium(const UniqueStgMedium&) = delete;
    UniqueStgMedium& operator=(const UniqueStgMedium&) = delete;
    ~UniqueStgMedium() { ::ReleaseStgMedium(&m_medium); }
    STGMEDIUM* put()
    {
        ::ReleaseStgMedium(&m_medium);
        ::ZeroMemory(&m_medium, sizeof(m_medium));
        return &m_medium;
    }
    STGMEDIUM& get() { return m_medium; }

private:
    STGMEDIUM m_medium;
};
} // namespace winkit
