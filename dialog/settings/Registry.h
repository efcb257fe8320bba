#pragma once
// The dialog library's settings store: 32-bit numbers below the settings key of the current
// user. It keeps no handles: every operation opens the key, does one read or write and closes it.
#include <windows.h>
#include <string>

class Registry
{
public:
    // `settingsKey`: the key below "SOFTWARE\Quillfen Software" that holds the values (the
    // product key); an empty one throws std::invalid_argument.
    explicit Registry(std::wstring settingsKey);

    // True when the value exists and is a REG_DWORD; `value` then holds it. On false, `value`
    // may have been written and must not be used.
    bool GetDword(const wchar_t* valuePath, DWORD& value) const;
    // True when the value has been written; creates every missing key on the way.
    bool SetDword(const wchar_t* valuePath, DWORD value) const;
    // Two values that are read together: both are written, or neither changes. The first is
    // written, then the second; when the second cannot be, the first gets its earlier value back
    // (or goes, when it had none that reads as a REG_DWORD). Every key path is built before the
    // first write, so that nothing between the two writes can run out of memory. True when
    // both were written.
    bool SetDwordPair(const wchar_t* firstPath, DWORD first, const wchar_t* secondPath, DWORD second) const;

    struct KeyAndValue
    {
        std::wstring key;
        std::wstring value;
    };
    // Splits a value path at its last backslash: subkeys below the product key, then the value
    // name. A null path names the product key's default value.
    KeyAndValue KeyAndValueFor(const wchar_t* valuePath) const;

private:
    static bool Read(const KeyAndValue& where, DWORD& value);
    static bool Write(const KeyAndValue& where, DWORD value);
    static void Remove(const KeyAndValue& where);

    std::wstring m_settingsKey;
};
