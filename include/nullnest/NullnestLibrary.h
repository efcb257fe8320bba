#pragma once
// The dialog library as its callers load it for a pass: by its full path in a folder they name
// (never by the search order, so that no other Nullnest.dll is picked up and a new one dropped
// beside them is used at the next pass), its export found by name, freed when the object goes.
#include "nullnest/NullnestApi.h"
#include "winkit/UniqueHandle.h"

#include <windows.h>

#include <string>
#include <vector>

namespace nullnest
{
class LoadedLibrary
{
public:
    // Loads kLibraryName from `folder`, which ends in a backslash.
    explicit LoadedLibrary(const std::wstring& folder) : m_path(folder + kLibraryName), m_module(::LoadLibraryW(m_path.c_str()))
    {
        if (!m_module)
        {
            m_loadError = ::GetLastError();
            return;
        }
        m_run = reinterpret_cast<RunNullnest2Fn>(reinterpret_cast<void*>(::GetProcAddress(m_module.get(), "run_nullnest2")));
    }

    // The full path that was loaded, or tried.
    const std::wstring& Path() const { return m_path; }
    bool Loaded() const { return static_cast<bool>(m_module); }
    // Why the load failed (the system's error code); 0 when it did not.
    DWORD LoadError() const { return m_loadError; }
    // run_nullnest2, or null when the library is not loaded or lacks it.
    RunNullnest2Fn Run() const { return m_run; }
    // One pass of run_nullnest2 over `paths`, which must be there (Run() not null).
    void RunPass(HWND owner, const std::vector<std::wstring>& paths, bool fromBackground) const
    {
        std::vector<const wchar_t*> pointers;
        pointers.reserve(paths.size());
        for (const std::wstring& path : paths)
            pointers.push_back(path.c_str());
        m_run(owner, static_cast<int>(pointers.size()), pointers.data(), fromBackground);
    }

private:
    std::wstring m_path;
    winkit::UniqueHmodule m_module;
    DWORD m_loadError = 0;
    RunNullnest2Fn m_run = nullptr;
};
} // namespace nullnest
