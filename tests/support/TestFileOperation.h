#pragma once
// The shell's file operation as tests need it. Wine's own object answers E_NOTIMPL to
// SetOperationFlags, DeleteItem and PerformOperations, so a test puts this one in place under
// CLSID_FileOperation with CoRegisterClassObject on its thread: the library's
// CoCreateInstance(CLSID_FileOperation) then returns it, and the production path runs unchanged.
// What "deleting" an item does is the test's: move it into a recycle folder, fail it (the shell
// showed an error and the user skipped the item), or end with an abort or a cancel.
#include <windows.h>
#include <objbase.h>
#include <shobjidl.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "winkit/ComObject.h"

namespace enginetest
{
struct FileOperationScript
{
    // Called at PerformOperations for every queued item, in order; a failed result leaves the item.
    std::function<HRESULT(const std::wstring& path)> deleteItem;
    // What PerformOperations returns (after the items), and what GetAnyOperationsAborted answers.
    HRESULT performResult = S_OK;
    BOOL aborted = FALSE;
    HRESULT flagsResult = S_OK;
    // Creation fails with this when set (a shell without the object).
    HRESULT createResult = S_OK;

    // What the library did.
    DWORD flags = 0;
    HWND owner = nullptr;
    std::vector<std::wstring> queued;
    int performed = 0;
    int created = 0;
};

// Moves a folder into `recycleFolder`, as the Recycle Bin would take it: with whatever it holds.
inline HRESULT MoveToFolder(const std::wstring& path, const std::wstring& recycleFolder)
{
    static std::atomic<unsigned> counter{0};
    const std::wstring target = recycleFolder + L"\\" + std::to_wstring(counter++);
    return ::MoveFileW(path.c_str(), target.c_str()) ? S_OK : HRESULT_FROM_WIN32(::GetLastError());
}

// Neither object is counted in the module's object count: they belong to the test.
template <typename... I> using UncountedObject = winkit::ComObjectImpl<winkit::ObjectCounting::None, I...>;

class TestFileOperation final : public UncountedObject<IFileOperation>
{
public:
    explicit TestFileOperation(FileOperationScript& script) : m_script(script) {}

    HRESULT STDMETHODCALLTYPE Advise(IFileOperationProgressSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetOperationFlags(DWORD flags) override
    {
        m_script.flags = flags;
        return m_script.flagsResult;
    }
    HRESULT STDMETHODCALLTYPE SetProgressMessage(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetProgressDialog(IOperationsProgressDialog*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetProperties(IPropertyChangeArray*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetOwnerWindow(HWND owner) override
    {
        m_script.owner = owner;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ApplyPropertiesToItem(IShellItem*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ApplyPropertiesToItems(IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RenameItem(IShellItem*, LPCWSTR, IFileOperationProgressSink*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RenameItems(IUnknown*, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE MoveItem(IShellItem*, IShellItem*, LPCWSTR, IFileOperationProgressSink*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE MoveItems(IUnknown*, IShellItem*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyItem(IShellItem*, IShellItem*, LPCWSTR, IFileOperationProgressSink*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CopyItems(IUnknown*, IShellItem*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeleteItem(IShellItem* item, IFileOperationProgressSink* sink) override
    {
        if (!item || sink)
            return E_INVALIDARG;
        wchar_t* path = nullptr;
        const HRESULT hr = item->GetDisplayName(SIGDN_FILESYSPATH, &path);
        if (FAILED(hr))
            return hr;
        m_script.queued.push_back(path);
        ::CoTaskMemFree(path);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DeleteItems(IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE NewItem(IShellItem*, DWORD, LPCWSTR, LPCWSTR, IFileOperationProgressSink*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE PerformOperations() override
    {
        ++m_script.performed;
        if (m_script.deleteItem)
            for (const std::wstring& path : m_script.queued)
                m_script.deleteItem(path);
        return m_script.performResult;
    }
    HRESULT STDMETHODCALLTYPE GetAnyOperationsAborted(BOOL* aborted) override
    {
        if (!aborted)
            return E_POINTER;
        *aborted = m_script.aborted;
        return S_OK;
    }

private:
    FileOperationScript& m_script;
};

// Lives inside the registration's scope, which keeps its creation reference: COM's references
// never end it.
class TestFileOperationFactory final : public UncountedObject<IClassFactory>
{
public:
    explicit TestFileOperationFactory(FileOperationScript& script) : m_script(script) {}
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        ++m_script.created;
        if (FAILED(m_script.createResult))
            return m_script.createResult;
        return winkit::MakeAndQuery<TestFileOperation>(iid, out, m_script);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    FileOperationScript& m_script;
};

// Registers the test object under CLSID_FileOperation on this thread (COM must be initialised).
class ScopedTestFileOperation
{
public:
    explicit ScopedTestFileOperation(FileOperationScript& script) : m_factory(script)
    {
        m_result = ::CoRegisterClassObject(CLSID_FileOperation, &m_factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_cookie);
    }
    ScopedTestFileOperation(const ScopedTestFileOperation&) = delete;
    ScopedTestFileOperation& operator=(const ScopedTestFileOperation&) = delete;
    ~ScopedTestFileOperation()
    {
        if (SUCCEEDED(m_result))
            ::CoRevokeClassObject(m_cookie);
    }
    HRESULT Result() const { return m_result; }

private:
    TestFileOperationFactory m_factory;
    DWORD m_cookie = 0;
    HRESULT m_result;
};

// No shell: for the scope of the object, the file operation's creation fails on this thread as
// where the shell has none, so that every folder goes to the direct removal (COM must be
// initialised). Result() says whether the stand-in is in place.
class ScopedNoShell
{
public:
    ScopedNoShell() : m_registration(m_script) {}
    HRESULT Result() const { return m_registration.Result(); }
    // How often the file operation was asked for.
    int Created() const { return m_script.created; }

private:
    static FileOperationScript WithoutTheObject()
    {
        FileOperationScript script;
        script.createResult = REGDB_E_CLASSNOTREG;
        return script;
    }
    FileOperationScript m_script = WithoutTheObject();
    ScopedTestFileOperation m_registration;
};
} // namespace enginetest
