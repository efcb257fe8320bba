#pragma once
#include <windows.h>

namespace winkit
{
// Shows the platform's wait cursor for the length of a scope and puts the previous one back.
// The cursor stays as set while the thread handles no input; once messages are pumped again
// (the shell's windows, a report), the window under the mouse sets its own on the next move.
class WaitCursor
{
public:
    WaitCursor() : m_previous(::SetCursor(::LoadCursorW(nullptr, IDC_WAIT))) {}
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
    ~WaitCursor() { ::SetCursor(m_previous); }

private:
    HCURSOR m_previous;
};
} // namespace winkit
