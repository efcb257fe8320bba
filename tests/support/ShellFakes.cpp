#include "ShellFakes.h"

#include <cstring>

namespace fakes
{
STDMETHODIMP DropDataObject::GetData(FORMATETC* format, STGMEDIUM* medium)
{
    ::ZeroMemory(medium, sizeof(*medium));
    if (FAILED(getDataResult))
        return getDataResult;
    if (format->cfFormat != CF_HDROP || !(format->tymed & TYMED_HGLOBAL) || format->lindex != -1 ||
        format->dwAspect != DVASPECT_CONTENT)
        return DV_E_FORMATETC;
    if (deliveredTymed != TYMED_HGLOBAL)
    {
        medium->tymed = deliveredTymed; // e.g. TYMED_NULL: nothing to release
        return S_OK;
    }
    // DROPFILES, then each wide path with its terminator, then one more terminator.
    size_t chars = 1;
    for (const auto& p : m_paths)
        chars += p.size() + 1;
    HGLOBAL block = ::GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    if (!block)
        return E_OUTOFMEMORY;
    auto* drop = static_cast<DROPFILES*>(::GlobalLock(block));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    auto* names = reinterpret_cast<wchar_t*>(reinterpret_cast<BYTE*>(drop) + sizeof(DROPFILES));
    for (const auto& p : m_paths)
    {
        std::memcpy(names, p.c_str(), (p.size() + 1) * sizeof(wchar_t));
        names += p.size() + 1;
    }
    *names = L'\0';
    ::GlobalUnlock(block);
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = block;
    return S_OK;
}

STDMETHODIMP Site::QueryInterface(REFIID iid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if ((iid == IID_IOleWindow && !answerWindow) || (iid == IID_IServiceProvider && !answerService))
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    return Uncounted<IOleWindow, IServiceProvider>::QueryInterface(iid, ppv);
}

STDMETHODIMP Site::QueryService(REFGUID service, REFIID iid, void** ppv)
{
    ++serviceCalls;
    *ppv = nullptr;
    if (service != SID_SFolderView || !m_view)
        return E_NOINTERFACE;
    return m_view->QueryInterface(iid, ppv);
}
} // namespace fakes
