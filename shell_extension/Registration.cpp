#include "shell_extension/Registration.h"

#include <olectl.h>
#include <shlobj.h>

#include "shell_extension/ClassIds.h"
#include "shell_extension/ModuleFolder.h"
#include "shell_extension/ProductNames.h"
#include "winkit/ErrorGuards.h"
#include "winkit/Module.h"
#include "winkit/UniqueHandle.h"

#include <new>

namespace nnshell
{
namespace
{
constexpr wchar_t kThreadingModel[] = L"Apartment";
constexpr wchar_t kApprovedKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";
// Folders, folder backgrounds, drives; both exports walk them in this order. Below each, the
// handler's key is named after the product; the class id goes into its default value.
constexpr const wchar_t* kHandlerParents[] = {
    L"Directory",
    L"Directory\\Background",
    L"Drive",
};

std::wstring HandlerKey(const wchar_t* parent)
{
    return std::wstring(parent) + L"\\shellex\\ContextMenuHandlers\\" + kHandlerKeyName;
}

class SystemWriter final : public MRegistryWriter
{
public:
    LSTATUS WriteString(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& data) override
    {
        winkit::UniqueHkey opened;
        // No registry-view flag: a build registers in the view of its own processor.
        LSTATUS status =
            ::RegCreateKeyExW(root, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, opened.put(), nullptr);
        if (status != ERROR_SUCCESS)
            return status;
        // The terminating null is part of the data.
        return ::RegSetValueExW(opened.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    }
    LSTATUS DeleteKey(HKEY root, const std::wstring& key) override { return ::RegDeleteKeyW(root, key.c_str()); }
    LSTATUS DeleteValue(HKEY root, const std::wstring& key, const wchar_t* name) override
    {
        winkit::UniqueHkey opened;
        LSTATUS status = ::RegOpenKeyExW(root, key.c_str(), 0, KEY_WRITE, opened.put());
        if (status != ERROR_SUCCESS)
            return status;
        return ::RegDeleteValueW(opened.get(), name);
    }
    void NotifyAssociationsChanged() override { ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr); }
};
} // namespace

HRESULT HresultFromPathError(DWORD error) noexcept
{
    // A failed path lookup that leaves no error code must not come back as S_OK: the caller
    // would report a registration that wrote nothing as done.
    if (error == ERROR_SUCCESS)
        return E_FAIL;
    return static_cast<HRESULT>(error) < 0 ? static_cast<HRESULT>(error) : HRESULT_FROM_WIN32(error);
}

MRegistryWriter& SystemRegistryWriter()
{
    static SystemWriter writer;
    return writer;
}

std::wstring ClassIdString(REFCLSID clsid)
{
    wchar_t text[39] = {};
    ::StringFromGUID2(clsid, text, ARRAYSIZE(text));
    for (wchar_t& c : text)
    {
        if (c >= L'A' && c <= L'F')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return text;
}

namespace
{
HRESULT Register(MRegistryWriter& registry, HMODULE module)
{
    // The path is read in full, however long (see ModuleFileName): a path cut at MAX_PATH would
    // register a server that COM can never load.
    std::wstring modulePath = winkit::ModuleFileName(module);
    RETURN_HR_IF(HresultFromPathError(::GetLastError()), modulePath.empty());

    const std::wstring classId = ClassIdString(CLSID_NNContextMenuRoot);
    const std::wstring classKey = L"CLSID\\" + classId;
    const std::wstring serverKey = classKey + L"\\InProcServer32";

    const std::wstring displayName = kHandlerDisplayName;
    RETURN_HR_IF(SELFREG_E_CLASS, registry.WriteString(HKEY_CLASSES_ROOT, classKey, nullptr, displayName) != ERROR_SUCCESS);
    RETURN_HR_IF(SELFREG_E_CLASS, registry.WriteString(HKEY_CLASSES_ROOT, serverKey, nullptr, modulePath) != ERROR_SUCCESS);
    RETURN_HR_IF(SELFREG_E_CLASS,
                 registry.WriteString(HKEY_CLASSES_ROOT, serverKey, L"ThreadingModel", kThreadingModel) != ERROR_SUCCESS);
    for (const wchar_t* parent : kHandlerParents)
    {
        RETURN_HR_IF(SELFREG_E_CLASS,
                     registry.WriteString(HKEY_CLASSES_ROOT, HandlerKey(parent), nullptr, classId) != ERROR_SUCCESS);
    }
    // Approval is best effort: a process that may not write below HKEY_LOCAL_MACHINE\Software
    // still registers the handler.
    registry.WriteString(HKEY_LOCAL_MACHINE, kApprovedKey, classId.c_str(), displayName);

    registry.NotifyAssociationsChanged();
    return S_OK;
}

HRESULT Unregister(MRegistryWriter& registry)
{
    const std::wstring classId = ClassIdString(CLSID_NNContextMenuRoot);
    const std::wstring classKey = L"CLSID\\" + classId;

    for (const wchar_t* parent : kHandlerParents)
        registry.DeleteKey(HKEY_CLASSES_ROOT, HandlerKey(parent));
    registry.DeleteValue(HKEY_LOCAL_MACHINE, kApprovedKey, classId.c_str());
    // A key goes only once it has no subkeys: the server key first. A class key that another
    // program gave a subkey of its own stays, with that subkey.
    registry.DeleteKey(HKEY_CLASSES_ROOT, classKey + L"\\InProcServer32");
    registry.DeleteKey(HKEY_CLASSES_ROOT, classKey);

    registry.NotifyAssociationsChanged();
    return S_OK;
}
} // namespace

// The texts are built in memory; running out of it is the only way to throw, and the exports
// must not let that through: it is reported and answered as everywhere else (E_OUTOFMEMORY).
HRESULT RegisterServer(MRegistryWriter& registry, HMODULE module) noexcept
try
{
    return Register(registry, module);
}
CATCH_RETURN();

HRESULT UnregisterServer(MRegistryWriter& registry) noexcept
try
{
    return Unregister(registry);
}
CATCH_RETURN();
} // namespace nnshell
