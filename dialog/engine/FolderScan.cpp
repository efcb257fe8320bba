#include "dialog/engine/FolderScan.h"

#include "dialog/engine/EntryRules.h"
#include "dialog/engine/FolderEnumerator.h"
#include "dialog/engine/FolderWalk.h"
#include "winkit/PathForms.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace
{
enum class ContentLevel : std::uint8_t
{
    Empty,
    // The folder, or a folder below it, holds a file that is not ignorable or a link, or cannot be listed.
    HasContent,
};

constexpr std::uint32_t kNoNode = 0xFFFFFFFF;

// One folder met during the scan of one root, in 20 bytes: the scan keeps one per folder below
// the root, so a million folders cost 20 MB of nodes and their names. A node's children are
// created together while its listing is read, so they sit side by side in the tree's node store.
struct FolderNode
{
    std::uint32_t name; // where the name starts in the tree's name pool
    std::uint32_t parent;
    std::uint32_t firstChild;
    std::uint32_t childCount;
    std::uint16_t nameLength;
    ContentLevel level;
};
static_assert(sizeof(FolderNode) == 20, "a node per folder: keep it small");

// Memory in blocks that never move, so that growing copies nothing and nothing points at a moved
// element; an element is found by its index in the store. The first block is small, so that the
// scan of a few folders (one of thousands of roots) costs a small allocation; the later ones are
// large (over 1 MiB), which the heap takes from the system and gives back to it when freed: the
// tree's memory is the system's again before the results dialog opens, instead of staying in the
// heap's free lists. Blocks are not zeroed: only what is used is touched.
template <typename T, unsigned FirstShift, unsigned Shift> class BlockStore
{
public:
    T* At(std::uint32_t index) const
    {
        if (index < kFirstSize)
            return m_first.get() + index;
        const std::uint32_t rest = index - kFirstSize;
        return m_blocks[rest >> Shift].get() + (rest & kMask);
    }
    // How many elements the blocks made so far hold; indices run from 0 to this.
    std::uint64_t Capacity() const { return m_capacity; }
    // One more block, at the end of the index space, which indices of 32 bits must reach; returns
    // its first element and its size.
    std::pair<T*, std::uint32_t> Grow()
    {
        const std::uint32_t size = m_first ? kSize : kFirstSize;
        if (m_capacity + size > (std::uint64_t{1} << 32))
            throw std::length_error("scan tree");
        T* block;
        if (m_first)
        {
            m_blocks.push_back(std::unique_ptr<T[]>(new T[kSize]));
            block = m_blocks.back().get();
        }
        else
        {
            m_first.reset(new T[kFirstSize]);
            block = m_first.get();
        }
        m_capacity += size;
        return {block, size};
    }

private:
    static constexpr std::uint32_t kFirstSize = 1u << FirstShift;
    static constexpr std::uint32_t kSize = 1u << Shift;
    static constexpr std::uint32_t kMask = kSize - 1;
    std::unique_ptr<T[]> m_first;
    std::vector<std::unique_ptr<T[]>> m_blocks;
    std::uint64_t m_capacity = 0;
};

// The nodes of one tree by index: 1,024 in the first block (20 KB), then 65,536 a block (1.25 MiB).
// Nodes are added at the end only, through a place kept in the last block, so that adding one
// looks no block up.
class NodeStore
{
public:
    FolderNode& operator[](std::uint32_t index) { return *m_store.At(index); }
    const FolderNode& operator[](std::uint32_t index) const { return *m_store.At(index); }
    std::uint32_t size() const { return m_size; }
    void push_back(const FolderNode& node)
    {
        if (m_next == m_end)
            NextBlock();
        *m_next++ = node;
        ++m_size;
    }

private:
    void NextBlock()
    {
        // No index reaches kNoNode, which the blocks' limit of 32 bits keeps out of reach.
        const auto block = m_store.Grow();
        m_next = block.first;
        m_end = block.first + block.second;
    }

    BlockStore<FolderNode, 10, 16> m_store;
    FolderNode* m_next = nullptr;
    FolderNode* m_end = nullptr;
    std::uint32_t m_size = 0;
};
// The most nodes the blocks hold, a first block of 1,024 and 65,535 of 65,536, stays below kNoNode.
static_assert((1024 + 0xFFFFull * 65536) < kNoNode, "the last index the node blocks reach is below kNoNode");

// The names of the nodes, one after the other, without terminators: 4,096 code units in the first
// block (8 KB), then 1,048,576 a block (2 MiB). A listing name is at most MAX_PATH code units, so
// one always fits a fresh block; a name never straddles two.
class NamePool
{
public:
    std::uint32_t Add(const wchar_t* name, size_t length)
    {
        // A full block takes no name, not even an empty one, whose place would be past its end.
        size_t room = static_cast<size_t>(m_end - m_next);
        if (length > room || room == 0)
        {
            const auto block = m_store.Grow();
            m_next = block.first;
            m_end = block.first + block.second;
            room = block.second;
        }
        // The last block ends where the index space does: the place is counted back from there.
        const std::uint32_t reference = static_cast<std::uint32_t>(m_store.Capacity() - room);
        std::wmemcpy(m_next, name, length);
        m_next += length;
        return reference;
    }
    const wchar_t* At(std::uint32_t reference) const { return m_store.At(reference); }

private:
    static constexpr unsigned kFirstShift = 12;
    static_assert((1u << kFirstShift) >= MAX_PATH, "a name fits the first block");
    BlockStore<wchar_t, kFirstShift, 20> m_store;
    // Where the next name goes, in the last block, and that block's end.
    wchar_t* m_next = nullptr;
    wchar_t* m_end = nullptr;
};

// The folders of one root. Nodes are held in blocks by index (no moves, no recursive
// destruction), so a tree of any depth is built and freed without the stack growing with it.
class ScanTree
{
public:
    ScanTree(const std::wstring& root, ContentHints* hints) : m_root(root), m_hints(hints)
    {
        // The root's name is the root string itself, which the walks start from.
        m_nodes.push_back(FolderNode{0, kNoNode, 0, 0, 0, ContentLevel::Empty});
    }

    // Every folder is reported and asked about cancel before it is listed, parents before their
    // children, subfolders in listing order. False when cancelled.
    bool Scan(MAbortBase& abort)
    {
        // The file system gets each folder in the long form, built in one buffer: the root's
        // without its trailing separators, then a backslash and a name per level.
        std::wstring path = ToLongFolderPath(m_root);
        // The progress text joins names with a backslash to the root as given, even below a root
        // that ends with one (C:\ gives C:\\Windows). Where the long form is the root as given
        // behind a prefix (C:\Users gives \\?\C:\Users), that text is the tail of the path; below a
        // root that ends with a separator or a share's plain form, it is built beside it.
        const bool textOfItsOwn =
            path.size() < m_root.size() || path.compare(path.size() - m_root.size(), m_root.size(), m_root) != 0;
        const size_t textStart = textOfItsOwn ? 0 : path.size() - m_root.size();
        std::wstring text = textOfItsOwn ? m_root : std::wstring();
        auto progressText = [&] { return textOfItsOwn ? text.c_str() : path.c_str() + textStart; };
        struct PathLengths
        {
            size_t path;
            size_t text;
        };
        if (!ScanFolder(0, progressText(), path, abort))
            return false;
        return WalkBelowRoot(PathLengths{path.size(), text.size()},
                             [&](std::uint32_t child, const PathLengths& parent, PathLengths& own)
                             {
                                 const FolderNode& node = m_nodes[child];
                                 const wchar_t* name = m_names.At(node.name);
                                 path.resize(parent.path);
                                 path += L'\\';
                                 path.append(name, node.nameLength);
                                 if (textOfItsOwn)
                                 {
                                     text.resize(parent.text);
                                     text += L'\\';
                                     text.append(name, node.nameLength);
                                 }
                                 if (!ScanFolder(child, progressText(), path, abort))
                                     return WalkStep::Stop;
                                 own = PathLengths{path.size(), text.size()};
                                 return WalkStep::Descend;
                             });
    }

    // Appends the topmost empty folders: the root itself when it is empty and `includeRoot`,
    // otherwise the topmost empty folders among its descendants. They come in ordinal order:
    // every folder that is walked into has its subfolders put in the order of the paths they
    // report first. That is the tree's last use: a moved folder's subfolders still name its old
    // place as their parent.
    void CollectEmptyFolders(std::vector<std::wstring>& results, bool includeRoot)
    {
        MakeRoom(results, CountEmptyFolders(includeRoot));
        std::wstring path = m_root;
        if (includeRoot && m_nodes[0].level == ContentLevel::Empty)
        {
            results.push_back(path);
            return;
        }
        OrderChildrenAsReported(0);
        WalkBelowRoot(path.size(),
                      [&](std::uint32_t child, size_t parentLength, size_t& ownLength)
                      {
                          const FolderNode& node = m_nodes[child];
                          path.resize(parentLength);
                          // Reported paths never double a separator, also below C:\.
                          if (!path.empty() && path.back() != L'\\')
                              path += L'\\';
                          path.append(m_names.At(node.name), node.nameLength);
                          if (node.level == ContentLevel::Empty)
                          {
                              results.push_back(path);
                              return WalkStep::Continue;
                          }
                          OrderChildrenAsReported(child);
                          ownLength = path.size();
                          return WalkStep::Descend;
                      });
    }

private:
    // How many folders CollectEmptyFolders appends: an empty folder in a folder with content, or
    // right below the root when the root is not reported.
    size_t CountEmptyFolders(bool includeRoot) const
    {
        if (includeRoot && m_nodes[0].level == ContentLevel::Empty)
            return 1;
        size_t count = 0;
        for (std::uint32_t i = 1; i < m_nodes.size(); ++i)
        {
            const FolderNode& node = m_nodes[i];
            count +=
                node.level == ContentLevel::Empty && (node.parent == 0 || m_nodes[node.parent].level == ContentLevel::HasContent);
        }
        return count;
    }

    // Room for `more` results at once: a list grown by doubling while it is filled holds up to
    // twice its entries, and copies them at every step, while the tree is still there. Several
    // roots in a row still grow it by doubling, so that many small roots copy little.
    static void MakeRoom(std::vector<std::wstring>& results, size_t more)
    {
        const size_t needed = results.size() + more;
        if (needed > results.capacity())
            results.reserve(std::max(needed, 2 * results.capacity()));
    }

    // Visits the folders below the root depth first, children in listing order, on a stack of its
    // own so that no depth grows the call stack. A frame keeps the `Mark` (the path lengths) of
    // its folder: `step(child, parentMark, ownMark)` rebuilds the paths from the parent's mark and
    // fills in the child's when it answers Descend; Continue goes on with the next sibling. False
    // when a step answered Stop.
    // It speaks the steps of WalkFolderTree but is a walk of its own: it walks the node store,
    // where a folder's children are already known (side by side, by index) and nothing is
    // listed, while that walk lists each folder on the disk and asks its visitor around every
    // listing. One walk over both would need a source of children and the visitor's five calls
    // for what here is one loop over an index range.
    template <typename Mark, typename StepFn> bool WalkBelowRoot(Mark rootMark, StepFn step) const
    {
        struct Frame
        {
            std::uint32_t node;
            std::uint32_t next;
            Mark mark;
        };
        std::vector<Frame> stack;
        if (m_nodes[0].childCount)
            stack.push_back(Frame{0, 0, rootMark});
        while (!stack.empty())
        {
            Frame& top = stack.back();
            const FolderNode& folder = m_nodes[top.node];
            if (top.next == folder.childCount)
            {
                stack.pop_back();
                continue;
            }
            const std::uint32_t child = folder.firstChild + top.next++;
            Mark own{};
            const WalkStep next = step(child, top.mark, own);
            if (next == WalkStep::Stop)
                return false;
            // The push may move the frames: `top` is not used after it.
            if (next == WalkStep::Descend && m_nodes[child].childCount)
                stack.push_back(Frame{child, 0, own});
        }
        return true;
    }

    // Reports the folder, lists it (its long form, `longPath`, given back as it was) and adds its
    // subfolders to the tree.
    bool ScanFolder(std::uint32_t index, const wchar_t* progressText, std::wstring& longPath, MAbortBase& abort)
    {
        abort.ReportFolder(progressText);
        if (abort.IsAborted())
            return false;
        FolderEnumerator& listing = m_listing;
        if (!listing.OpenLong(longPath))
        {
            RaiseContentLevel(index);
            return true;
        }
        bool content = false;
        bool ignorable = false;
        const std::uint32_t first = m_nodes.size();
        while (listing.Next())
        {
            const WIN32_FIND_DATAW& entry = listing.Entry();
            switch (ClassifyEntry(entry))
            {
            case EntryKind::Dot:
                break;
            case EntryKind::Subfolder:
            {
                size_t length = 0;
                while (length < MAX_PATH && entry.cFileName[length])
                    ++length;
                m_nodes.push_back(FolderNode{m_names.Add(entry.cFileName, length), index, 0, 0,
                                             static_cast<std::uint16_t>(length), ContentLevel::Empty});
                break;
            }
            case EntryKind::Ignorable:
                ignorable = true;
                break;
            case EntryKind::Link:
            case EntryKind::Content:
                content = true;
                break;
            }
        }
        FolderNode& node = m_nodes[index];
        node.firstChild = first;
        node.childCount = m_nodes.size() - first;
        if (content || !listing.Complete())
            RaiseContentLevel(index);
        else if (m_hints && (node.childCount || ignorable))
        {
            // By the folder's long form, the walks' form of its path. A folder with subfolders is
            // noted even when something below it turns out to have content: it is then not among
            // the folders found, and its note is never asked for.
            m_hints->Add(longPath.c_str(), longPath.size());
        }
        return true;
    }

    // Puts a folder's subfolders in the ordinal order of the paths they report, so that walking
    // them in turn gives sorted results. An empty subfolder reports its own path, one with
    // content the paths below it, which continue its name with a backslash (0x5C): A\x sorts
    // after A b, A- and A[ and before A], while A itself sorts before all four. Equal names keep
    // their listing order, as the stable sort of the results keeps equal paths.
    void OrderChildrenAsReported(std::uint32_t index)
    {
        const std::uint32_t first = m_nodes[index].firstChild;
        const std::uint32_t count = m_nodes[index].childCount;
        if (count < 2)
            return;
        // Siblings often share the start of their names (leaf1, leaf2, ...): the heads are taken
        // past what all of them share, where they differ.
        m_keys.clear();
        size_t shared = 0;
        for (std::uint32_t i = 0; i < count; ++i)
        {
            const FolderNode& node = m_nodes[first + i];
            const OrderKey key{0, m_names.At(node.name), i, node.nameLength,
                               static_cast<std::uint16_t>(node.nameLength + (node.level == ContentLevel::HasContent))};
            if (i == 0)
                shared = key.nameLength;
            else
            {
                const wchar_t* firstName = m_keys[0].name;
                size_t same = 0;
                const size_t limit = std::min<size_t>(shared, key.nameLength);
                while (same < limit && key.name[same] == firstName[same])
                    ++same;
                shared = same;
            }
            m_keys.push_back(key);
        }
        for (OrderKey& key : m_keys)
            for (size_t i = shared; i < shared + kHeadUnits; ++i)
                key.head = (key.head << 16) | ReportedUnit(key, i);
        auto before = [shared](const OrderKey& a, const OrderKey& b)
        {
            if (a.head != b.head)
                return a.head < b.head;
            for (size_t i = shared + kHeadUnits; i < a.reportedLength && i < b.reportedLength; ++i)
            {
                const wchar_t aUnit = ReportedUnit(a, i);
                const wchar_t bUnit = ReportedUnit(b, i);
                if (aUnit != bUnit)
                    return aUnit < bUnit;
            }
            if (a.reportedLength != b.reportedLength)
                return a.reportedLength < b.reportedLength;
            return a.position < b.position;
        };
        if (std::is_sorted(m_keys.begin(), m_keys.end(), before))
            return;
        // Every key differs from every other in its position at least, so the unstable sort gives
        // the stable order.
        std::sort(m_keys.begin(), m_keys.end(), before);
        // The nodes follow their keys in place, cycle by cycle: m_keys[i].position is the node
        // that goes to place i; a place done is marked by its own position.
        for (std::uint32_t i = 0; i < count; ++i)
        {
            if (m_keys[i].position == i)
                continue;
            const FolderNode moving = m_nodes[first + i];
            std::uint32_t place = i;
            for (;;)
            {
                const std::uint32_t from = m_keys[place].position;
                m_keys[place].position = place;
                if (from == i)
                {
                    m_nodes[first + place] = moving;
                    break;
                }
                m_nodes[first + place] = m_nodes[first + from];
                place = from;
            }
        }
    }

    // A subfolder while its folder's subfolders are put in order: `head` holds kHeadUnits code
    // units of its reported name from where its siblings' names first differ, the first one
    // highest, and 0 past the end (no name holds a 0).
    struct OrderKey
    {
        std::uint64_t head;
        const wchar_t* name;
        std::uint32_t position; // among its siblings, in listing order
        std::uint16_t nameLength;
        std::uint16_t reportedLength; // the name's, and the backslash after it when it has content
    };
    static constexpr size_t kHeadUnits = 4;

    // A code unit of the name a subfolder reports its paths under: its name, then a backslash
    // when it has content.
    static wchar_t ReportedUnit(const OrderKey& key, size_t i)
    {
        if (i < key.nameLength)
            return key.name[i];
        return i < key.reportedLength ? L'\\' : L'\0';
    }

    void RaiseContentLevel(std::uint32_t index)
    {
        while (index != kNoNode && m_nodes[index].level == ContentLevel::Empty)
        {
            m_nodes[index].level = ContentLevel::HasContent;
            index = m_nodes[index].parent;
        }
    }

    const std::wstring& m_root;
    ContentHints* m_hints;
    NodeStore m_nodes;
    NamePool m_names;
    // A folder's subfolders while they are put in order (CollectEmptyFolders).
    std::vector<OrderKey> m_keys;
    // One listing open at a time, reused from folder to folder.
    FolderEnumerator m_listing;
};

} // namespace

