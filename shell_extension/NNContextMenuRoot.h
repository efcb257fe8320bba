#pragma once
// The classic context-menu handler of CLSID_NNContextMenuRoot: one item, "Nullnest".
#include "explorer_menu/QFClassicContextMenu.h"

class NNContextMenuRoot final : public QFClassicContextMenu
{
public:
    NNContextMenuRoot();
};
