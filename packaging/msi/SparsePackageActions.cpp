// The installer's registration of the Windows 11 menu's sparse package (NullnestMenu.msix, which
// the MSI installs beside the DLLs): the package manager's add-package call with the install
// folder as the external location for a per-user install; staged and provisioned for all users
// for a per-machine one; removed again on uninstall. Both are deferred actions that read
// "scope|install folder|package family|version" from CustomActionData. Whatever happens they
// answer success: the classic menu works without the package, and a failure is written to the
// install log instead.
//
// The Windows Runtime interfaces are declared here by their slots (mingw-w64 has no header for
// Windows.Management.Deployment); only the methods called are named, the others hold their place.
#include <windows.h>
#include <inspectable.h>
#include <msiquery.h>

#include <cwchar>
#include <string>

#include "winkit/ComPtr.h"
#include "winkit/WindowsBuild.h"

namespace
{
// An add, stage or provision that has not finished in this time is given up (and logged).
constexpr DWORD kDeploymentWaitMs = 5 * 60 * 1000;
// RemovalOptions.RemoveForAllUsers.
constexpr UINT32 kRemoveForAllUsers = 0x80000;

// A call through these interfaces finds its method by position, so each placeholder must stay
// where it is. The number only keeps the names within one interface distinct; repeating a name
// would be an error instead of a new slot.
#define NN_UNUSED_SLOT(n) virtual HRESULT STDMETHODCALLTYPE Unused##n() = 0

// IAsyncOperationWithProgress<DeploymentResult, DeploymentProgress>
struct IDeploymentOperation : IInspectable
{
    NN_UNUSED_SLOT(0); // put_Progress
    NN_UNUSED_SLOT(1); // get_Progress
    NN_UNUSED_SLOT(2); // put_Completed
    NN_UNUSED_SLOT(3); // get_Completed
    // Six methods come from IInspectable and its base IUnknown, then four placeholders, so this is
    // slot 10 counting from 0.
    virtual HRESULT STDMETHODCALLTYPE GetResults(IInspectable** result) = 0;
};
// IAsyncInfo {00000036-0000-0000-C000-000000000046}
struct IAsyncInfoSlots : IInspectable
{
    NN_UNUSED_SLOT(0); // get_Id
    // Finish relies on two of the values: 0 while the operation runs and 1 when it has completed.
    // Other values count as failure.
    virtual HRESULT STDMETHODCALLTYPE get_Status(int* status) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ErrorCode(HRESULT* error) = 0;
};
// The structs declared here carry no identifier of their own, so each QueryInterface call is given
// the matching constant by hand. Interface and constant must be changed together.
constexpr IID kIAsyncInfo = {0x00000036, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// Windows.Management.Deployment.IDeploymentResult
struct IDeploymentResult : IInspectable
{
    // The caller owns the string it receives and has to delete it.
    virtual HRESULT STDMETHODCALLTYPE get_ErrorText(HSTRING* text) = 0;
    NN_UNUSED_SLOT(0); // get_ActivityId
    virtual HRESULT STDMETHODCALLTYPE get_ExtendedErrorCode(HRESULT* error) = 0;
};
constexpr IID kIDeploymentResult = {0x2563b9ae, 0xb77d, 0x4c1f, {0x8a, 0x7b, 0x20, 0xe6, 0xad, 0x51, 0x5e, 0xf3}};
// Windows.Foundation.IUriRuntimeClassFactory
struct IUriFactory : IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE CreateUri(HSTRING text, IInspectable** uri) = 0;
};
constexpr IID kIUriFactory = {0x44a9796f, 0x723e, 0x4fdf, {0xa2, 0x18, 0x03, 0x3e, 0x75, 0xb0, 0xc0, 0x84}};
// The later calls live on separate numbered interfaces of the same manager object. Deployment::As
// asks for each one, because an older system may lack it.
struct IPackageManager : IInspectable
{
    NN_UNUSED_SLOT(0); // AddPackageAsync
    NN_UNUSED_SLOT(1); // UpdatePackageAsync
    virtual HRESULT STDMETHODCALLTYPE RemovePackageAsync(HSTRING fullName, IDeploymentOperation** operation) = 0;
};
constexpr IID kIPackageManager = {0x9a7d4b65, 0x5e8f, 0x4fc7, {0xa2, 0xe5, 0x7f, 0x69, 0x25, 0xcb, 0x8b, 0x53}};
struct IPackageManager2 : IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE RemovePackageWithOptionsAsync(HSTRING fullName, UINT32 options,
                                                                    IDeploymentOperation** operation) = 0;
};
constexpr IID kIPackageManager2 = {0xf7aad08d, 0x0840, 0x46f2, {0xb5, 0xd8, 0xca, 0xd4, 0x76, 0x93, 0xa0, 0x95}};
struct IPackageManager6 : IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE ProvisionPackageForAllUsersAsync(HSTRING family, IDeploymentOperation** operation) = 0;
};
constexpr IID kIPackageManager6 = {0x0847e909, 0x53cd, 0x4e4f, {0x83, 0x2e, 0x57, 0xd1, 0x80, 0xf6, 0xe4, 0x47}};
struct IPackageManager8 : IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE DeprovisionPackageForAllUsersAsync(HSTRING family, IDeploymentOperation** operation) = 0;
};
constexpr IID kIPackageManager8 = {0xb8575330, 0x1298, 0x4ee2, {0x80, 0xee, 0x7f, 0x65, 0x9c, 0x5d, 0x27, 0x82}};
struct IPackageManager9 : IInspectable
{
    NN_UNUSED_SLOT(0); // FindProvisionedPackages
    virtual HRESULT STDMETHODCALLTYPE AddPackageByUriAsync(IInspectable* uri, IInspectable* options,
                                                           IDeploymentOperation** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE StagePackageByUriAsync(IInspectable* uri, IInspectable* options,
                                                             IDeploymentOperation** operation) = 0;
};
constexpr IID kIPackageManager9 = {0x1aa79035, 0xcc71, 0x4b2e, {0x80, 0xa6, 0xc7, 0x04, 0x1d, 0x85, 0x79, 0xa7}};
// IAddPackageOptions and IStagePackageOptions put the external location in the same slot.
struct IPackageOptions : IInspectable
{
    NN_UNUSED_SLOT(0); // get_DependencyPackageUris
    NN_UNUSED_SLOT(1); // get_TargetVolume
    NN_UNUSED_SLOT(2); // put_TargetVolume
    NN_UNUSED_SLOT(3); // get_OptionalPackageFamilyNames
    NN_UNUSED_SLOT(4); // get_OptionalPackageUris
    NN_UNUSED_SLOT(5); // get_RelatedPackageUris
    NN_UNUSED_SLOT(6); // get_ExternalLocationUri
    // Options calls this through one type for both kinds of options object. That works only while
    // the seven slots before it agree in both interfaces.
    virtual HRESULT STDMETHODCALLTYPE put_ExternalLocationUri(IInspectable* uri) = 0;
};
constexpr IID kIAddPackageOptions = {0x05cee018, 0xf68f, 0x422b, {0x95, 0xa4, 0x66, 0x67, 0x9e, 0xc7, 0x7f, 0xc0}};
constexpr IID kIStagePackageOptions = {0x0b110c9c, 0xb95d, 0x4c56, {0xbd, 0x36, 0x6d, 0x65, 0x68, 0x00, 0xd0, 0x6b}};
#undef NN_UNUSED_SLOT

// The installer's log: one line per call, as the install's own INFO messages.
class InstallLog
{
public:
    // Borrows the installer's handle for the length of the action and does not close it.
    explicit InstallLog(MSIHANDLE install) : m_install(install) {}
    void Write(const std::wstring& text) const
    {
        // The text goes in a field of its own: a template would read brackets in it as properties.
        PMSIHANDLE record = ::MsiCreateRecord(1);
        ::MsiRecordSetStringW(record, 0, L"Nullnest: [1]");
        ::MsiRecordSetStringW(record, 1, text.c_str());
        ::MsiProcessMessage(m_install, INSTALLMESSAGE_INFO, record);
    }

private:
    MSIHANDLE m_install;
};

// The cast to unsigned prints a negative HRESULT as its bit pattern: E_FAIL gives 0x80004005. Ten
// characters and the terminator fit the buffer.
std::wstring Hex(HRESULT value)
{
    wchar_t text[16];
    std::swprintf(text, 16, L"0x%08X", static_cast<unsigned>(value));
    return text;
}

// The Windows Runtime's entry points, looked up in combase.dll when Windows 11 is there: the
// library then loads on every Windows Installer (and under Wine) whatever combase exports.
struct WinRt
{
    // The pointers are null until Load fills them, and may be called only after it has returned
    // true. `initialize` takes the apartment type as a plain int.
    HRESULT(WINAPI* initialize)(int) = nullptr;
    void(WINAPI* uninitialize)() = nullptr;
    HRESULT(WINAPI* activateInstance)(HSTRING, IInspectable**) = nullptr;
    HRESULT(WINAPI* getActivationFactory)(HSTRING, REFIID, void**) = nullptr;
    HRESULT(WINAPI* createString)(const wchar_t*, UINT32, HSTRING*) = nullptr;
    HRESULT(WINAPI* deleteString)(HSTRING) = nullptr;
    const wchar_t*(WINAPI* rawBuffer)(HSTRING, UINT32*) = nullptr;

