// A stand-in for Nullnest.dll that records how the extension called it, in an environment
// variable of the process (the library is gone again when the test looks).
#include <windows.h>

#include <string>

extern "C" void run_nullnest2(HWND owner, int count, const wchar_t* const* paths, bool fromBackground)
{
    wchar_t head[96];
    wsprintfW(head, L"owner=%p count=%d background=%d", static_cast<void*>(owner), count, fromBackground ? 1 : 0);
    std::wstring record = head;
    for (int i = 0; i < count; ++i)
        record += std::wstring(L"\n") + paths[i];
    ::SetEnvironmentVariableW(L"NN_RECORDED_RUN", record.c_str());
}
