#include "explorer_menu/QFExplorerCommand.h"

#include <oleidl.h>
#include <servprov.h>
#include <shlguid.h>

#include <cwchar>
#include <new>

#include "explorer_menu/QFCommandRun.h"
#include "explorer_menu/QFContextMenuCommandSubmenu.h"
#include "explorer_menu/QFExplorerCommandContext.h"
#include "explorer_menu/QFExplorerEnumCommands.h"
#include "winkit/ErrorGuards.h"
#include "winkit/PathForms.h"
#include "winkit/UniqueHandle.h"

QFExplorerCommand::QFExplorerCommand(std::shared_ptr<QFContextMenuCommandBase> command, std::wstring caption,
                                     bool backgroundPermission)
    : m_command(std::move(command)), m_caption(std::move(caption)), m_backgroundPermission(backgroundPermission)
{
}

QFExplorerCommand::~QFExplorerCommand() = default;

IFACEMETHODIMP QFExplorerCommand::GetTitle(IShellItemArray* items, LPWSTR* name)
try
{
    RETURN_HR_IF(E_POINTER, !name);
    *name = nullptr;
    std::wstring title;
    if (m_command)
    {
        QFExplorerCommandContextShell context(*this, items);
        title = m_command->GetMenuTitle(context);
    }
    const size_t bytes = (title.size() + 1) * sizeof(wchar_t);
    auto* copy = static_cast<wchar_t*>(::CoTaskMemAlloc(bytes));
    RETURN_IF_NULL_ALLOC(copy);
    std::wmemcpy(copy, title.c_str(), title.size() + 1);
    *name = copy;
    return S_OK;
}
CATCH_RETURN();

IFACEMETHODIMP QFExplorerCommand::GetIcon(IShellItemArray*, LPWSTR* icon)
{
    if (icon)
        *icon = nullptr;
    return E_NOTIMPL;
}

IFACEMETHODIMP QFExplorerCommand::GetToolTip(IShellItemArray*, LPWSTR* tip)
{
    if (tip)
        *tip = nullptr;
    return E_NOTIMPL;
}

IFACEMETHODIMP QFExplorerCommand::GetCanonicalName(GUID* name)
{
    RETURN_HR_IF(E_POINTER, !name);
    *name = GUID_NULL;
    return S_OK;
}

IFACEMETHODIMP QFExplorerCommand::GetState(IShellItemArray* items, BOOL, EXPCMDSTATE* state)
try
{
    RETURN_HR_IF(E_POINTER, !state);
    *state = ECS_HIDDEN;
    if (!m_command || (!items && !m_backgroundPermission))
        return S_OK;
    QFExplorerCommandContextShell context(*this, items);
    *state = m_command->IsVisible(context) ? ECS_ENABLED : ECS_HIDDEN;
    return S_OK;
}
CATCH_RETURN();

IFACEMETHODIMP QFExplorerCommand::Invoke(IShellItemArray* items, IBindCtx*)
try
{
    // The same test as in GetState, so an item hidden for lack of permission does nothing if it is
    // invoked anyway.
    if (!m_command || (!items && !m_backgroundPermission))
        return S_OK;
    // This object is held for the run: the shell may release it while a modal loop of the
    // command runs, and the context, the command and the caption of a failure box all live in it.
    winkit::ComPtr<QFExplorerCommand> self(this);
    QFExplorerCommandContextShell context(*this, items);
    RunCommandGuarded(*m_command, context, OwnerWindowFromSite(), m_caption);
    return S_OK;
}
CATCH_RETURN();

IFACEMETHODIMP QFExplorerCommand::GetFlags(EXPCMDFLAGS* flags)
try
{
    RETURN_HR_IF(E_POINTER, !flags);
    *flags = dynamic_cast<QFContextMenuCommandSubmenu*>(m_command.get()) ? ECF_HASSUBCOMMANDS : ECF_DEFAULT;
    return S_OK;
}
CATCH_RETURN();

IFACEMETHODIMP QFExplorerCommand::EnumSubCommands(IEnumExplorerCommand** commands)
try
{
    RETURN_HR_IF(E_POINTER, !commands);
    *commands = nullptr;
    auto* submenu = dynamic_cast<QFContextMenuCommandSubmenu*>(m_command.get());
    // Explorer asks every command, a leaf too.
    RETURN_HR_IF_EXPECTED(E_NOTIMPL, !submenu);
    QFExplorerEnumCommands::Table table;
    table.reserve(submenu->GetChildCount());
    for (const auto& child : submenu->GetChildren())
    {
        // A child that cannot be allocated fails the whole call with E_OUTOFMEMORY, reported by
        // the guard as any std::bad_alloc, rather than handing Explorer a partial list.
        winkit::ComPtr<QFExplorerCommand> wrapper = winkit::MakeComObject<QFExplorerCommand>(child, m_caption, false);
        if (!wrapper)
            throw std::bad_alloc();
        table.push_back(winkit::ComPtr<IExplorerCommand>(wrapper.get()));
    }
    winkit::ComPtr<QFExplorerEnumCommands> enumerator = winkit::MakeComObject<QFExplorerEnumCommands>(std::move(table));
    RETURN_IF_NULL_ALLOC(enumerator);
    *commands = enumerator.detach();
    return S_OK;
}
CATCH_RETURN();

IFACEMETHODIMP QFExplorerCommand::SetSite(IUnknown* site)
{
    // Null drops the stored site; from then on the owner is the foreground window and the view
    // folder is empty.
    if (site != m_site.get())
        m_site = winkit::ComPtr<IUnknown>(site);
    return S_OK;
}

IFACEMETHODIMP QFExplorerCommand::GetSite(REFIID iid, void** site)
{
    RETURN_HR_IF(E_POINTER, !site);
    *site = nullptr;
    // No site (yet) is one of the interface's answers.
    RETURN_HR_IF_EXPECTED(E_FAIL, !m_site);
    return m_site->QueryInterface(iid, site);
}

HWND QFExplorerCommand::OwnerWindowFromSite() const
{
    if (m_site)
    {
        winkit::ComPtr<IOleWindow> window;
        HWND hwnd = nullptr;
        // A site without IOleWindow, a failing GetWindow and a null handle all fall through to the
        // foreground window.
        if (SUCCEEDED(m_site.As(window)) && window && SUCCEEDED(window->GetWindow(&hwnd)) && hwnd)
            return hwnd;
    }
    return ::GetForegroundWindow();
}

std::wstring QFExplorerCommand::ViewFolderFromSite() const
{
    // Each step below can fail on its own, and all failures give the same empty string, which the
    // Shell context's GetPaths takes as no folder.
    if (!m_site)
        return std::wstring();
    winkit::ComPtr<IServiceProvider> provider;
    if (FAILED(m_site.As(provider)) || !provider)
        return std::wstring();
    winkit::ComPtr<IFolderView> view;
    if (FAILED(provider->QueryService(SID_SFolderView, IID_IFolderView, view.put_void())) || !view)
        return std::wstring();
    winkit::ComPtr<IShellItem> folder;
    if (FAILED(view->GetFolder(IID_IShellItem, folder.put_void())) || !folder)
        return std::wstring();
    winkit::UniqueCoTaskMemString name;
    // A virtual folder has no file-system path, so it ends here.
    if (FAILED(folder->GetDisplayName(SIGDN_FILESYSPATH, name.put())) || !name)
        return std::wstring();
    return FromExtendedLengthPath(name.get());
}
