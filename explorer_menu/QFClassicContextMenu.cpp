#include "explorer_menu/QFClassicContextMenu.h"

#include <shellapi.h>

#include <cwchar>

#include "explorer_menu/QFCommandRun.h"
#include "explorer_menu/QFContextMenuCommandSubmenu.h"
#include "winkit/ErrorGuards.h"
#include "winkit/Module.h"
#include "winkit/PathForms.h"
#include "winkit/UniqueHandle.h"

QFClassicContextMenu::QFClassicContextMenu(std::wstring caption, bool backgroundPermission)
    : m_backgroundPermission(backgroundPermission), m_caption(std::move(caption))
{
}

IFACEMETHODIMP QFClassicContextMenu::Initialize(PCIDLIST_ABSOLUTE folder, IDataObject* data, HKEY)
try
{
    m_paths.clear();
    m_background = false;
    if (data)
        return ReadDropList(data);
    return ReadBackgroundFolder(folder);
}
CATCH_RETURN();

HRESULT QFClassicContextMenu::ReadDropList(IDataObject* data)
{
    FORMATETC format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    winkit::UniqueStgMedium medium;
    RETURN_IF_FAILED_EXPECTED(data->GetData(&format, medium.put()));
    RETURN_HR_IF_EXPECTED(E_FAIL, medium.get().tymed != TYMED_HGLOBAL);
    winkit::GlobalLockGuard<void> lock(medium.get().hGlobal);
    RETURN_HR_IF(E_FAIL, !lock);
    HDROP drop = static_cast<HDROP>(medium.get().hGlobal);
    std::vector<std::wstring> paths;
    const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i)
    {
        UINT length = ::DragQueryFileW(drop, i, nullptr, 0);
        if (length == 0)
            continue;
        std::wstring name(length + 1, L'\0');
        UINT copied = ::DragQueryFileW(drop, i, name.data(), length + 1);
        name.resize(copied);
        paths.push_back(std::move(name));
    }
    m_paths = std::move(paths);
    return S_OK;
}

HRESULT QFClassicContextMenu::ReadBackgroundFolder(PCIDLIST_ABSOLUTE folder)
{
    RETURN_HR_IF_EXPECTED(E_INVALIDARG, !folder || !m_backgroundPermission);
    // The background folder is read in one go; the shell's extended-length paths fit.
    std::wstring path(winkit::kLongestPathChars, L'\0');
    RETURN_HR_IF_EXPECTED(E_FAIL, !::SHGetPathFromIDListEx(folder, path.data(), winkit::kLongestPathChars, GPFIDL_DEFAULT));
    path.resize(std::wcslen(path.c_str()));
    m_paths.push_back(FromExtendedLengthPath(path));
    m_background = true;
    return S_OK;
}

IFACEMETHODIMP QFClassicContextMenu::QueryContextMenu(HMENU menu, UINT index, UINT firstId, UINT lastId, UINT flags)
try
{
    if ((flags & CMF_DEFAULTONLY) || !m_rootCommand)
        return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0);
    QFExplorerCommandContextDirect context(::GetForegroundWindow(), m_paths, m_background);
    m_offered.clear();
    if (firstId > lastId)
        return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0);

    if (auto submenu = std::dynamic_pointer_cast<QFContextMenuCommandSubmenu>(m_rootCommand))
    {
        winkit::UniqueHmenu popup(::CreatePopupMenu());
        RETURN_IF_NULL_ALLOC(popup);
        // Collected apart and taken over only once the popup is in Explorer's menu: a child
        // whose question throws half-way must not leave ids in the table that no item carries.
        std::vector<std::shared_ptr<QFContextMenuCommandBase>> offered;
        UINT nextId = firstId;
        for (const auto& child : submenu->GetChildren())
        {
            // Compared before use so that an id range ending at UINT_MAX cannot wrap around.
            if (nextId > lastId || nextId < firstId)
                break;
            if (!child || !child->IsVisible(context))
                continue;
            std::wstring title = child->GetMenuTitle(context);
            // An item that could not be appended takes no id, so that offsets and items stay aligned.
            if (!::AppendMenuW(popup.get(), MF_STRING, nextId, title.c_str()))
                continue;
            offered.push_back(child);
            ++nextId;
        }
        if (offered.empty())
            return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0);
        std::wstring caption = submenu->GetTitle(context);
        if (!::InsertMenuW(menu, index, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(popup.get()), caption.c_str()))
            return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0);
        // Explorer's menu owns the popup from here on.
        popup.release();
        m_offered = std::move(offered);
        return MAKE_HRESULT(SEVERITY_SUCCESS, 0, static_cast<USHORT>(nextId - firstId));
    }

    if (!m_rootCommand->IsVisible(context))
        return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0);
    std::wstring title = m_rootCommand->GetMenuTitle(context);
    // Room for the entry first: once the item is in Explorer's menu, nothing may fail.
    m_offered.reserve(1);
    if (!::InsertMenuW(menu, index, MF_BYPOSITION | MF_STRING, firstId, title.c_str()))
        return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0);
    m_offered.push_back(m_rootCommand);
    return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 1);
}
CATCH_RETURN();

IFACEMETHODIMP QFClassicContextMenu::InvokeCommand(CMINVOKECOMMANDINFO* info)
try
{
    RETURN_HR_IF(E_INVALIDARG, !info);
    // Explorer offers its canonical verbs by name to every handler in turn; ours have none.
    const UINT_PTR verb = reinterpret_cast<UINT_PTR>(info->lpVerb);
    RETURN_HR_IF_EXPECTED(E_INVALIDARG, verb >= 0x10000);
    const size_t offset = LOWORD(verb);
    RETURN_HR_IF_EXPECTED(E_INVALIDARG, offset >= m_offered.size());
    HWND owner = info->hwnd ? info->hwnd : ::GetForegroundWindow();
    // This object is held for the run: the shell may release it while a modal loop of the
    // command runs, and the paths and the caption of a failure box live in it. The command is
    // held too, should the run re-enter the menu object and refill the table.
    winkit::ComPtr<QFClassicContextMenu> self(this);
    std::shared_ptr<QFContextMenuCommandBase> command = m_offered[offset];
    QFExplorerCommandContextDirect context(owner, m_paths, m_background);
    RunCommandGuarded(*command, context, owner, m_caption);
    return S_OK;
}
CATCH_RETURN();

IFACEMETHODIMP QFClassicContextMenu::GetCommandString(UINT_PTR commandOffset, UINT type, UINT*, CHAR* buffer, UINT bufferSize)
try
{
    // Explorer asks every handler for verbs and validations as well as help texts.
    RETURN_HR_IF_EXPECTED(E_NOTIMPL, type != GCS_HELPTEXTW);
    RETURN_HR_IF(E_INVALIDARG, !buffer || bufferSize == 0);
    RETURN_HR_IF_EXPECTED(E_NOTIMPL, commandOffset >= m_offered.size());
    QFExplorerCommandContextDirect context(::GetForegroundWindow(), m_paths, m_background);
    std::wstring help = m_offered[commandOffset]->GetHelpText(context);
    RETURN_HR_IF_EXPECTED(E_NOTIMPL, help.empty());
    wchar_t* wide = reinterpret_cast<wchar_t*>(buffer);
    const size_t copy = help.size() < bufferSize ? help.size() : bufferSize - 1;
    help.copy(wide, copy);
    wide[copy] = L'\0';
    return S_OK;
}
CATCH_RETURN();
