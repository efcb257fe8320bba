#include "shell_extension/ClassFactory.h"

#include "shell_extension/WinRtErrors.h"
#include "winkit/ErrorGuards.h"

namespace nnshell
{
STDMETHODIMP ClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object)
{
    RETURN_HR_IF(E_POINTER, !object);
    *object = nullptr;
    if (outer)
    {
        if (auto originate = SystemWinRtErrorApi().originateError)
            originate(CLASS_E_NOAGGREGATION, nullptr);
        return CLASS_E_NOAGGREGATION;
    }
    return m_create(iid, object);
}

STDMETHODIMP ClassFactory::LockServer(BOOL lock)
{
    // Each lock needs its own unlock, since both move the same count.
    if (lock)
        winkit::ModuleObjectCount::Increment();
    else
        winkit::ModuleObjectCount::Decrement();
    return S_OK;
}
} // namespace nnshell
