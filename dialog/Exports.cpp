/*
 * Forwards the three-argument export to the four-argument one, passing false for `fromBackground`.
 */
#include "dialog/NullnestApi.h"

void run_nullnest(HWND owner, int count, const wchar_t* const* paths)
{
    run_nullnest2(owner, count, paths, false);
}

void run_nullnest2(HWND, int, const wchar_t* const*, bool)
{
}