    // Succeeds only when all seven functions are found, so later code need not test them one by
    // one. The module is not freed here, which keeps the pointers valid after the return.
    bool Load()
    {
        // The search is limited to the system folder, so a combase.dll beside the installer is not
        // picked up.
        HMODULE combase = ::LoadLibraryExW(L"combase.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!combase)
            return false;
        Lookup(combase, "RoInitialize", initialize);
        Lookup(combase, "RoUninitialize", uninitialize);
        Lookup(combase, "RoActivateInstance", activateInstance);
        Lookup(combase, "RoGetActivationFactory", getActivationFactory);
        Lookup(combase, "WindowsCreateString", createString);
        Lookup(combase, "WindowsDeleteString", deleteString);
        Lookup(combase, "WindowsGetStringRawBuffer", rawBuffer);
        return initialize && uninitialize && activateInstance && getActivationFactory && createString && deleteString &&
               rawBuffer;
    }
    // The member passed in supplies the function type for the cast. A missing export leaves it
    // null, which Load then detects.
    template <typename Fn> static void Lookup(HMODULE module, const char* name, Fn& fn)
    {
        fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
    }
};

// An HSTRING of our own, deleted with its owner.
class String
{
public:
    // A failed creation leaves a null handle, which the Windows Runtime reads as an empty string.
    // No error is reported here; it shows in the call that uses the string.
    String(const WinRt& rt, const std::wstring& text) : m_rt(rt)
    {
        if (FAILED(rt.createString(text.c_str(), static_cast<UINT32>(text.size()), &m_value)))
            m_value = nullptr;
    }
    ~String()
    {
        if (m_value)
            m_rt.deleteString(m_value);
    }
    // A copy would hold the same handle, and both destructors would delete it.
    String(const String&) = delete;
    String& operator=(const String&) = delete;
    HSTRING get() const { return m_value; }

private:
    // Needed again in the destructor, so the WinRt object must outlive every String made with it.
    const WinRt& m_rt;
    HSTRING m_value = nullptr;
};

// A path as a file URI: forward slashes, and every byte of its UTF-8 form outside the
// unreserved characters percent-encoded (spaces and accented letters in user names).
std::wstring FileUri(const std::wstring& path)
{
    // The length -1 makes the count include the terminating null, so the buffer has room for it
    // and the loop below can stop there.
    std::string utf8(static_cast<size_t>(::WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, nullptr, 0, nullptr, nullptr)),
                     '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, utf8.data(), static_cast<int>(utf8.size()), nullptr, nullptr);
    std::wstring uri = L"file:///";
    for (const char byte : utf8)
    {
        // char may be signed; without this cast the byte C3 would be negative and print as
        // FFFFFFC3.
        const auto c = static_cast<unsigned char>(byte);
        if (!c)
            break;
        if (c == '\\')
            uri += L'/';
        else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                 c == '~' || c == '/' || c == ':')
            uri += static_cast<wchar_t>(c);
        else
        {
            // Room for the percent sign, two digits and the terminator. An é is two bytes in UTF-8
            // and so becomes %C3%A9.
            wchar_t escaped[4];
            std::swprintf(escaped, 4, L"%%%02X", c);
            uri += escaped;
        }
    }
    return uri;
}

// One package manager and the steps around its calls. Open must have returned true before As is
// used. Failures are logged here, so callers only test the result and stop. The WinRt and
// InstallLog objects are held by reference and must outlive it.
class Deployment
{
public:
    Deployment(const WinRt& rt, const InstallLog& log) : m_rt(rt), m_log(log) {}

