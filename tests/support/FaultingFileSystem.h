#pragma once
// A decorator over the dialog library's file-system seam for the fault sweeps: every call is
// numbered and passed on to the file system below, except the armed one, which fails the way
// asked. Each seam method is one line over Intercept, so a new method of the seam is counted
// and failed like the others.
#include "dialog/engine/FileSystem.h"

#include <cstdint>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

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
    // A call that changes the disk answers TRUE with error 0 and does nothing, as Wine's do in a
    // folder the process cannot write to; for the changing calls only (set attributes, delete a
    // file, remove a folder), and for the identity read, which then fills in nothing.
    SucceedsDoingNothing,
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
    case Injected::SucceedsDoingNothing:
        return "succeeds doing nothing";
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
    case Injected::SucceedsDoingNothing:
        return ERROR_SUCCESS;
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
        m_names.clear();
    }
    std::uint64_t Calls() const { return m_count; }
    // The name of every call since Arm ("FindFirst", ...), in order: call k is Names()[k - 1].
    const std::vector<const char*>& Names() const { return m_names; }
    // Whether a call of that name can take the failure at all.
    static bool Takes(const char* name, Injected injected)
    {
        const std::string call = name;
        if (injected == Injected::ListingCutShort)
            return call == "FindFirst" || call == "FindNext";
        if (injected == Injected::SucceedsDoingNothing)
            return call == "SetAttributes" || call == "DeleteFile" || call == "RemoveDirectory" || call == "GetIdentity";
        return call != "FindClose";
    }
    // The call that failed ("FindNext", ...), or "" when the armed number was not reached or the
    // failure does not apply to that call.
    const std::string& FailedCall() const { return m_failedCall; }

    HANDLE FindFirst(const wchar_t* pattern, WIN32_FIND_DATAW* data) override
    {
        HANDLE find = Intercept(
            "FindFirst", [&] { return m_inner.FindFirst(pattern, data); }, INVALID_HANDLE_VALUE);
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
            m_names.push_back("FindNext");
            ::SetLastError(InjectedError(Injected::ListingCutShort));
            return false;
        }
        return Intercept(
            "FindNext", [&] { return m_inner.FindNext(find, data); }, false);
    }
    void FindClose(HANDLE find) override
    {
        // Closing cannot report a failure; it is counted, and the handle is always closed.
        ++m_count;
        m_names.push_back("FindClose");
        m_cutShort.erase(find);
        m_inner.FindClose(find);
    }
    DWORD GetAttributes(const wchar_t* path) override
    {
        return Intercept(
            "GetAttributes", [&] { return m_inner.GetAttributes(path); }, INVALID_FILE_ATTRIBUTES);
    }
    bool SetAttributes(const wchar_t* path, DWORD attributes) override
    {
        return Intercept(
            "SetAttributes", [&] { return m_inner.SetAttributes(path, attributes); }, false);
    }
    bool DeleteFile(const wchar_t* path) override
    {
        return Intercept(
            "DeleteFile", [&] { return m_inner.DeleteFile(path); }, false);
    }
    bool RemoveDirectory(const wchar_t* path) override
    {
        return Intercept(
            "RemoveDirectory", [&] { return m_inner.RemoveDirectory(path); }, false);
    }
    bool GetIdentity(const wchar_t* path, FileIdentity& identity) override
    {
        return Intercept(
            "GetIdentity", [&] { return m_inner.GetIdentity(path, identity); }, false);
    }

private:
    template <typename Call, typename Result> Result Intercept(const char* name, Call call, Result failure)
    {
        m_names.push_back(name);
        if (++m_count != m_failAt || !Takes(name, m_injected))
            return call();
        if (m_injected == Injected::SucceedsDoingNothing)
        {
            if constexpr (std::is_same_v<Result, bool>)
            {
                m_failedCall = name;
                ::SetLastError(ERROR_SUCCESS);
                return true;
            }
            return call(); // not reached: only the calls that answer bool take it
        }
        if (m_injected == Injected::ListingCutShort)
        {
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
    std::vector<const char*> m_names;
};
} // namespace sweep
