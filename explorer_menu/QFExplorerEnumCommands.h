#pragma once
// The enumerator of a Windows 11 submenu's sub-commands: owns its table of command objects
// and hands them out from a cursor (Next, Reset; Skip and Clone are not offered).
#include <windows.h>
#include <shobjidl.h>

#include <vector>

#include "winkit/ComObject.h"
#include "winkit/ComPtr.h"

class QFExplorerEnumCommands : public winkit::ComObject<IEnumExplorerCommand>
{
public:
    using Table = std::vector<winkit::ComPtr<IExplorerCommand>>;

    explicit QFExplorerEnumCommands(Table table) noexcept;

    IFACEMETHODIMP Next(ULONG count, IExplorerCommand** commands, ULONG* fetched) override;
    IFACEMETHODIMP Skip(ULONG count) override;
    IFACEMETHODIMP Reset() override;
    IFACEMETHODIMP Clone(IEnumExplorerCommand** copy) override;

private:
    Table m_table;
    size_t m_cursor = 0;
};