    bool Open()
    {
        String name(m_rt, L"Windows.Management.Deployment.PackageManager");
        winkit::ComPtr<IInspectable> manager;
        HRESULT hr = m_rt.activateInstance(name.get(), manager.put());
        if (FAILED(hr))
            return Failed(L"the package manager could not be created", hr);
        m_manager = manager;
        return true;
    }

    // Null when either the factory or the URI itself fails. The factory is needed because a Uri is
    // created from text, which plain activation cannot pass.
    winkit::ComPtr<IInspectable> Uri(const std::wstring& path)
    {
        winkit::ComPtr<IUriFactory> factory;
        winkit::ComPtr<IInspectable> uri;
        String className(m_rt, L"Windows.Foundation.Uri");
        String text(m_rt, FileUri(path));
        HRESULT hr = m_rt.getActivationFactory(className.get(), kIUriFactory, factory.put_void());
        if (SUCCEEDED(hr))
            hr = factory->CreateUri(text.get(), uri.put());
        if (FAILED(hr))
            Failed(L"no URI for " + path, hr);
        return uri;
    }

    // The options object of the given class with the external location set.
    winkit::ComPtr<IInspectable> Options(const wchar_t* className, const IID& iid, IInspectable* location)
    {
        // The class name and the identifier must belong together: the add options with
        // kIAddPackageOptions, the stage options with kIStagePackageOptions. A wrong pair fails at
        // the query.
        String name(m_rt, className);
        winkit::ComPtr<IInspectable> object;
        winkit::ComPtr<IPackageOptions> options;
        HRESULT hr = m_rt.activateInstance(name.get(), object.put());
        if (SUCCEEDED(hr))
            hr = object->QueryInterface(iid, options.put_void());
        if (SUCCEEDED(hr))
            hr = options->put_ExternalLocationUri(location);
        if (FAILED(hr))
        {
            Failed(std::wstring(className) + L" could not be set up", hr);
            return nullptr;
        }
        // Returns the pointer from the query, not `object`: the add and stage calls expect the
        // options interface itself, although their parameter is declared as IInspectable.
        return winkit::ComPtr<IInspectable>(options.get());
    }

