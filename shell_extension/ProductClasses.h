#pragma once
// The creation routines of the class table: each makes a new product object, queries it for
// `iid` and drops the creation reference, so a failed query leaves the module's count as it was.
#include <windows.h>

namespace nnshell
{
HRESULT CreateContextMenuRoot(REFIID iid, void** object) noexcept;
HRESULT CreateExplorerCommand(REFIID iid, void** object) noexcept;
} // namespace nnshell
