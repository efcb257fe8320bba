// The class objects and the unload rule of the real NNExplorerMenu.dll, reached through its
// exports as COM reaches them.
#include <gtest/gtest.h>
#include <shobjidl.h>
#include <winstring.h>

#include <atomic>
#include <cstdlib>
#include <vector>

#include "shell_extension/ClassIds.h"
#include "tests/support/ServerDll.h"
#include "winkit/ComPtr.h"
#include "winkit/UniqueHandle.h"

using winkit::ComPtr;

namespace
{
class ClassObjects : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dll);
        ASSERT_EQ(m_dll.canUnloadNow(), S_OK);
    }

    ComPtr<IClassFactory> Get(REFCLSID clsid)
    {
        ComPtr<IClassFactory> factory;
        EXPECT_EQ(m_dll.getClassObject(clsid, IID_IClassFactory, factory.put_void()), S_OK);
        return factory;
    }

    e2e::ServerDll m_dll;
};

const CLSID* const kProductClasses[] = {&CLSID_NNContextMenuRoot, &CLSID_NNExplorerCommand};
} // namespace

TEST_F(ClassObjects, SameClassObjectUntilTheLibraryMayUnload)
{
    for (const CLSID* clsid : kProductClasses)
    {
        ComPtr<IClassFactory> first = Get(*clsid);
        ComPtr<IUnknown> second;
        ASSERT_EQ(m_dll.getClassObject(*clsid, IID_IUnknown, second.put_void()), S_OK);
        ComPtr<IUnknown> firstIdentity;
        ASSERT_EQ(first.As(firstIdentity), S_OK);
        EXPECT_EQ(firstIdentity.get(), second.get());
    }
    EXPECT_NE(Get(CLSID_NNContextMenuRoot).get(), static_cast<void*>(Get(CLSID_NNExplorerCommand).get()));
}

