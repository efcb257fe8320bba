/*
 * Wraps the same command for the Windows 11 menu with the default false, so IsVisible answers true
 * without looking at paths.
 */
#include "shell_extension/NNExplorerCommand.h"

#include "nullnest/NullnestApi.h"
#include "shell_extension/NNContextMenuCommand.h"
#include "shell_extension/ProductClasses.h"

NNExplorerCommand::NNExplorerCommand() : QFExplorerCommand(std::make_shared<NNContextMenuCommand>(), nullnest::kCaption, true) {}

HRESULT nnshell::CreateExplorerCommand(REFIID iid, void** object) noexcept
{
    return winkit::MakeAndQuery<NNExplorerCommand>(iid, object);
}
