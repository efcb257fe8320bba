#include "explorer_menu/QFExplorerCommandContext.h"

#include "explorer_menu/QFAttributeProbe.h"
#include "explorer_menu/QFExplorerCommand.h"
#include "winkit/ComPtr.h"
#include "winkit/PathForms.h"
#include "winkit/UniqueHandle.h"

#include <new>

namespace
{
// Walks an item array one item at a time; each item's SIGDN_FILESYSPATH name, or no path.
class ShellItemWalk
{
public:
    explicit ShellItemWalk(IShellItemArray* items)
    {
        // A null array or a failed EnumItems leaves the walk empty: Valid is false and Next ends
        // at once.
        if (items && FAILED(items->EnumItems(m_enum.put())))
            m_enum.reset();
    }
    bool Valid() const { return static_cast<bool>(m_enum); }
    std::optional<QFAttributeProbeSource::Item> Next()
    {
        if (!m_enum)
            return std::nullopt;
        winkit::ComPtr<IShellItem> item;
        if (m_enum->Next(1, item.put(), nullptr) != S_OK || !item)
        {
            // Dropping the enumerator makes the end final: later calls return nothing without
            // asking the shell again.
            m_enum.reset();
            return std::nullopt;
        }
        QFAttributeProbeSource::Item result;
        winkit::UniqueCoTaskMemString name;
        const HRESULT hr = item->GetDisplayName(SIGDN_FILESYSPATH, name.put());
        // An item without a file-system path (a virtual folder) is passed over; one whose path
        // could not be copied for lack of memory is not such an item. Passing it over would run
        // the command on less than the user chose (on nothing, for one folder) without a word;
        // as an exception it reaches the run's guard, which tells the user.
        if (hr == E_OUTOFMEMORY)
            throw std::bad_alloc();
        if (hr == S_OK && name)
        {
            result.hasPath = true;
            result.path = name.get();
        }
        return result;
    }

private:
    winkit::ComPtr<IEnumShellItems> m_enum;
};
} // namespace

// --- Shell kind ---

QFExplorerCommandContextShell::QFExplorerCommandContextShell(const QFExplorerCommand& command, IShellItemArray* items) noexcept
    : m_command(command), m_items(items)
{
}

std::vector<std::wstring> QFExplorerCommandContextShell::GetPaths()
{
    std::vector<std::wstring> paths;
    if (m_items)
    {
        ShellItemWalk walk(m_items);
        while (auto item = walk.Next())
        {
            // Items without a path are dropped, so the list can be shorter than GetItemCount says.
            if (item->hasPath)
                paths.push_back(FromExtendedLengthPath(item->path));
        }
    }
    else if (m_command.HasBackgroundPermission())
    {
        std::wstring folder = m_command.ViewFolderFromSite();
        if (!folder.empty())
            paths.push_back(std::move(folder));
    }
    return paths;
}

HWND QFExplorerCommandContextShell::GetOwnerWindow()
{
    return m_command.OwnerWindowFromSite();
}

int QFExplorerCommandContextShell::GetItemCount()
{
    // -1 means not asked yet; a failed or missing count is stored as 0 and not asked for again.
    if (m_itemCount >= 0)
        return m_itemCount;
    DWORD count = 0;
    if (m_items && FAILED(m_items->GetCount(&count)))
        count = 0;
    m_itemCount = static_cast<int>(count);
    return m_itemCount;
}

bool QFExplorerCommandContextShell::IsBackground()
{
    return !m_items && m_command.HasBackgroundPermission();
}

QFAttributeSummary QFExplorerCommandContextShell::GetAttributes()
{
    ShellItemWalk walk(m_items);
    // A folder background has no array, so its summary is all false; the background folder itself
    // is not probed.
    if (!walk.Valid())
        return QFAttributeSummary();
    QFAttributeProbeSource source;
    // The callback refers to the local walk, so it is usable only until this method returns.
    source.next = [&walk] { return walk.Next(); };
    return ProbeAttributes(source);
}

// --- Direct kind ---

QFExplorerCommandContextDirect::QFExplorerCommandContextDirect(HWND owner, std::vector<std::wstring> paths, bool background)
    : m_owner(owner), m_paths(std::move(paths)), m_background(background)
{
}

std::vector<std::wstring> QFExplorerCommandContextDirect::GetPaths()
{
    return m_paths;
}

HWND QFExplorerCommandContextDirect::GetOwnerWindow()
{
    return m_owner;
}

int QFExplorerCommandContextDirect::GetItemCount()
{
    return static_cast<int>(m_paths.size());
}

bool QFExplorerCommandContextDirect::IsBackground()
{
    return m_background;
}

QFAttributeSummary QFExplorerCommandContextDirect::GetAttributes()
{
    size_t next = 0;
    QFAttributeProbeSource source;
    source.next = [this, &next]() -> std::optional<QFAttributeProbeSource::Item>
    {
        if (next >= m_paths.size())
            return std::nullopt;
        // Recorded entries all count as having a path. Two of them give items 0 and 1, then the
        // end once next reaches 2.
        return QFAttributeProbeSource::Item{true, m_paths[next++]};
    };
    return ProbeAttributes(source);
}
