/*
 * Drives the two menu objects of a loaded server DLL through their COM interfaces and checks the
 * answers with gtest. One overload of the classic walk gets its object from the class factory and
 * hands it to the other, which initialises it, fills a popup menu and invokes the item. The
 * Explorer command walk does creation, site, queries and invocation in one function. A failed
 * ASSERT only returns from the function it stands in, so the caller carries on after it.
 */
#include "tests/support/MenuWalk.h"

#include <gtest/gtest.h>

#include "shell_extension/ClassIds.h"
#include "tests/support/ShellFakes.h"
#include "winkit/UniqueHandle.h"

namespace e2e
{
void WalkClassicMenu(ServerDll& dll, const ClassicSelection& selection, HWND owner)
{
    winkit::ComPtr<IClassFactory> factory;
    ASSERT_EQ(dll.getClassObject(CLSID_NNContextMenuRoot, IID_IClassFactory, factory.put_void()), S_OK);
    winkit::ComPtr<IShellExtInit> init;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IShellExtInit, init.put_void()), S_OK);
    factory.reset();
    WalkClassicMenu(init.get(), selection, owner);
}

void WalkClassicMenu(IShellExtInit* init, const ClassicSelection& selection, HWND owner)
{
    // The folder wins: when it is set, the paths are ignored.
    if (selection.backgroundFolder.empty())
    {
        winkit::ComPtr<IDataObject> data = fakes::MakeDropData(selection.paths);
        ASSERT_EQ(init->Initialize(nullptr, data.get(), nullptr), S_OK);
    }
    else
    {
        fakes::Pidl folder(selection.backgroundFolder);
        ASSERT_EQ(init->Initialize(folder.get(), nullptr, nullptr), S_OK);
    }

    winkit::ComPtr<IContextMenu> menu;
    ASSERT_EQ(init->QueryInterface(IID_IContextMenu, menu.put_void()), S_OK);
    winkit::UniqueHmenu popup(::CreatePopupMenu());
    ASSERT_TRUE(popup);
    ASSERT_TRUE(::AppendMenuW(popup.get(), MF_STRING, 1, L"Open"));
    // Explorer grants ids 100 to 199 and asks for the item at the top.
    ASSERT_EQ(menu->QueryContextMenu(popup.get(), 0, 100, 199, CMF_NORMAL), MAKE_HRESULT(SEVERITY_SUCCESS, 0, 1));
    // "Open" was put in first, so finding the new item at position 0 proves that it was inserted
    // above and not appended.
    ASSERT_EQ(::GetMenuItemCount(popup.get()), 2);
    wchar_t text[64] = {};
    ::GetMenuStringW(popup.get(), 0, text, ARRAYSIZE(text), MF_BYPOSITION);
    EXPECT_STREQ(text, L"Nullnest");
    EXPECT_EQ(::GetMenuItemID(popup.get(), 0), 100u);

    CMINVOKECOMMANDINFO info = {sizeof(info)};
    info.hwnd = owner;
    // The verb is the offset from the first granted id: 100 - 100 = 0.
    info.lpVerb = MAKEINTRESOURCEA(0);
    info.nShow = SW_SHOWNORMAL;
    EXPECT_EQ(menu->InvokeCommand(&info), S_OK);
}

void WalkExplorerCommand(ServerDll& dll, const std::vector<std::wstring>& items, HWND owner, const std::wstring& viewFolder)
{
    winkit::ComPtr<IClassFactory> factory;
    ASSERT_EQ(dll.getClassObject(CLSID_NNExplorerCommand, IID_IClassFactory, factory.put_void()), S_OK);
    winkit::ComPtr<IExplorerCommand> command;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IExplorerCommand, command.put_void()), S_OK);
    factory.reset();

    winkit::ComPtr<IObjectWithSite> withSite;
    ASSERT_EQ(command.As(withSite), S_OK);
    winkit::ComPtr<IUnknown> site = fakes::MakeSite(owner, viewFolder);
    ASSERT_EQ(withSite->SetSite(site.get()), S_OK);

    winkit::ComPtr<IShellItemArray> array;
    // With no items the array stays null, and null goes to GetTitle, GetState and Invoke.
    if (!items.empty())
    {
        array = fakes::MakeItemArray(items);
        ASSERT_TRUE(array);
    }
    winkit::UniqueCoTaskMemString title;
    ASSERT_EQ(command->GetTitle(array.get(), title.put()), S_OK);
    EXPECT_STREQ(title.get(), L"Nullnest");
    // Starts from a wrong value, as the state below does, so that S_OK without a written result is
    // caught.
    EXPCMDFLAGS flags = ~0u;
    EXPECT_EQ(command->GetFlags(&flags), S_OK);
    EXPECT_EQ(flags, 0u);
    EXPCMDSTATE state = ECS_HIDDEN;
    ASSERT_EQ(command->GetState(array.get(), FALSE, &state), S_OK);
    EXPECT_EQ(state, static_cast<EXPCMDSTATE>(ECS_ENABLED));

    EXPECT_EQ(command->Invoke(array.get(), nullptr), S_OK);
    EXPECT_EQ(withSite->SetSite(nullptr), S_OK);
}

bool IsLoaded(const std::wstring& path)
{
    // GetModuleHandleW adds no reference, so asking does not keep the library loaded.
    return ::GetModuleHandleW(path.c_str()) != nullptr;
}
} // namespace e2e
