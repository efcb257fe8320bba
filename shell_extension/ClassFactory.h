#pragma once
// The class object of one product class. Its reference held by the module's cache does not
// keep the library loaded; a client's reference beside it does.
#include <windows.h>
#include <unknwn.h>

#include "winkit/ComObject.h"

namespace nnshell
{
// Creates a new product object and queries it for `iid`; the object is destroyed again when
// the query fails. No exception leaves it.
using CreateObjectFn = HRESULT (*)(REFIID iid, void** object) noexcept;

class ClassFactory final : public winkit::ComObjectImpl<winkit::ObjectCounting::BeyondFirstReference, IClassFactory>
{
public:
    explicit ClassFactory(CreateObjectFn create) noexcept : m_create(create) {}

    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
    STDMETHODIMP LockServer(BOOL lock) override;

private:
    CreateObjectFn m_create;
};
} // namespace nnshell
