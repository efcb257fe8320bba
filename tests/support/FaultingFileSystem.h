#pragma once
// A decorator over the dialog library's file-system seam for the fault sweeps: every call is
// numbered and passed on to the file system below, except the armed one, which fails the way
// asked. Each seam method is one line over Intercept, so a new method of the seam is counted
// and failed like the others.
#include "dialog/engine/FileSystem.h"

#include <cstdint>
#include <set>
#include <string>

namespace sweep
{
enum class Injected
{
    AccessDenied,
    SharingViolation,
    PathNotFound,
    // A listing that opens and then ends with an error after its first entry; for the listing
    // calls only (find-first opens such a listing, find-next ends one).
    ListingCutShort,
};

inline const char* InjectedName(Injected injected)
{
    switch (injected)
    {
    case Injected::AccessDenied:
        return "access denied";
    case Injected::SharingViolation:
        return "sharing violation";
    case Injected::PathNotFound:
        return "path not found";
    case Injected::ListingCutShort:
        return "listing cut short";
    }
    return "?";
}

inline DWORD InjectedError(Injected injected)
{
    switch (injected)
    {
    case Injected::AccessDenied:
        return ERROR_ACCESS_DENIED;
    case Injected::SharingViolation:
        return ERROR_SHARING_VIOLATION;
    case Injected::PathNotFound:
        return ERROR_PATH_NOT_FOUND;
    case Injected::ListingCutShort:
        return ERROR_UNEXP_NET_ERR;
    }
    return ERROR_GEN_FAILURE;
}

class FaultingFileSystem final : public FileSystem
{
public:
    explicit FaultingFileSystem(FileSystem& inner) : m_inner(inner) {}

    // Call number `failAt` (1-based; 0 for none) fails with `injected`; counting starts afresh.
    void Arm(std::uint64_t failAt, Injected injected)
    {
        m_count = 0;
        m_failAt = failAt;
        m_injected = injected;
        m_failedCall.clear();
        m_cutShort.clear();
    }
    std::uint64_t Calls() const { return m_count; }
    // The call that failed ("FindNext", ...), or "" when the armed number was not reached or the
    // failure does not apply to that call.
    const std::string& FailedCall() const { return m_failedCall; }

    HANDLE FindFirst(const wchar_t* pattern, WIN32_FIND_DATAW* data) override
    {
        HANDLE find = Intercept(
            "FindFirst", true, [&] { return m_inner.FindFirst(pattern, data); }, INVALID_HANDLE_VALUE);
        if (m_cutNextOpen && find != INVALID_HANDLE_VALUE)
            m_cutShort.insert(find);
        m_cutNextOpen = false;
        return find;
    }
    bool FindNext(HANDLE find, WIN32_FIND_DATAW* data) override
    {
        if (m_cutShort.erase(find))
        {
            // Counted as the next call of the listing, but its failure belongs to the find-first
            // that was armed.
            ++m_count;
            ::SetLastError(InjectedError(Injected::ListingCutShort));
            return false;
        }
        return Intercept(
            "FindNext", true, [&] { return m_inner.FindNext(find, data); }, false);
    }
    void FindClose(HANDLE find) override
    {
        // Closing cannot report a failure; it is counted, and the handle is always closed.
        ++m_count;
        m_cutShort.erase(find);
        m_inner.FindClose(find);
    }
    DWORD GetAttributes(const wchar_t* path) override
    {
        return Intercept(
            "GetAttributes", false, [&] { return m_inner.GetAttributes(path); }, INVALID_FILE_ATTRIBUTES);
    }
    bool SetAttributes(const wchar_t* path, DWORD attributes) override
    {
        return Intercept(
            "SetAttributes", false, [&] { return m_inner.SetAttributes(path, attributes); }, false);
    }
    bool DeleteFile(const wchar_t* path) override
    {
        return Intercept(
            "DeleteFile", false, [&] { return m_inner.DeleteFile(path); }, false);
    }
    bool RemoveDirectory(const wchar_t* path) override
    {
        return Intercept(
            "RemoveDirectory", false, [&] { return m_inner.RemoveDirectory(path); }, false);
    }
    bool GetIdentity(const wchar_t* path, FileIdentity& identity) override
    {
        return Intercept(
            "GetIdentity", false, [&] { return m_inner.GetIdentity(path, identity); }, false);
    }

private:
    template <typename Call, typename Result> Result Intercept(const char* name, bool listing, Call call, Result failure)
    {
        if (++m_count != m_failAt)
            return call();
        if (m_injected == Injected::ListingCutShort)
        {
            if (!listing)
                return call();
            m_failedCall = name;
            if (std::string(name) == "FindFirst")
            {
                // The listing opens; its next call fails.
                m_cutNextOpen = true;
                return call();
            }
        }
        m_failedCall = name;
        ::SetLastError(InjectedError(m_injected));
        return failure;
    }

    FileSystem& m_inner;
    std::uint64_t m_count = 0;
    std::uint64_t m_failAt = 0;
    Injected m_injected = Injected::AccessDenied;
    std::string m_failedCall;
    bool m_cutNextOpen = false;
    std::set<HANDLE> m_cutShort;
};
} // namespace sweep
