#pragma once
// The calls Explorer makes on the two menu objects of a loaded NNExplorerMenu.dll, checking on
// the way what Explorer would see (one item "Nullnest", state enabled, S_OK everywhere).
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string>
#include <vector>

#include "tests/support/ServerDll.h"
#include "winkit/ComPtr.h"

namespace e2e
{
// What the classic menu is initialised with: a drop list of paths, or a background folder.
struct ClassicSelection
{
    std::vector<std::wstring> paths;
    std::wstring backgroundFolder;
};

// Creates NNContextMenuRoot through DllGetClassObject, initialises it, fills a real popup menu
// and chooses the item (offset 0) with `owner` as the invocation's window.
void WalkClassicMenu(ServerDll& dll, const ClassicSelection& selection, HWND owner);
// The same calls on a menu object created otherwise (through the registry, as Explorer does).
void WalkClassicMenu(IShellExtInit* init, const ClassicSelection& selection, HWND owner);

// Creates NNExplorerCommand, gives it a site (IOleWindow: `owner`; folder view showing
// `viewFolder`), asks title and state, and invokes it on the items (none: a folder background).
void WalkExplorerCommand(ServerDll& dll, const std::vector<std::wstring>& items, HWND owner, const std::wstring& viewFolder);

// Whether a library of that full path is loaded in this process.
bool IsLoaded(const std::wstring& path);
} // namespace e2e
