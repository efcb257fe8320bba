#pragma once
// The Windows 11 menu's command of CLSID_NNExplorerCommand: "Nullnest", offered on folder
// backgrounds too.
#include "explorer_menu/QFExplorerCommand.h"

class NNExplorerCommand final : public QFExplorerCommand
{
public:
    NNExplorerCommand();
};
