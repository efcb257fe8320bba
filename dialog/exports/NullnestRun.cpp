#include "dialog/exports/NullnestRun.h"

#include "dialog/resources/resource.h"
#include "dialog/run/FolderPathList.h"
#include "dialog/results/NullnestDlg.h"
#include "winkit/ActivationContext.h"
#include "winkit/Module.h"

#include <new>

void RunNullnestPass(HWND owner, int count, const wchar_t* const* paths, bool fromBackground)
{
    // Binds the windows of the pass (progress window, dialog, list view, task dialog) to common
    // controls 6 whatever the host declares; without it the pass runs all the same.
    winkit::ActivationContextScope activation(winkit::ResourceModule(), IDR_MANIFEST);
    if (!paths || count <= 0)
        return;
    try
    {
        FolderPathList list;
        for (int i = 0; i < count; ++i)
            if (paths[i])
                list.Append(paths[i]);
        NullnestDlg dialog(owner, list, fromBackground);
        dialog.Run();
    }
    catch (const std::bad_alloc&)
    {
        // Out of memory: the pass simply ends; the objects built so far are gone by unwinding.
    }
    catch (...)
    {
        // Nothing crosses the export, and there is nobody to tell.
    }
}