namespace
{
// Appends the root's topmost empty folders in ordinal order, straight into `results`: nothing is
// collected before the scan is complete, and when memory runs out meanwhile, what this root had
// added is taken out again before the failure goes on.
bool AppendEmptyFolders(std::vector<std::wstring>& results, const std::wstring& root, MAbortBase& abort, ContentHints* hints)
{
    ScanTree tree(root, hints);
    if (!tree.Scan(abort))
        return false;
    const size_t before = results.size();
    try
    {
        tree.CollectEmptyFolders(results, !IsVolumeOrShareRoot(root));
    }
    catch (...)
    {
        results.erase(results.begin() + static_cast<std::ptrdiff_t>(before), results.end());
        throw;
    }
    return true;
}

// Appends the roots' folders to a list and then puts the list in ordinal order of UTF-16 code
// units; equal entries (the same folder below two roots) keep their order and stand together. A
// root's folders come in that order already (CollectEmptyFolders), so the list needs a sort only
// when what it held before is out of order, or a root's first folder sorts before the entry
// ahead of it: both are checked as the folders are appended, instead of the whole list once more
// at the end. Roots given in order then cost no sort.
class OrdinalList
{
public:
    explicit OrdinalList(std::vector<std::wstring>& results)
        : m_results(results), m_ordered(std::is_sorted(results.begin(), results.end()))
    {
    }
    bool Append(const std::wstring& root, MAbortBase& abort, ContentHints* hints)
    {
        const size_t before = m_results.size();
        if (!AppendEmptyFolders(m_results, root, abort, hints))
            return false;
        if (before > 0 && m_results.size() > before && m_results[before] < m_results[before - 1])
            m_ordered = false;
        return true;
    }
    void Sort()
    {
        if (!m_ordered)
            std::stable_sort(m_results.begin(), m_results.end());
    }

private:
    std::vector<std::wstring>& m_results;
    bool m_ordered;
};
} // namespace

