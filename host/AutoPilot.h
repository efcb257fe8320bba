#pragma once
// Answers the windows of a pass when nobody can (a virtual display): saves a picture of each
// window the pass shows, then closes it the harmless way, or confirms deletion when asked to.
#include <windows.h>
#include <string>

#include "winkit/UniqueHandle.h"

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
    // Declared in this order so that the thread's handle goes before the event it waits on.
    winkit::UniqueHandle m_stop;
    winkit::UniqueHandle m_thread;
};
