#include "winkit/ActivationContext.h"

namespace winkit
{
ActivationContextScope::ActivationContextScope(HMODULE module, WORD manifestId)
{
    ACTCTXW request{};
    request.cbSize = sizeof(request);
    // The manifest is named by module handle and resource id; no file name is needed.
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID | ACTCTX_FLAG_HMODULE_VALID; // 0x88
    request.lpResourceName = MAKEINTRESOURCEW(manifestId);
    request.hModule = module;
    m_context.reset(::CreateActCtxW(&request));
    if (m_context)
        m_active = ::ActivateActCtx(m_context.get(), &m_cookie) != FALSE;
}

ActivationContextScope::~ActivationContextScope()
{
    if (m_active)
        ::DeactivateActCtx(0, m_cookie);
}
} // namespace winkit