bool FindEmptyFolders(std::vector<std::wstring>& results, const std::wstring& root, MAbortBase& abort, ContentHints* hints)
{
    OrdinalList list(results);
    if (!list.Append(root, abort, hints))
        return false;
    list.Sort();
    return true;
}

bool FindEmptyFoldersInRoots(std::vector<std::wstring>& results, const std::vector<std::wstring>& roots, MAbortBase& abort,
                             ContentHints* hints, FolderIdentities* pins)
{
    OrdinalList list(results);
    // A root given twice (R and R\ come here in one form) is scanned once: it would only bring
    // the same rows again.
    std::unordered_set<std::wstring_view> scanned;
    scanned.reserve(roots.size());
    for (const std::wstring& root : roots)
    {
        if (!scanned.insert(root).second)
            continue;
        // What the root opens as it is scanned: at Delete its path may lead elsewhere (a link
        // above it retargeted meanwhile), and then nothing below it is touched.
        if (pins)
            pins->Pin(ToLongFolderPath(root), FolderOpenPath(root));
        if (!list.Append(root, abort, hints))
            return false;
    }
    list.Sort();
    // Overlapping roots (R and R\sub, where R holds a file) find the same folder twice. A row is
    // a folder: shown, counted and deleted once, and a failure reported once. After the sort
    // equal paths stand side by side.
    if (scanned.size() > 1)
        results.erase(std::unique(results.begin(), results.end()), results.end());
    return true;
}