TEST_F(ClassObjects, UnknownClassIsNotAvailable)
{
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(m_dll.getClassObject(CLSID_ShellLink, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
}

TEST_F(ClassObjects, ClassObjectAnswersOnlyItsInterfaces)
{
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(m_dll.getClassObject(CLSID_NNContextMenuRoot, IID_IContextMenu, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(m_dll.canUnloadNow(), S_OK);

    ComPtr<IClassFactory> factory = Get(CLSID_NNContextMenuRoot);
    ComPtr<IMarshal> marshal;
    EXPECT_EQ(factory.As(marshal), E_NOINTERFACE);
}

// A class object counts while a client holds it beside the cache; once the library may unload,
// the cache is gone and the next request makes a new class object.
TEST_F(ClassObjects, HeldClassObjectKeepsTheLibraryLoaded)
{
    for (const CLSID* clsid : kProductClasses)
    {
        ComPtr<IClassFactory> held = Get(*clsid);
        EXPECT_EQ(m_dll.canUnloadNow(), S_FALSE);
        EXPECT_EQ(m_dll.canUnloadNow(), S_FALSE);
        const void* old = held.get();
        held.reset();
        EXPECT_EQ(m_dll.canUnloadNow(), S_OK);

        // Occupy the small heap blocks that were just freed, so that a new class object cannot
        // come back at the old address by chance and a surviving cache shows as the old address.
        std::vector<void*> soak;
        for (size_t size = 8; size <= 128; size += 8)
            for (int i = 0; i < 64; ++i)
                soak.push_back(std::malloc(size));
        EXPECT_NE(static_cast<const void*>(Get(*clsid).get()), old);
        for (void* block : soak)
            std::free(block);
        EXPECT_EQ(m_dll.canUnloadNow(), S_OK);
    }
}

TEST_F(ClassObjects, LockServerKeepsTheLibraryLoaded)
{
    ASSERT_EQ(Get(CLSID_NNExplorerCommand)->LockServer(TRUE), S_OK);
    EXPECT_EQ(m_dll.canUnloadNow(), S_FALSE);
    EXPECT_EQ(m_dll.canUnloadNow(), S_FALSE);
    ASSERT_EQ(Get(CLSID_NNExplorerCommand)->LockServer(FALSE), S_OK);
    EXPECT_EQ(m_dll.canUnloadNow(), S_OK);
}

TEST_F(ClassObjects, CreatedObjectsAnswerTheirInterfacesAndCount)
{
    struct Case
    {
        const CLSID* clsid;
        IID answered[2];
        IID refused;
    };
    const Case cases[] = {
        {&CLSID_NNContextMenuRoot, {IID_IShellExtInit, IID_IContextMenu}, IID_IExplorerCommand},
        {&CLSID_NNExplorerCommand, {IID_IExplorerCommand, IID_IObjectWithSite}, IID_IContextMenu},
    };
    for (const Case& c : cases)
    {
        ComPtr<IClassFactory> factory = Get(*c.clsid);
        ComPtr<IUnknown> object;
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, object.put_void()), S_OK);
        for (const IID& iid : c.answered)
        {
            ComPtr<IUnknown> answer;
            EXPECT_EQ(object->QueryInterface(iid, answer.put_void()), S_OK);
        }
        ComPtr<IUnknown> refused;
        EXPECT_EQ(object->QueryInterface(c.refused, refused.put_void()), E_NOINTERFACE);
        factory.reset();
        // The object alone keeps the library.
        EXPECT_EQ(m_dll.canUnloadNow(), S_FALSE);
        object.reset();
        EXPECT_EQ(m_dll.canUnloadNow(), S_OK);

        // An interface the object does not answer: nothing handed out, nothing left alive.
        void* none = reinterpret_cast<void*>(1);
        EXPECT_EQ(Get(*c.clsid)->CreateInstance(nullptr, c.refused, &none), E_NOINTERFACE);
        EXPECT_EQ(none, nullptr);
        EXPECT_EQ(m_dll.canUnloadNow(), S_OK);
    }
}

TEST_F(ClassObjects, AggregationIsRefused)
{
    ComPtr<IClassFactory> factory = Get(CLSID_NNContextMenuRoot);
    ComPtr<IClassFactory> outer = Get(CLSID_NNExplorerCommand);
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(outer.get(), IID_IUnknown, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    factory.reset();
    outer.reset();
    EXPECT_EQ(m_dll.canUnloadNow(), S_OK);
}

// Eight threads ask for the same class at the same moment, many times over: every round they
// all get one and the same class object, and nothing stays counted afterwards.
TEST_F(ClassObjects, RacingThreadsShareOneClassObject)
{
    constexpr int kThreads = 8;
    struct Round
    {
        e2e::ServerDll* dll;
        HANDLE start;
        IUnknown* got[kThreads] = {};
        HRESULT results[kThreads] = {};
    };
    for (int round = 0; round < 100; ++round)
    {
        winkit::UniqueHandle start(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        Round data{&m_dll, start.get()};
        struct Arg
        {
            Round* round;
            int index;
        } args[kThreads];
        winkit::UniqueHandle threads[kThreads];
        for (int i = 0; i < kThreads; ++i)
        {
            args[i] = {&data, i};
            threads[i].reset(::CreateThread(
                nullptr, 0,
                [](void* p) -> DWORD
                {
                    Arg* arg = static_cast<Arg*>(p);
                    ::WaitForSingleObject(arg->round->start, INFINITE);
                    arg->round->results[arg->index] = arg->round->dll->getClassObject(
                        CLSID_NNContextMenuRoot, IID_IUnknown, reinterpret_cast<void**>(&arg->round->got[arg->index]));
                    return 0;
                },
                &args[i], 0, nullptr));
            ASSERT_TRUE(threads[i]);
        }
        ::SetEvent(start.get());
        for (auto& thread : threads)
            ASSERT_EQ(::WaitForSingleObject(thread.get(), 10000), WAIT_OBJECT_0);
        for (int i = 0; i < kThreads; ++i)
        {
            EXPECT_EQ(data.results[i], S_OK);
            EXPECT_EQ(data.got[i], data.got[0]) << "round " << round << ", thread " << i;
        }
        EXPECT_EQ(m_dll.canUnloadNow(), S_FALSE);
        for (IUnknown* got : data.got)
            if (got)
                got->Release();
        ASSERT_EQ(m_dll.canUnloadNow(), S_OK) << "round " << round;
    }
}

TEST_F(ClassObjects, ActivationFactoryHasNoClasses)
{
    using CreateStringFn = HRESULT(WINAPI*)(PCWSTR, UINT32, HSTRING*);
    using DeleteStringFn = HRESULT(WINAPI*)(HSTRING);
    HMODULE combase = ::LoadLibraryW(L"combase.dll");
    auto createString =
        reinterpret_cast<CreateStringFn>(reinterpret_cast<void*>(::GetProcAddress(combase, "WindowsCreateString")));
    auto deleteString =
        reinterpret_cast<DeleteStringFn>(reinterpret_cast<void*>(::GetProcAddress(combase, "WindowsDeleteString")));
    ASSERT_TRUE(createString && deleteString);

    IActivationFactory* factory = reinterpret_cast<IActivationFactory*>(1);
    EXPECT_EQ(m_dll.getActivationFactory(nullptr, &factory), E_INVALIDARG);
    EXPECT_EQ(factory, nullptr);

    HSTRING name = nullptr;
    ASSERT_EQ(createString(L"Quillfen.Nullnest.Command", 25, &name), S_OK);
    factory = reinterpret_cast<IActivationFactory*>(1);
    EXPECT_EQ(m_dll.getActivationFactory(name, &factory), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(factory, nullptr);
    deleteString(name);
}

// DllCanUnloadNow racing clients that take the cached class object: whenever a client held a
// class object from before an S_OK answer until after it, COM would have unloaded the library
// under that client. The answer must never be S_OK then.
TEST_F(ClassObjects, UnloadQuestionNeverDropsAHeldClassObject)
{
    constexpr int kClients = 3;
    struct Client
    {
        std::atomic<bool> holding{false};
        // Changes with every release, so that "held before and after" means one unbroken hold.
        std::atomic<unsigned> releases{0};
    };
    struct Shared
    {
        e2e::ServerDll* dll;
        std::atomic<bool> stop{false};
        Client clients[kClients];
    } shared{&m_dll};
    struct Arg
    {
        Shared* shared;
        int index;
    } args[kClients];
    winkit::UniqueHandle threads[kClients];
    for (int i = 0; i < kClients; ++i)
    {
        args[i] = {&shared, i};
        threads[i].reset(::CreateThread(
            nullptr, 0,
            [](void* p) -> DWORD
            {
                Arg* arg = static_cast<Arg*>(p);
                Client& me = arg->shared->clients[arg->index];
                while (!arg->shared->stop.load())
                {
                    IUnknown* held = nullptr;
                    if (arg->shared->dll->getClassObject(CLSID_NNContextMenuRoot, IID_IUnknown,
                                                         reinterpret_cast<void**>(&held)) != S_OK)
                        continue;
                    me.holding.store(true);
                    // A short hold: each pause is an instruction the compiler keeps, where it would
                    // drop an empty loop.
                    for (int spin = 0; spin < 2000; ++spin)
                        YieldProcessor();
                    me.holding.store(false);
                    me.releases.fetch_add(1);
                    held->Release();
                }
                return 0;
            },
            &args[i], 0, nullptr));
        ASSERT_TRUE(threads[i]);
    }

    int unsafeAnswers = 0;
    int okAnswers = 0;
    for (int round = 0; round < 200000; ++round)
    {
        bool holdingBefore[kClients];
        unsigned releasesBefore[kClients];
        for (int i = 0; i < kClients; ++i)
        {
            releasesBefore[i] = shared.clients[i].releases.load();
            holdingBefore[i] = shared.clients[i].holding.load();
        }
        if (m_dll.canUnloadNow() != S_OK)
            continue;
        ++okAnswers;
        for (int i = 0; i < kClients; ++i)
        {
            if (holdingBefore[i] && shared.clients[i].holding.load() && shared.clients[i].releases.load() == releasesBefore[i])
                ++unsafeAnswers;
        }
    }
    shared.stop.store(true);
    for (auto& thread : threads)
        ASSERT_EQ(::WaitForSingleObject(thread.get(), 10000), WAIT_OBJECT_0);
    EXPECT_EQ(unsafeAnswers, 0) << "of " << okAnswers << " S_OK answers";
    EXPECT_EQ(m_dll.canUnloadNow(), S_OK);
}
