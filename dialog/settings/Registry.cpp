#include "dialog/settings/Registry.h"

#include "winkit/UniqueHandle.h"

#include <stdexcept>

namespace
{
constexpr wchar_t kVendorKey[] = L"SOFTWARE\\Quillfen Software\\";
}

Registry::Registry(std::wstring settingsKey) : m_settingsKey(std::move(settingsKey))
{
    if (m_settingsKey.empty())
        throw std::invalid_argument("Registry::Registry(): Product name cannot be empty");
}

Registry::KeyAndValue Registry::KeyAndValueFor(const wchar_t* valuePath) const
{
    const std::wstring path = valuePath ? valuePath : L"";
    KeyAndValue result;
    result.key = kVendorKey + m_settingsKey;
    const size_t slash = path.rfind(L'\\');
    if (slash == std::wstring::npos)
    {
        result.value = path;
        return result;
    }
    const std::wstring subkey = path.substr(0, slash);
    if (!subkey.empty())
        result.key += L"\\" + subkey;
    result.value = path.substr(slash + 1);
    return result;
}

bool Registry::GetDword(const wchar_t* valuePath, DWORD& value) const
{
    return Read(KeyAndValueFor(valuePath), value);
}

bool Registry::SetDword(const wchar_t* valuePath, DWORD value) const
{
    return Write(KeyAndValueFor(valuePath), value);
}

bool Registry::SetDwordPair(const wchar_t* firstPath, DWORD first, const wchar_t* secondPath, DWORD second) const
{
    const KeyAndValue firstKv = KeyAndValueFor(firstPath);
    const KeyAndValue secondKv = KeyAndValueFor(secondPath);
    DWORD earlier = 0;
    const bool hadEarlier = Read(firstKv, earlier);
    if (!Write(firstKv, first))
        return false;
    if (Write(secondKv, second))
        return true;
    if (hadEarlier)
        Write(firstKv, earlier);
    else
        Remove(firstKv);
    return false;
}

bool Registry::Read(const KeyAndValue& kv, DWORD& value)
{
    winkit::UniqueHkey key;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kv.key.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return false;
    DWORD type = REG_NONE;
    DWORD size = sizeof(value);
    const LSTATUS status =
        ::RegQueryValueExW(key.get(), kv.value.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    return status == ERROR_SUCCESS && type == REG_DWORD && size == sizeof(value);
}

bool Registry::Write(const KeyAndValue& kv, DWORD value)
{
    winkit::UniqueHkey key;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kv.key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, key.put(),
                          nullptr) != ERROR_SUCCESS)
        return false;
    return ::RegSetValueExW(key.get(), kv.value.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)) ==
           ERROR_SUCCESS;
}

void Registry::Remove(const KeyAndValue& kv)
{
    winkit::UniqueHkey key;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kv.key.c_str(), 0, KEY_SET_VALUE, key.put()) == ERROR_SUCCESS)
        ::RegDeleteValueW(key.get(), kv.value.c_str());
}