    // Null when the system does not have the interface. `Manager` and `iid` must name the same
    // interface, as nothing here compares them.
    template <typename Manager> winkit::ComPtr<Manager> As(const IID& iid)
    {
        winkit::ComPtr<Manager> manager;
        if (FAILED(m_manager->QueryInterface(iid, manager.put_void())))
            m_log.Write(L"this Windows' package manager lacks a call the package needs");
        return manager;
    }

    // Waits for the operation and says how it ended; true when it succeeded.
    bool Finish(const std::wstring& what, HRESULT started, IDeploymentOperation* operation)
    {
        // A call that reports success without giving an operation is treated as failed too, and
        // logged with E_POINTER.
        if (FAILED(started) || !operation)
            return Failed(what + L" did not start", FAILED(started) ? started : E_POINTER);
        winkit::ComPtr<IAsyncInfoSlots> info;
        if (FAILED(operation->QueryInterface(kIAsyncInfo, info.put_void())))
            return Failed(what + L": no progress to wait for", E_NOINTERFACE);
        int status = 0; // Started
        // Polls every 100 ms, which needs no completion handler. The limit counts the sleeps, not
        // the clock: 300000 / 100 allows 3000 of them. Running out of time ends the waiting; the
        // operation itself is not cancelled.
        for (DWORD waited = 0; SUCCEEDED(info->get_Status(&status)) && status == 0 && waited < kDeploymentWaitMs; waited += 100)
            ::Sleep(100);
        if (status == 1) // Completed
        {
            m_log.Write(what + L": done");
            return true;
        }
        // Stays in the log line when the operation gives no error code of its own.
        HRESULT error = E_FAIL;
        info->get_ErrorCode(&error);
        std::wstring text;
        winkit::ComPtr<IInspectable> result;
        winkit::ComPtr<IDeploymentResult> deployment;
        // The result's text is an extra. If any step to it fails, `text` stays empty and the line
        // carries just the code.
        if (SUCCEEDED(operation->GetResults(result.put())) && result &&
            SUCCEEDED(result->QueryInterface(kIDeploymentResult, deployment.put_void())))
        {
            HSTRING message = nullptr;
            if (SUCCEEDED(deployment->get_ErrorText(&message)) && message)
            {
                // The raw buffer belongs to the HSTRING, so it is copied into `text` before the
                // string is deleted.
                text = m_rt.rawBuffer(message, nullptr);
                m_rt.deleteString(message);
            }
        }
        // With a text the line reads "staging the sparse package failed: <text> (0x80004005)";
        // without one the colon and the text are left out.
        return Failed(what + (status == 0 ? L" did not finish in time" : L" failed") + (text.empty() ? L"" : L": " + text),
                      error);
    }

