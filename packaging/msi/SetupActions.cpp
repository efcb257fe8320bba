// The installer's custom actions, kept in the package's Binary table and never installed: this
// one, NotifyAssociationsChanged, and the sparse package's two (SparsePackageActions.cpp).
// Windows Installer writes the registry rows itself but never tells the shell about them; without
// this, Explorer keeps its cached handler lists until it restarts.
#include <windows.h>
#include <shlobj.h>

// The MSIHANDLE is not needed: the action reads and writes no property.
extern "C" UINT __stdcall NotifyAssociationsChanged(unsigned long /*install*/)
{
    ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return ERROR_SUCCESS;
}
