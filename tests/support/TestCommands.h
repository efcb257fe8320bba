/*
 * Supplies menu commands with predictable behaviour. A Leaf returns fixed answers and appends a
 * snapshot of the context at each Invoke, which a test reads back from its public list. A Throwing
 * command fails in one chosen operation and behaves normally in the others, so a test can see how
 * the caller handles an exception at that point. The factories return shared pointers, letting a
 * test keep a leaf while a submenu also holds it.
 */
#pragma once
// Commands of the tests' own: a leaf that records what it was asked and run with, commands that
// throw from a chosen operation, and helpers that build submenu trees.
#include <windows.h>

#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "explorer_menu/QFContextMenuCommandBase.h"
#include "explorer_menu/QFContextMenuCommandSubmenu.h"

namespace testcmd
{
// What a run saw of its context.
struct RunRecord
{
    std::vector<std::wstring> paths;
    HWND owner = nullptr;
    bool background = false;
    // Stays -1 until a run stores the real count, so an unset record differs from one with zero
    // items.
    int itemCount = -1;
};

// Title, help and visibility ignore the context; Invoke alone reads it.
class Leaf : public QFContextMenuCommandBase
{
public:
    explicit Leaf(std::wstring title, bool visible = true, std::wstring help = L"")
        : m_title(std::move(title)), m_visible(visible), m_help(std::move(help))
    {
    }
    std::wstring GetTitle(QFExplorerCommandContext&) override { return m_title; }
    void Invoke(QFExplorerCommandContext& context) override
    {
        // Results are stored in the record because the context is only borrowed for the call.
        RunRecord record;
        record.paths = context.GetPaths();
        record.owner = context.GetOwnerWindow();
        record.background = context.IsBackground();
        record.itemCount = context.GetItemCount();
        runs.push_back(std::move(record));
    }
    std::wstring GetHelpText(QFExplorerCommandContext&) override { return m_help; }
    bool IsVisible(QFExplorerCommandContext&) override { return m_visible; }

    // One record per Invoke, oldest first; an empty list means the command never ran.
    std::vector<RunRecord> runs;

private:
    std::wstring m_title;
    bool m_visible;
    std::wstring m_help;
};

// Something that is not a std::exception.
struct NonStandardFailure
{
    int code = 7;
};

enum class Throws
{
    RuntimeError,
    BadAlloc,
    NonStandard,
};

enum class ThrowFrom
{
    Invoke,
    GetTitle,
    IsVisible,
    GetHelpText,
};

// The message reaches the exception only for RuntimeError; the other kinds carry no text.
[[noreturn]] inline void ThrowAs(Throws kind, const std::string& message)
{
    switch (kind)
    {
    case Throws::RuntimeError:
        throw std::runtime_error(message);
    case Throws::BadAlloc:
        throw std::bad_alloc();
    case Throws::NonStandard:
        // Leaves the switch for the final throw, which also covers a value outside the enum, so no
        // path returns and [[noreturn]] holds.
        break;
    }
    throw NonStandardFailure{};
}

// Just the operation named by m_from throws, on every call to it; the others return fixed values.
class Throwing : public QFContextMenuCommandBase
{
public:
    Throwing(Throws kind, ThrowFrom from, std::string message = "command failed")
        : m_kind(kind), m_from(from), m_message(std::move(message))
    {
    }
    std::wstring GetTitle(QFExplorerCommandContext&) override
    {
        if (m_from == ThrowFrom::GetTitle)
            ThrowAs(m_kind, m_message);
        return L"Throwing";
    }
    void Invoke(QFExplorerCommandContext&) override
    {
        // With another throw point chosen, running the command does nothing and succeeds.
        if (m_from == ThrowFrom::Invoke)
            ThrowAs(m_kind, m_message);
    }
    std::wstring GetHelpText(QFExplorerCommandContext&) override
    {
        if (m_from == ThrowFrom::GetHelpText)
            ThrowAs(m_kind, m_message);
        return L"help";
    }
    bool IsVisible(QFExplorerCommandContext&) override
    {
        if (m_from == ThrowFrom::IsVisible)
            ThrowAs(m_kind, m_message);
        // Visible unless this is the throwing operation, so visibility does not keep a caller from
        // reaching the others.
        return true;
    }

private:
    Throws m_kind;
    ThrowFrom m_from;
    std::string m_message;
};

inline std::shared_ptr<Leaf> MakeLeaf(std::wstring title, bool visible = true, std::wstring help = L"")
{
    return std::make_shared<Leaf>(std::move(title), visible, std::move(help));
}

// The children are moved in, so pass a copy of the list if the test still needs it.
inline std::shared_ptr<QFContextMenuCommandSubmenu> MakeSubmenu(std::wstring title,
                                                                QFContextMenuCommandSubmenu::Children children)
{
    return std::make_shared<QFContextMenuCommandSubmenu>(std::move(title), std::move(children));
}
} // namespace testcmd
