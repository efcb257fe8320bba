/*
 * Holds one COM reference in a raw pointer. Construction from a raw pointer adds a reference,
 * while attach and put fill the slot with one the holder then owns.
 */
#pragma once
// A reference-counted interface pointer: AddRef on copy, Release on reset and destruction.
#include <unknwn.h>
#include <utility>

namespace winkit
{
template <typename T> class ComPtr
{
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    ComPtr(T* p) : m_p(p)
    {
        if (m_p)
            m_p->AddRef();
    }
    ComPtr(const ComPtr& o) : ComPtr(o.m_p) {}
    ComPtr(ComPtr&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    // The by-value parameter takes the old pointer in the swap and releases it on return, so
    // self-assignment leaves the count unchanged.
    ComPtr& operator=(ComPtr o) noexcept
    {
        std::swap(m_p, o.m_p);
        return *this;
    }
    ~ComPtr() { reset(); }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    void reset()
    {
        // Cleared before Release, so re-entry during that call finds null and cannot release
        // twice.
        if (T* old = std::exchange(m_p, nullptr))
            old->Release();
    }
    // Takes over a reference the caller already owns.
    void attach(T* p)
    {
        reset();
        m_p = p;
    }
    T* detach() { return std::exchange(m_p, nullptr); }
    T** put()
    {
        reset();
        return &m_p;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }

    template <typename U> HRESULT As(ComPtr<U>& out) const
    {
        // When this pointer is null, `out` keeps its old reference; otherwise put_void drops it
        // before the query.
        return m_p ? m_p->QueryInterface(__uuidof(U), out.put_void()) : E_POINTER;
    }
    HRESULT CopyTo(T** out) const
    {
        if (!out)
            return E_POINTER;
        *out = m_p;
        // An empty pointer still succeeds, giving the caller null.
        if (m_p)
            m_p->AddRef();
        return S_OK;
    }

private:
    T* m_p = nullptr;
};
} // namespace winkit
