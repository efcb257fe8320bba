#include "explorer_menu/QFExplorerEnumCommands.h"

#include "winkit/ErrorGuards.h"

QFExplorerEnumCommands::QFExplorerEnumCommands(Table table) noexcept : m_table(std::move(table)) {}

IFACEMETHODIMP QFExplorerEnumCommands::Next(ULONG count, IExplorerCommand** commands, ULONG* fetched)
{
    if (fetched)
        *fetched = 0;
    RETURN_HR_IF(E_POINTER, count > 0 && !commands);
    ULONG handed = 0;
    while (handed < count && m_cursor < m_table.size())
    {
        m_table[m_cursor].CopyTo(&commands[handed]);
        ++handed;
        ++m_cursor;
    }
    if (fetched)
        *fetched = handed;
    return handed == count ? S_OK : S_FALSE;
}

IFACEMETHODIMP QFExplorerEnumCommands::Skip(ULONG)
{
    return E_NOTIMPL;
}

IFACEMETHODIMP QFExplorerEnumCommands::Reset()
{
    m_cursor = 0;
    return S_OK;
}

IFACEMETHODIMP QFExplorerEnumCommands::Clone(IEnumExplorerCommand** copy)
{
    if (copy)
        *copy = nullptr;
    return E_NOTIMPL;
}
