#pragma once
// A slim reader/writer lock in the shape the standard lock holders take: std::lock_guard and
// std::unique_lock hold it exclusively, std::shared_lock shared. It needs no destruction, so it
// can live in an object that is never destroyed (a module's statics).
#include <windows.h>

namespace winkit
{
class SrwLock
{
public:
    SrwLock() = default;
    SrwLock(const SrwLock&) = delete;
    SrwLock& operator=(const SrwLock&) = delete;

    void lock() noexcept { ::AcquireSRWLockExclusive(&m_lock); }
    bool try_lock() noexcept { return ::TryAcquireSRWLockExclusive(&m_lock) != FALSE; }
    void unlock() noexcept { ::ReleaseSRWLockExclusive(&m_lock); }
    void lock_shared() noexcept { ::AcquireSRWLockShared(&m_lock); }
    bool try_lock_shared() noexcept { return ::TryAcquireSRWLockShared(&m_lock) != FALSE; }
    void unlock_shared() noexcept { ::ReleaseSRWLockShared(&m_lock); }

private:
    SRWLOCK m_lock = SRWLOCK_INIT;
};
} // namespace winkit
