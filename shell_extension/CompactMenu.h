#pragma once
// Whether the Windows 11 compact menu already offers "Nullnest" for folders to this user. Windows
// 11 shows a packaged verb in the compact menu and again under "Show more options", so where it
// does, the classic handler leaves folders and folder backgrounds to it and keeps only drives,
// which a packaged verb cannot cover; one entry in each menu.
#include <windows.h>

#include <string>

namespace nnshell
{
// Where the installer records the sparse package's family (below HKCU or HKLM, by flavour).
inline constexpr wchar_t kCompactMenuKey[] = L"Software\\Quillfen Software\\Nullnest";
inline constexpr wchar_t kCompactMenuFamilyValue[] = L"CompactMenuPackageFamily";

// What the answer rests on; the defaults ask the system. Tests put their own in place, since
// Wine is never Windows 11 and registers no packages.
struct CompactMenuPlatform
{
    // The running Windows' build number (RtlGetVersion: GetVersionEx answers by the manifest).
    DWORD (*windowsBuild)();
    // The family of the sparse package the installer carried (below the product's key of the
    // user, then of the machine); empty when none was installed.
    std::wstring (*packageFamily)();
    // Whether a package of that family is registered for this user.
    bool (*isRegistered)(const std::wstring& family);
    // When the installer recorded the family (the last write of the key that holds it, in the
    // same installation as the package's registration), as a FILETIME count; 0 when none is.
    ULONGLONG (*familyRecordedAt)();
    // When the calling process (Explorer, for the classic handler) started, as a FILETIME count.
    ULONGLONG (*processStartedAt)();
};
CompactMenuPlatform& CompactMenuPlatformInUse();

// Windows 11, our sparse package registered for this user, and the calling process started after
// that: Explorer reads packaged verbs when it starts, so until it restarts after the installation
// its compact menu has no Nullnest and the classic item stays on folders.
bool CompactMenuOffersFolders();

// A drive's root ("C:\", also in the extended-length form): the compact menu has no verb there.
bool IsDriveRoot(const std::wstring& path);
} // namespace nnshell
