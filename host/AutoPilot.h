#pragma once
// Answers the windows of a pass when nobody can (a virtual display): saves a picture of each
// window the pass shows, then closes it the harmless way, or confirms deletion when asked to.
#include <windows.h>
#include <string>

class AutoPilot
{
public:
    AutoPilot(std::wstring screenshotFolder, bool confirmDelete);
    AutoPilot(const AutoPilot&) = delete;
    AutoPilot& operator=(const AutoPilot&) = delete;
    ~AutoPilot();

private:
    static DWORD WINAPI ThreadProc(void* self);
    void Watch();
    void Answer(HWND window);

    std::wstring m_folder;
    bool m_confirmDelete;
    DWORD m_mainThread;
    int m_shots = 0;
    HANDLE m_stop = nullptr;
    HANDLE m_thread = nullptr;
};