    // Public because Register and Unregister build their own Strings with it.
    const WinRt& m_rt;

private:
    // Returns false so that a caller can log and leave in one statement.
    bool Failed(const std::wstring& what, HRESULT hr) const
    {
        m_log.Write(what + L" (" + Hex(hr) + L")");
        return false;
    }

    const InstallLog& m_log;
    winkit::ComPtr<IInspectable> m_manager;
};

// The four fields of CustomActionData, valid once ReadRequest has returned true.
struct Request
{
    bool perMachine = false;
    std::wstring folder; // ends with a backslash
    std::wstring family;
    // Three parts only; FullName adds the fourth, .0, that a package version has.
    std::wstring version; // a.b.c
};

// False when the property cannot be read, has fewer than three bars, or leaves the folder, family
// or version empty. The scope is not checked.
bool ReadRequest(MSIHANDLE install, Request& request)
{
    wchar_t empty[1] = L"";
    DWORD length = 0;
    // A buffer of no characters makes the call answer ERROR_MORE_DATA and store the length needed,
    // without the terminator.
    if (::MsiGetPropertyW(install, L"CustomActionData", empty, &length) != ERROR_MORE_DATA)
        return false;
    // One more for the terminator. For 40 characters this asks with 41, the call sets `length`
    // back to 40, and the resize below drops the terminator again.
    std::wstring data(++length, L'\0');
    if (::MsiGetPropertyW(install, L"CustomActionData", data.data(), &length) != ERROR_SUCCESS)
        return false;
    data.resize(length);
    std::wstring parts[4];
    size_t at = 0;
    for (int i = 0; i < 4; ++i)
    {
        // The first three fields end at a bar and the last takes the rest.
        // "perMachine|C:\Apps\Nullnest\|Name_abc|1.2.0" gives the four parts in that order.
        const size_t bar = i < 3 ? data.find(L'|', at) : data.size();
        if (bar == std::wstring::npos)
            return false;
        parts[i] = data.substr(at, bar - at);
        at = bar + 1;
    }
    // Only the exact word perMachine selects the machine-wide path; any other scope counts as per
    // user.
    request = {parts[0] == L"perMachine", parts[1], parts[2], parts[3]};
    // Register appends the package's file name directly to the folder.
    if (!request.folder.empty() && request.folder.back() != L'\\')
        request.folder += L'\\';
    return !request.folder.empty() && !request.family.empty() && !request.version.empty();
}

// Name_Version_neutral__PublisherId: the full name of this release's package, from its family.
std::wstring FullName(const Request& request)
{
    const size_t bar = request.family.rfind(L'_');
    return request.family.substr(0, bar) + L"_" + request.version + L".0_neutral_" + request.family.substr(bar);
}

// What both actions share: the reason to do nothing (not Windows 11, no Windows Runtime), or the
// package manager to work with.
template <typename Work> UINT Run(MSIHANDLE install, const wchar_t* action, Work work)
{
    InstallLog log(install);
    Request request;
    if (!ReadRequest(install, request))
    {
        log.Write(std::wstring(action) + L": no installation data, nothing done");
        return ERROR_SUCCESS;
    }
    const DWORD build = winkit::WindowsBuild();
    if (build < winkit::kFirstCompactMenuBuild)
    {
        log.Write(std::wstring(action) + L" skipped: the compact menu needs Windows 11 (build " +
                  std::to_wstring(winkit::kFirstCompactMenuBuild) + L" or later), this is build " + std::to_wstring(build) +
                  L"; the classic menu has the command");
        return ERROR_SUCCESS;
    }
    WinRt rt;
    if (!rt.Load())
    {
        log.Write(std::wstring(action) + L" skipped: the Windows Runtime is not available");
        return ERROR_SUCCESS;
    }
    const HRESULT initialized = rt.initialize(1); // RO_INIT_MULTITHREADED
    {
        Deployment deployment(rt, log);
        if (deployment.Open())
            work(request, deployment);
    }
    if (SUCCEEDED(initialized))
        rt.uninitialize();
    return ERROR_SUCCESS;
}

// Gathers everything the call needs before it starts a deployment. Whatever is missing has been
// logged by the method that failed, so this just returns.
void Register(const Request& request, Deployment& deployment)
{
    winkit::ComPtr<IInspectable> package = deployment.Uri(request.folder + L"NullnestMenu.msix");
    winkit::ComPtr<IInspectable> location = deployment.Uri(request.folder);
    winkit::ComPtr<IPackageManager9> manager = deployment.As<IPackageManager9>(kIPackageManager9);
    if (!package || !location || !manager)
        return;
    winkit::ComPtr<IDeploymentOperation> operation;
    if (!request.perMachine)
    {
        winkit::ComPtr<IInspectable> options =
            deployment.Options(L"Windows.Management.Deployment.AddPackageOptions", kIAddPackageOptions, location.get());
        if (options)
            deployment.Finish(L"registering the sparse package for this user",
                              manager->AddPackageByUriAsync(package.get(), options.get(), operation.put()), operation.get());
        return;
    }
    winkit::ComPtr<IInspectable> options =
        deployment.Options(L"Windows.Management.Deployment.StagePackageOptions", kIStagePackageOptions, location.get());
    // Asked for before staging starts, so that a system that cannot provision is not left with a
    // package that is merely staged.
    winkit::ComPtr<IPackageManager6> provisioning = deployment.As<IPackageManager6>(kIPackageManager6);
    if (!options || !provisioning ||
        !deployment.Finish(L"staging the sparse package",
                           manager->StagePackageByUriAsync(package.get(), options.get(), operation.put()), operation.get()))
        return;
    // Provisioning names the package by family, not by file, so it depends on the staging above
    // having succeeded.
    String family(deployment.m_rt, request.family);
    deployment.Finish(L"provisioning the sparse package for all users",
                      provisioning->ProvisionPackageForAllUsersAsync(family.get(), operation.put()), operation.get());
}

// Removal goes by full name, so the version in the request must be that of the installed package.
// Unlike Register, it needs neither the package file nor the folder.
void Unregister(const Request& request, Deployment& deployment)
{
    String fullName(deployment.m_rt, FullName(request));
    winkit::ComPtr<IDeploymentOperation> operation;
    if (!request.perMachine)
    {
        winkit::ComPtr<IPackageManager> manager = deployment.As<IPackageManager>(kIPackageManager);
        if (manager)
            deployment.Finish(L"removing the sparse package " + FullName(request),
                              manager->RemovePackageAsync(fullName.get(), operation.put()), operation.get());
        return;
    }
    // The two interfaces are tested separately, so that a system lacking one still gets the other
    // half of the cleanup.
    winkit::ComPtr<IPackageManager8> provisioning = deployment.As<IPackageManager8>(kIPackageManager8);
    winkit::ComPtr<IPackageManager2> manager = deployment.As<IPackageManager2>(kIPackageManager2);
    if (provisioning)
    {
        String family(deployment.m_rt, request.family);
        // Comes before the removal so that the package is no longer set up for new users. The
        // result is not tested: the removal is tried even when this fails.
        deployment.Finish(L"deprovisioning the sparse package",
                          provisioning->DeprovisionPackageForAllUsersAsync(family.get(), operation.put()), operation.get());
    }
    if (manager)
        deployment.Finish(L"removing the sparse package " + FullName(request) + L" for all users",
                          manager->RemovePackageWithOptionsAsync(fullName.get(), kRemoveForAllUsers, operation.put()),
                          operation.get());
}
} // namespace

// No C++ exception may pass into Windows Installer, which calls this through a C interface. The
// catch turns one into a log line and success, so the installation goes on.
extern "C" UINT __stdcall RegisterCompactMenu(MSIHANDLE install)
{
    try
    {
        return Run(install, L"RegisterCompactMenu", Register);
    }
    catch (...)
    {
        InstallLog(install).Write(L"RegisterCompactMenu ran out of memory; the classic menu has the command");
        return ERROR_SUCCESS;
    }
}

// Success after an exception matters here too: an error code could stop the uninstall and leave
// the product in place.
extern "C" UINT __stdcall UnregisterCompactMenu(MSIHANDLE install)
{
    try
    {
        return Run(install, L"UnregisterCompactMenu", Unregister);
    }
    catch (...)
    {
        InstallLog(install).Write(L"UnregisterCompactMenu ran out of memory");
        return ERROR_SUCCESS;
    }
}
