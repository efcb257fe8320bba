#pragma once
// Activates the activation context of a module's embedded manifest for the length of a scope,
// so that the windows created meanwhile bind to the libraries the manifest names (common
// controls 6 for the dialogs and the task dialog) whatever the host process itself declares.
// Failure to create or to activate it is not an error: the scope then does nothing.
#include "winkit/UniqueHandle.h"

#include <windows.h>

namespace winkit
{
class ActivationContextScope
{
public:
    ActivationContextScope(HMODULE module, WORD manifestId);
    ActivationContextScope(const ActivationContextScope&) = delete;
    ActivationContextScope& operator=(const ActivationContextScope&) = delete;
    ~ActivationContextScope();

private:
    UniqueActCtx m_context;
    ULONG_PTR m_cookie = 0;
    bool m_active = false;
};
} // namespace winkit
