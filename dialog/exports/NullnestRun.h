#pragma once
// The entry sequence behind run_nullnest2: the activation context of the library's manifest, the
// copy of the caller's paths, one pass, and the boundary that no exception crosses.
#include <windows.h>

void RunNullnestPass(HWND owner, int count, const wchar_t* const* paths, bool fromBackground);
