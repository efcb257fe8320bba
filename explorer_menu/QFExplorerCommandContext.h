#pragma once
// What a command learns about the selection it was asked about: the chosen paths, the window
// that owns its interface, the item count, whether it came from a folder background, and what
// kinds of objects are among the items. Two kinds answer it: the Shell kind over the item
// array of the Windows 11 menu, and the Direct kind over the classic menu's recorded paths.
// Contexts live on the stack for one call from Explorer and are passed by reference.
#include <windows.h>
#include <shobjidl.h>

#include <string>
#include <vector>

class QFExplorerCommand;

struct QFAttributeSummary
{
    bool hasFiles = false;
    bool hasFolders = false;
    bool hasReparsePoints = false;
};

class QFExplorerCommandContext
{
public:
    virtual std::vector<std::wstring> GetPaths() = 0;
    virtual HWND GetOwnerWindow() = 0;
    virtual int GetItemCount() = 0;
    virtual bool IsBackground() = 0;
    virtual QFAttributeSummary GetAttributes() = 0;

protected:
    // Contexts are stack objects of their concrete kind, never deleted through the base.
    QFExplorerCommandContext() = default;
    QFExplorerCommandContext(const QFExplorerCommandContext&) = default;
    QFExplorerCommandContext& operator=(const QFExplorerCommandContext&) = default;
    ~QFExplorerCommandContext() = default;
};

// The Windows 11 menu's context: the item array Explorer passed to the call (null on a folder
// background) and the command object serving it, for its site and background permission.
class QFExplorerCommandContextShell final : public QFExplorerCommandContext
{
public:
    QFExplorerCommandContextShell(const QFExplorerCommand& command, IShellItemArray* items) noexcept;

    std::vector<std::wstring> GetPaths() override;
    HWND GetOwnerWindow() override;
    int GetItemCount() override;
    bool IsBackground() override;
    QFAttributeSummary GetAttributes() override;

private:
    const QFExplorerCommand& m_command;
    IShellItemArray* m_items;
    int m_itemCount = -1;
};

// The classic menu's context: a copy of the menu object's paths, its owner window and its
// background flag.
class QFExplorerCommandContextDirect final : public QFExplorerCommandContext
{
public:
    QFExplorerCommandContextDirect(HWND owner, std::vector<std::wstring> paths, bool background);

    std::vector<std::wstring> GetPaths() override;
    HWND GetOwnerWindow() override;
    int GetItemCount() override;
    bool IsBackground() override;
    QFAttributeSummary GetAttributes() override;

private:
    HWND m_owner;
    std::vector<std::wstring> m_paths;
    bool m_background;
};
