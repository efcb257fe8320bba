// The product command's own failure: its folder cannot be found. The menu objects show the text
// of what it throws (their guard is tested with the framework); nothing is loaded.
#include <gtest/gtest.h>

#include <stdexcept>

#include "explorer_menu/QFExplorerCommandContext.h"
#include "shell_extension/ModuleFolder.h"
#include "shell_extension/NNContextMenuCommand.h"

TEST(ProductCommand, UnreadableModuleNameThrowsTheTextTheMenuShows)
{
    const HMODULE saved = nnshell::ModuleInstance();
    nnshell::SetModuleInstance(reinterpret_cast<HMODULE>(static_cast<UINT_PTR>(0x10000)));
    QFExplorerCommandContextDirect context(nullptr, {L"C:\\"}, false);
    NNContextMenuCommand command;
    try
    {
        command.Invoke(context);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "GetModuleFileName failed");
    }
    nnshell::SetModuleInstance(saved);
}

// With nothing chosen the command does nothing at all, not even look for its library.
TEST(ProductCommand, EmptySelectionDoesNothing)
{
    const HMODULE saved = nnshell::ModuleInstance();
    nnshell::SetModuleInstance(reinterpret_cast<HMODULE>(static_cast<UINT_PTR>(0x10000)));
    QFExplorerCommandContextDirect context(nullptr, {}, true);
    NNContextMenuCommand command;
    EXPECT_NO_THROW(command.Invoke(context));
    nnshell::SetModuleInstance(saved);
}
