/*
 * Builds the classic handler around one command, passing true so that it hides where the compact
 * menu already offers folders.
 */
#include "shell_extension/NNContextMenuRoot.h"

#include "nullnest/NullnestApi.h"
#include "shell_extension/NNContextMenuCommand.h"
#include "shell_extension/ProductClasses.h"

NNContextMenuRoot::NNContextMenuRoot() : QFClassicContextMenu(nullnest::kCaption)
{
    m_rootCommand = std::make_shared<NNContextMenuCommand>(true);
}

HRESULT nnshell::CreateContextMenuRoot(REFIID iid, void** object) noexcept
{
    return winkit::MakeAndQuery<NNContextMenuRoot>(iid, object);
}
