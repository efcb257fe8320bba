#pragma once
// The Windows 11 menu's command object (IExplorerCommand, IObjectWithSite) over one command of
// a command tree: title, state and flags come from the command through a Shell context, a
// submenu hands out one child object per child through QFExplorerEnumCommands, and a failed
// run becomes a message box owned by the site's window, never a failed call. A product class
// derives from it and passes its command, caption and background permission.
#include <windows.h>
#include <shobjidl.h>

#include <memory>
#include <string>

#include "explorer_menu/QFContextMenuCommandBase.h"
#include "winkit/ComObject.h"
#include "winkit/ComPtr.h"

class QFExplorerCommand : public winkit::ComObject<IExplorerCommand, IObjectWithSite>
{
public:
    // backgroundPermission off: calls without an item array (a folder background) are ignored.
    QFExplorerCommand(std::shared_ptr<QFContextMenuCommandBase> command, std::wstring caption, bool backgroundPermission);
    ~QFExplorerCommand() override;

    // IExplorerCommand
    IFACEMETHODIMP GetTitle(IShellItemArray* items, LPWSTR* name) override;
    IFACEMETHODIMP GetIcon(IShellItemArray* items, LPWSTR* icon) override;
    IFACEMETHODIMP GetToolTip(IShellItemArray* items, LPWSTR* tip) override;
    IFACEMETHODIMP GetCanonicalName(GUID* name) override;
    IFACEMETHODIMP GetState(IShellItemArray* items, BOOL okToBeSlow, EXPCMDSTATE* state) override;
    IFACEMETHODIMP Invoke(IShellItemArray* items, IBindCtx* bindContext) override;
    IFACEMETHODIMP GetFlags(EXPCMDFLAGS* flags) override;
    IFACEMETHODIMP EnumSubCommands(IEnumExplorerCommand** commands) override;

    // IObjectWithSite
    IFACEMETHODIMP SetSite(IUnknown* site) override;
    IFACEMETHODIMP GetSite(REFIID iid, void** site) override;

    // The site's window (IOleWindow), else the foreground window.
    HWND OwnerWindowFromSite() const;
    // The file-system path of the folder the site's view shows, or "" (IServiceProvider ->
    // SID_SFolderView -> IFolderView::GetFolder).
    std::wstring ViewFolderFromSite() const;
    bool HasBackgroundPermission() const { return m_backgroundPermission; }
    const std::wstring& GetCaption() const { return m_caption; }

private:
    std::shared_ptr<QFContextMenuCommandBase> m_command;
    winkit::ComPtr<IUnknown> m_site;
    std::wstring m_caption;
    bool m_backgroundPermission;
};
