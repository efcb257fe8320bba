#include "shell_extension/CompactMenu.h"

#include "winkit/PathForms.h"
#include "winkit/WindowsBuild.h"

namespace nnshell
{
namespace
{
std::wstring ReadFamily(HKEY root)
{
    wchar_t text[256] = {};
    DWORD size = sizeof(text) - sizeof(wchar_t);
    if (::RegGetValueW(root, kCompactMenuKey, kCompactMenuFamilyValue, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
        return std::wstring();
    return text;
}

std::wstring InstalledFamily()
{
    std::wstring family = ReadFamily(HKEY_CURRENT_USER);
    // The user's own entry wins over the machine's.
    return family.empty() ? ReadFamily(HKEY_LOCAL_MACHINE) : family;
}

ULONGLONG Count(const FILETIME& time)
{
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The key that gave the family (the user's, else the machine's), last written.
ULONGLONG FamilyRecordedAt()
{
    const HKEY root = ReadFamily(HKEY_CURRENT_USER).empty() ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, kCompactMenuKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return 0;
    FILETIME written = {};
    const LSTATUS status = ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, &written);
    ::RegCloseKey(key);
    return status == ERROR_SUCCESS ? Count(written) : 0;
}

ULONGLONG ProcessStartedAt()
{
    FILETIME created = {}, exited = {}, kernel = {}, user = {};
    return ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user) ? Count(created) : 0;
}

// GetPackagesByPackageFamily (Windows 8 and later, kernel32) counts the packages of a family that
// are registered for the calling user; looked up at run time, as it is missing on some systems.
bool SystemIsRegistered(const std::wstring& family)
{
    using GetPackagesFn = LONG(WINAPI*)(PCWSTR, UINT32*, PWSTR*, UINT32*, WCHAR*);
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    auto getPackages =
        kernel ? reinterpret_cast<GetPackagesFn>(reinterpret_cast<void*>(::GetProcAddress(kernel, "GetPackagesByPackageFamily")))
               : nullptr;
    if (!getPackages)
        return false;
    UINT32 count = 0, length = 0;
    const LONG result = getPackages(family.c_str(), &count, nullptr, &length, nullptr);
    // Without buffers, a family that has packages answers ERROR_INSUFFICIENT_BUFFER and still
    // fills in the count.
    return (result == ERROR_SUCCESS || result == ERROR_INSUFFICIENT_BUFFER) && count > 0;
}
} // namespace

CompactMenuPlatform& CompactMenuPlatformInUse()
{
    static CompactMenuPlatform platform = {winkit::WindowsBuild, InstalledFamily, SystemIsRegistered, FamilyRecordedAt,
                                           ProcessStartedAt};
    return platform;
}

bool CompactMenuOffersFolders()
{
    const CompactMenuPlatform& platform = CompactMenuPlatformInUse();
    if (platform.windowsBuild() < winkit::kFirstCompactMenuBuild)
        return false;
    const std::wstring family = platform.packageFamily();
    return !family.empty() && platform.isRegistered(family) && platform.processStartedAt() > platform.familyRecordedAt();
}

bool IsDriveRoot(const std::wstring& path)
{
    std::wstring plain = FromExtendedLengthPath(path);
    while (plain.size() > 3 && plain.back() == L'\\')
        plain.pop_back();
    const wchar_t letter = static_cast<wchar_t>(plain.empty() ? 0 : (plain[0] | 0x20));
    return (plain.size() == 2 || (plain.size() == 3 && plain[2] == L'\\')) && plain[1] == L':' && letter >= L'a' &&
           letter <= L'z';
}
} // namespace nnshell
