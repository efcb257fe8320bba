// The COM object base: its QueryInterface table, reference counts and the module's count.
#include <gtest/gtest.h>

#include <shobjidl.h>

#include "TestMenus.h"
#include "explorer_menu/QFExplorerCommand.h"
#include "explorer_menu/QFExplorerEnumCommands.h"
#include "tests/support/ShellFakes.h"
#include "tests/support/TestCommands.h"
#include "winkit/ComObject.h"

namespace
{
using winkit::ModuleObjectCount;

// Each test builds COM objects through the winkit factories and judges them from outside, by
// HRESULTs, returned pointers and reference counts. The module count is shared state, so the tests
// that check it first read a base value and then expect offsets from it, not absolute numbers.
// Inner scopes matter here: closing a brace releases the ComPtr objects declared inside, and the
// count is checked again after that. The last two tests use a class object whose first reference
// is left out of the count.
TEST(ComObject, AnswersIUnknownAndTheListedInterfacesOnly)
{
    auto menu = winkit::MakeComObject<testmenu::ClassicMenu>(testcmd::MakeLeaf(L"x"));
    struct Case
    {
        const char* name;
        IID iid;
        bool answered;
    };
    const Case cases[] = {
        {"IUnknown", IID_IUnknown, true},
        {"IShellExtInit", IID_IShellExtInit, true},
        {"IContextMenu", IID_IContextMenu, true},
        {"IContextMenu2", IID_IContextMenu2, false},
        {"IContextMenu3", IID_IContextMenu3, false},
        {"IExplorerCommand", IID_IExplorerCommand, false},
        {"IObjectWithSite", IID_IObjectWithSite, false},
    };
    for (const auto& c : cases)
    {
        // The non-null start value proves that a failing QueryInterface writes null itself.
        // Started at null, the check in the else branch would pass even if the output were never
        // touched.
        void* p = reinterpret_cast<void*>(1);
        HRESULT hr = menu->QueryInterface(c.iid, &p);
        EXPECT_EQ(hr, c.answered ? S_OK : E_NOINTERFACE) << c.name;
        if (c.answered)
        {
            ASSERT_NE(p, nullptr);
            // A successful query hands over a reference, so each answered case must give it back
            // or the menu would outlive the test. The cast works for every row because each COM
            // interface begins with the IUnknown methods.
            static_cast<IUnknown*>(p)->Release();
        }
        else
        {
            EXPECT_EQ(p, nullptr) << c.name;
        }
    }
    // One identity: IUnknown from either interface is the same pointer.
    winkit::ComPtr<IUnknown> a, b;
    winkit::ComPtr<IContextMenu> cm;
    ASSERT_EQ(menu->QueryInterface(IID_IContextMenu, cm.put_void()), S_OK);
    ASSERT_EQ(cm->QueryInterface(IID_IUnknown, a.put_void()), S_OK);
    // The cast enters the object through its other interface base, whose address differs from the
    // one used through cm. COM compares identity by the IUnknown pointer, so both routes must
    // still end at the same address.
    ASSERT_EQ(static_cast<IShellExtInit*>(menu.get())->QueryInterface(IID_IUnknown, b.put_void()), S_OK);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(menu->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

TEST(ComObject, ModuleCountFollowsLiveObjects)
{
    const ULONG base = ModuleObjectCount::Get();
    {
        auto command = winkit::MakeComObject<QFExplorerCommand>(
            testcmd::MakeSubmenu(L"S", {testcmd::MakeLeaf(L"a"), testcmd::MakeLeaf(L"b")}), L"c", true);
        // Only the COM wrapper counts. The submenu and its two leaves are command objects behind
        // it and add nothing.
        EXPECT_EQ(ModuleObjectCount::Get(), base + 1);
        winkit::ComPtr<IEnumExplorerCommand> sub;
        ASSERT_EQ(command->EnumSubCommands(sub.put()), S_OK);
        // One command, one enumerator and two wrapped children make four. The children already
        // exist before Next is called, so they are created together with the enumerator.
        EXPECT_EQ(ModuleObjectCount::Get(), base + 4) << "the enumerator and its two children count";
        winkit::ComPtr<IExplorerCommand> child;
        // The fetched-count pointer may be null because just one element is asked for.
        ASSERT_EQ(sub->Next(1, child.put(), nullptr), S_OK);
        sub.reset();
        // Dropping the enumerator frees it and the child that was not handed out, so the count
        // falls by two, from base + 4 to base + 2. The command and the held child remain.
        EXPECT_EQ(ModuleObjectCount::Get(), base + 2) << "a child held by the caller outlives its enumerator";
    }
    EXPECT_EQ(ModuleObjectCount::Get(), base);
}

TEST(ComObject, MakeAndQueryDestroysAnObjectWhoseQueryFails)
{
    const ULONG base = ModuleObjectCount::Get();
    void* p = reinterpret_cast<void*>(1);
    // The extra parentheses keep the commas of the call and its template arguments from being read
    // as separators of macro arguments.
    EXPECT_EQ((winkit::MakeAndQuery<testmenu::ClassicMenu>(IID_IExplorerCommand, &p, testcmd::MakeLeaf(L"x"))), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    // If the creating reference were not released after the failed query, the count would stay at
    // base + 1 and the module could not unload.
    EXPECT_EQ(ModuleObjectCount::Get(), base);

    ASSERT_EQ((winkit::MakeAndQuery<testmenu::ClassicMenu>(IID_IContextMenu, &p, testcmd::MakeLeaf(L"x"))), S_OK);
    EXPECT_EQ(ModuleObjectCount::Get(), base + 1);
    // A result of zero shows that the caller owns the sole reference, so the one used during
    // creation has already been given up.
    EXPECT_EQ(static_cast<IContextMenu*>(p)->Release(), 0u);
    EXPECT_EQ(ModuleObjectCount::Get(), base);
}

// A class object: its one reference held by the module's cache does not count, a client's does.
class CachedFactory : public winkit::ComObjectImpl<winkit::ObjectCounting::BeyondFirstReference, IClassFactory>
{
public:
    IFACEMETHODIMP CreateInstance(IUnknown*, REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOTIMPL;
    }
    IFACEMETHODIMP LockServer(BOOL) override { return S_OK; }
};

TEST(ComObject, CountBeyondTheFirstReference)
{
    const ULONG base = ModuleObjectCount::Get();
    auto cache = winkit::MakeComObject<CachedFactory>();
    EXPECT_EQ(ModuleObjectCount::Get(), base);
    {
        winkit::ComPtr<IClassFactory> client;
        ASSERT_EQ(cache->QueryInterface(IID_IClassFactory, client.put_void()), S_OK);
        // The client's reference is the object's second, and that step from one to two makes the
        // object count.
        EXPECT_EQ(ModuleObjectCount::Get(), base + 1);
        winkit::ComPtr<IClassFactory> second = client;
        // The third reference changes nothing: an object adds at most one to the module count,
        // however many clients hold it.
        EXPECT_EQ(ModuleObjectCount::Get(), base + 1);
    }
    EXPECT_EQ(ModuleObjectCount::Get(), base);
    EXPECT_EQ(fakes::RefCountOf(*cache), 1u);
}

TEST(ComObject, CountsStayConsistentUnderConcurrentAddRefAndRelease)
{
    const ULONG base = ModuleObjectCount::Get();
    // This reference is held throughout, so the threads move the object's count between 1 and 5.
    // They keep crossing the step between one and two, where the module count changes.
    auto cache = winkit::MakeComObject<CachedFactory>();
    auto work = [](void* p) -> DWORD
    {
        // The void pointer was made from a CachedFactory pointer, so it must be cast back to
        // exactly that type.
        auto* factory = static_cast<CachedFactory*>(p);
        for (int i = 0; i < 20000; ++i)
        {
            factory->AddRef();
            factory->Release();
        }
        return 0;
    };
    // The threads borrow a raw pointer without a reference of their own, so they must be waited
    // for before the cache goes out of scope.
    HANDLE threads[4];
    for (auto& t : threads)
        t = ::CreateThread(nullptr, 0, work, cache.get(), 0, nullptr);
    ::WaitForMultipleObjects(4, threads, TRUE, INFINITE);
    for (auto t : threads)
        ::CloseHandle(t);
    EXPECT_EQ(fakes::RefCountOf(*cache), 1u);
    EXPECT_EQ(ModuleObjectCount::Get(), base);
}
} // namespace
