#pragma once
// Resource ids of NNExplorerMenu.dll, shared by its resource script and the code.

// The boxes of the product command when the dialog library cannot be run.
#define IDS_LIBRARY_NOT_LOADED 100
#define IDS_LIBRARY_WITHOUT_RUN 101
