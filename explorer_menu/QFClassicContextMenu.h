#pragma once
// The classic context-menu handler (IShellExtInit, IContextMenu) over a command tree: Initialize
// records the selection as paths, QueryContextMenu adds the root command as one item, or a
// submenu root as one popup of its offered children, InvokeCommand runs the chosen command
// (a failure becomes a message box, never a failed call) and GetCommandString gives help text.
// A product class derives from it and sets m_rootCommand in its constructor.
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <memory>
#include <string>
#include <vector>

#include "explorer_menu/QFContextMenuCommandBase.h"
#include "winkit/ComObject.h"

class QFClassicContextMenu : public winkit::ComObject<IShellExtInit, IContextMenu>
{
public:
    // backgroundPermission off: Initialize refuses a folder background with E_INVALIDARG.
    explicit QFClassicContextMenu(std::wstring caption, bool backgroundPermission = true);

    // IShellExtInit
    IFACEMETHODIMP Initialize(PCIDLIST_ABSOLUTE folder, IDataObject* data, HKEY programKey) override;

    // IContextMenu
    IFACEMETHODIMP QueryContextMenu(HMENU menu, UINT index, UINT firstId, UINT lastId, UINT flags) override;
    IFACEMETHODIMP InvokeCommand(CMINVOKECOMMANDINFO* info) override;
    IFACEMETHODIMP GetCommandString(UINT_PTR commandOffset, UINT type, UINT* reserved, CHAR* buffer, UINT bufferSize) override;

protected:
    std::shared_ptr<QFContextMenuCommandBase> m_rootCommand;
    // What Initialize recorded: the selection's paths, and whether they are a folder background.
    std::vector<std::wstring> m_paths;
    bool m_background = false;

private:
    HRESULT ReadDropList(IDataObject* data);
    HRESULT ReadBackgroundFolder(PCIDLIST_ABSOLUTE folder);

    bool m_backgroundPermission;
    // Position = command offset (menu id minus the first id granted).
    std::vector<std::shared_ptr<QFContextMenuCommandBase>> m_offered;
    std::wstring m_caption;
};
