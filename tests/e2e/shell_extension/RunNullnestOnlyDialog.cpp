// A stand-in for a Nullnest.dll that exports run_nullnest but not run_nullnest2.
#include <windows.h>

extern "C" void run_nullnest(HWND, int, const wchar_t* const*)
{
    ::SetEnvironmentVariableW(L"NN_RECORDED_RUN", L"old entry point called");
}