namespace
{
// The walk of the emptiness check, by path like the removal's: a folder may be swapped for a link
// (a junction to elsewhere) at any moment, and a listing through it reads, and hands the shell,
// wherever the link points. So every folder is asked itself right before it is listed (its
// parent's listing, a moment ago, says nothing about it now), and once more after its listing
// before its subfolders are entered, as the listing may have gone through a link swapped in right
// after that check.
struct EmptyCheck
{
    EnterStep Enter(const std::wstring& folder)
    {
        return CheckFolder(folder) == FolderKind::Folder ? EnterStep::List : EnterStep::Stop;
    }
    WalkStep Entry(const std::wstring&, const WIN32_FIND_DATAW& entry)
    {
        const EntryKind kind = ClassifyEntry(entry);
        subfolders = subfolders || kind == EntryKind::Subfolder;
        return EmptinessStep(kind);
    }
    bool Unlistable(const std::wstring&) { return false; }
    bool Listed(const std::wstring& folder)
    {
        return !std::exchange(subfolders, false) || CheckFolder(folder) == FolderKind::Folder;
    }
    bool Leave(const std::wstring&) { return true; }

    bool subfolders = false; // in the listing being read
};
} // namespace

bool IsEmptyFolder(const std::wstring& folder)
{
    return IsEmptyFolderAt(ToLongFolderPath(folder));
}

bool IsEmptyFolderAt(const std::wstring& longPath)
{
    // The walk's first question is the folder's own check: no link, and a folder.
    EmptyCheck check;
    return WalkFolderTree(longPath, check);
}
