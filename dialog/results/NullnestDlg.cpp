#include "dialog/results/NullnestDlg.h"

#include "dialog/resources/resource.h"
#include "winkit/Module.h"
#include "winkit/ResourceText.h"
#include "winkit/UniqueHandle.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cstring>
#include <iterator>
#include <utility>

NullnestDlg::ShellExecuteFunction NullnestDlg::s_shellExecute = ::ShellExecuteW;

namespace
{
// The smallest outer size the frame can be dragged to, in 96-DPI units.
constexpr int kMinimumWidth96 = 350;
constexpr int kMinimumHeight96 = 220;
// The key below the vendor's in the user's registry that keeps the dialog's size. Users' stored
// sizes live under it, so it keeps its name whatever the dialog's caption says.
constexpr wchar_t kSettingsKeyName[] = L"Nullnest";

// The shell's small system image list and the index of the closed-folder icon in it, fetched by
// the first dialog that fills its list and shared by every later one while the library is
// loaded. The list belongs to the shell: the controls share it (LVS_SHAREIMAGELISTS) and
// nobody destroys it.
HIMAGELIST g_systemImageList = nullptr;
int g_folderIconIndex = 0;

void FetchSystemImageList()
{
    if (g_systemImageList)
        return;
    wchar_t windows[MAX_PATH] = {};
    ::GetWindowsDirectoryW(windows, MAX_PATH);
    SHFILEINFOW info{};
    const DWORD_PTR list = ::SHGetFileInfoW(windows, FILE_ATTRIBUTE_DIRECTORY, &info, sizeof(info),
                                            SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES);
    if (!list)
        return;
    g_systemImageList = reinterpret_cast<HIMAGELIST>(list);
    g_folderIconIndex = info.iIcon;
}

// Destroys an image list made by the common controls of the pass's activation context (version
// 6, which made the list control). Looked up at run time: a static import would bind the
// library to version 5, whose image-list functions do not know version 6's lists.
void DestroyImageList(HIMAGELIST list)
{
    using ImageListDestroyFunction = BOOL(WINAPI*)(HIMAGELIST);
    winkit::UniqueHmodule comctl(::LoadLibraryW(L"comctl32.dll"));
    if (!comctl)
        return;
    if (const auto destroy = reinterpret_cast<ImageListDestroyFunction>(
            reinterpret_cast<void*>(::GetProcAddress(comctl.get(), "ImageList_Destroy"))))
        destroy(list);
}

bool IsRowChecked(HWND list, int row)
{
    const UINT state = static_cast<UINT>(::SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_STATEIMAGEMASK));
    // State image 2 is the ticked box, 1 the empty one.
    return (state & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2);
}

int RowCount(HWND list)
{
    return list ? static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)) : 0;
}

// The entries of the found list alongside the rows that show them, asked in rising row order
// (row i shows entry i), so that a walk over the selected rows moves through the list once.
class EntriesByRow
{
public:
    explicit EntriesByRow(std::list<std::wstring>& found) : m_found(found), m_entry(found.begin()) {}

    // The entry of `row`, or null when the list is shorter.
    std::wstring* At(int row)
    {
        while (m_index < row && m_entry != m_found.end())
        {
            ++m_entry;
            ++m_index;
        }
        return m_entry != m_found.end() ? &*m_entry : nullptr;
    }
    // Erases the entry last asked for; the next entry takes its row.
    void EraseCurrent() { m_entry = m_found.erase(m_entry); }

private:
    std::list<std::wstring>& m_found;
    std::list<std::wstring>::iterator m_entry;
    int m_index = 0;
};

int NextSelectedRow(HWND list, int after)
{
    return static_cast<int>(::SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(after), MAKELPARAM(LVNI_SELECTED, 0)));
}

// The texts with a count: plain for none and one, message-formatted for more.
std::wstring CountText(HMODULE module, int count, UINT none, UINT one, UINT many)
{
    if (count == 0)
        return winkit::LoadResourceString(module, none);
    if (count == 1)
        return winkit::LoadResourceString(module, one);
    return winkit::FormatWithNumber(winkit::LoadResourceString(module, many), count);
}
} // namespace

NullnestDlg::NullnestDlg(HWND owner, const FolderPathList& paths, bool fromBackground)
    : winkit::Dialog(winkit::ResourceModule(), IDD_NULLNEST_DIALOG), m_owner(owner), m_pass(owner, paths, fromBackground),
      m_screenDpi(std::make_shared<ScreenDpi>()), m_layout(kSettingsKeyName)
{
    RouteMessage(WM_SIZE, &NullnestDlg::OnSize);
    RouteMessage(WM_SIZING, &NullnestDlg::OnSizing);
    RouteCommand(IDC_CHECK_ALL, &NullnestDlg::OnCheckAll);
    RouteCommand(ID_EXPLORE, &NullnestDlg::OnExplore);
    RouteCommand(ID_REMOVE_FROM_LIST, &NullnestDlg::OnRemoveFromList);
    RouteCommand(ID_COPY_PATHS, &NullnestDlg::OnCopyPaths);
}

NullnestDlg::~NullnestDlg()
{
    m_screenDpi->RemoveWatcher(this);
}

void NullnestDlg::Run()
{
    m_pass.Run(*this);
}

bool NullnestDlg::Review(std::vector<std::wstring> found, std::vector<std::wstring>& toDelete)
{
    m_found.assign(std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    if (DoModal(m_owner) != IDOK)
        return false;
    toDelete = std::move(m_toDelete);
    // Handed over to the deletion without a message in between, so the arrow never shows.
    m_deleteCursor.reset();
    return true;
}

bool NullnestDlg::OnInitDialog()
{
    m_list.Attach(Item(IDC_FOLDERS_LIST));
    m_list.SetMenuOwner(Handle());
    m_label = Item(IDC_FOUND_LABEL);

    // LoadIcon's icons are shared resources of the module: nobody destroys them.
    if (HICON icon = ::LoadIconW(Module(), MAKEINTRESOURCEW(IDI_APP)))
        ::SendMessageW(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));

    // The gaps are measured to the client area's corner as the template lays it out.
    m_layout.Attach(Handle(), m_screenDpi);
    RECT client{};
    ::GetClientRect(Handle(), &client);
    const POINT corner{client.right, client.bottom};
    m_layout.AddAnchor(IDOK, AnchorMode::Move, AnchorMode::Move, corner);
    m_layout.AddAnchor(IDCANCEL, AnchorMode::Move, AnchorMode::Move, corner);
    m_layout.AddAnchor(IDC_CHECK_ALL, AnchorMode::Keep, AnchorMode::Keep, corner);
    m_layout.AddAnchor(IDC_FOUND_LABEL, AnchorMode::Stretch, AnchorMode::Keep, corner);
    m_layout.AddAnchor(IDC_FOLDERS_LIST, AnchorMode::Stretch, AnchorMode::Stretch, corner);

    PopulateList();

    m_sizeGrip.Create(Handle(), m_screenDpi);
    m_layout.LoadSize(Handle());
    m_screenDpi->AddWatcher(this);
    // Fitted once more now that the rows (and with them the list's vertical scroll bar) are in
    // and the stored size is applied: the WM_SIZE of the window's creation came before both,
    // and a stored size equal to the template's sends none.
    FitColumn();

    // The dialog does not ask the dialog manager to set the first keyboard focus.
    return false;
}

void NullnestDlg::PopulateList()
{
    HWND list = ListHandle();
    if (!list)
        return;
    const DWORD extended = static_cast<DWORD>(::SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    ::SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, extended | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP);

    LVCOLUMNW column{};
    column.mask = LVCF_FMT;
    column.fmt = LVCFMT_LEFT;
    ::SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    ::SendMessageW(list, LVM_SETCOLUMNWIDTH, 0, MAKELPARAM(LVSCW_AUTOSIZE_USEHEADER, 0));

    FetchSystemImageList();
    if (g_systemImageList)
        ::SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(g_systemImageList));

    m_settingChecks = true;
    // Room for every row at once rather than growing with each insertion. Drawing is off while
    // the rows go in: otherwise the control updates its scroll bars at every insertion, which
    // under Wine costs about half a millisecond a row (a minute for 100,000 folders).
    ::SendMessageW(list, LVM_SETITEMCOUNT, static_cast<WPARAM>(m_found.size()), 0);
    ::SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    int index = 0;
    for (std::wstring& folder : m_found)
    {
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        item.iItem = index++;
        item.pszText = LPSTR_TEXTCALLBACKW;
        item.iImage = g_folderIconIndex;
        item.lParam = reinterpret_cast<LPARAM>(&folder);
        ::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    // Row -1: every row at once.
    LVITEMW checked{};
    checked.stateMask = LVIS_STATEIMAGEMASK;
    checked.state = INDEXTOSTATEIMAGEMASK(2);
    ::SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&checked));
    ::SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(list, nullptr, TRUE);
    m_settingChecks = false;
    UpdateButtons();

    UpdateFoundLabel();
}

int NullnestDlg::CountCheckedItems() const
{
    HWND list = ListHandle();
    const int rows = RowCount(list);
    int checked = 0;
    for (int row = 0; row < rows; ++row)
        if (IsRowChecked(list, row))
            ++checked;
    return checked;
}

void NullnestDlg::CheckAllItems(bool check)
{
    HWND list = ListHandle();
    m_settingChecks = true;
    if (list)
    {
        LVITEMW item{};
        item.stateMask = LVIS_STATEIMAGEMASK;
        item.state = INDEXTOSTATEIMAGEMASK(check ? 2u : 1u);
        ::SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
    }
    m_settingChecks = false;
    UpdateButtons();
}

void NullnestDlg::UpdateButtons()
{
    const int total = RowCount(ListHandle());
    const int checked = CountCheckedItems();
    if (HWND deleteButton = Item(IDOK))
    {
        ::SetWindowTextW(deleteButton, CountText(Module(), checked, IDS_DELETE, IDS_DELETE_ONE, IDS_DELETE_MANY).c_str());
        ::EnableWindow(deleteButton, checked > 0);
    }
    if (HWND checkAll = Item(IDC_CHECK_ALL))
    {
        const WPARAM state = checked == 0 ? BST_UNCHECKED : checked == total ? BST_CHECKED : BST_INDETERMINATE;
        ::SendMessageW(checkAll, BM_SETCHECK, state, 0);
        ::EnableWindow(checkAll, total > 0);
    }
}

void NullnestDlg::UpdateFoundLabel()
{
    if (!m_label)
        return;
    const int count = static_cast<int>(m_found.size());
    ::SetWindowTextW(m_label, CountText(Module(), count, IDS_FOUND_NONE, IDS_FOUND_ONE, IDS_FOUND_MANY).c_str());
}

bool NullnestDlg::OnNotify(const NMHDR& header, LPARAM lParam, LRESULT& result)
{
    switch (header.code)
    {
    case LVN_ITEMCHANGED:
    {
        const auto& change = *reinterpret_cast<const NMLISTVIEW*>(lParam);
        if ((change.uChanged & LVIF_STATE) && !m_settingChecks && ((change.uOldState ^ change.uNewState) & LVIS_STATEIMAGEMASK))
            UpdateButtons();
        break;
    }
    case LVN_GETDISPINFOW:
    {
        // The row's text is its entry's own string, handed out without a copy and whatever the
        // size of the request's buffer.
        auto& info = *reinterpret_cast<NMLVDISPINFOW*>(lParam);
        if ((info.item.mask & LVIF_TEXT) && info.item.lParam)
            info.item.pszText = const_cast<wchar_t*>(reinterpret_cast<const std::wstring*>(info.item.lParam)->c_str());
        break;
    }
    default:
        break;
    }
    return winkit::Dialog::OnNotify(header, lParam, result);
}

void NullnestDlg::OnCheckAll()
{
    const int total = RowCount(ListHandle());
    // From the indeterminate state a click ticks every row.
    CheckAllItems(total == 0 || CountCheckedItems() < total);
}

void NullnestDlg::OnOK()
{
    m_deleteCursor.emplace();
    m_toDelete.clear();
    HWND list = ListHandle();
    const int rows = RowCount(list);
    for (int row = 0; row < rows; ++row)
    {
        if (!IsRowChecked(list, row))
            continue;
        LVITEMW item{};
        item.mask = LVIF_PARAM;
        item.iItem = row;
        if (::SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) && item.lParam)
            m_toDelete.push_back(*reinterpret_cast<const std::wstring*>(item.lParam));
    }
    winkit::Dialog::OnOK();
}

void NullnestDlg::OnExplore()
{
    const int row = NextSelectedRow(ListHandle(), -1);
    if (row < 0 || static_cast<size_t>(row) >= m_found.size())
        return;
    const std::wstring& folder = *std::next(m_found.begin(), row);
    s_shellExecute(m_owner, L"explore", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void NullnestDlg::OnRemoveFromList()
{
    std::vector<std::wstring> removed;
    RemoveSelectedItems(removed);
    UpdateButtons();
}

void NullnestDlg::RemoveSelectedItems(std::vector<std::wstring>& removed)
{
    HWND list = ListHandle();
    if (!list)
        return;
    int row = NextSelectedRow(list, -1);
    EntriesByRow entries(m_found);
    while (row >= 0)
    {
        const std::wstring* entry = entries.At(row);
        if (!entry)
            return;
        removed.push_back(*entry);
        // The row first: its text refers to the entry's string.
        ::SendMessageW(list, LVM_DELETEITEM, static_cast<WPARAM>(row), 0);
        entries.EraseCurrent();
        // The search resumes where the deleted row was.
        row = NextSelectedRow(list, row - 1);
    }
    UpdateFoundLabel();
}

void NullnestDlg::OnCopyPaths()
{
    if (m_found.empty())
        return;
    HWND list = ListHandle();
    std::wstring text;
    int paths = 0;
    EntriesByRow entries(m_found);
    for (int row = NextSelectedRow(list, -1); row >= 0; row = NextSelectedRow(list, row))
    {
        const std::wstring* entry = entries.At(row);
        if (!entry)
            return;
        if (!text.empty())
            text += L"\r\n";
        text += *entry;
        ++paths;
    }
    // One path is copied bare; a list of several ends with a line break.
    if (paths >= 2)
        text += L"\r\n";
    if (text.empty())
        return;

    if (!::OpenClipboard(nullptr))
        return;
    ::EmptyClipboard();
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    winkit::UniqueHglobal block(::GlobalAlloc(GMEM_MOVEABLE, bytes));
    bool filled = false;
    if (block)
    {
        winkit::GlobalLockGuard<wchar_t> locked(block.get());
        if (locked)
        {
            std::memcpy(locked.get(), text.c_str(), bytes);
            filled = true;
        }
    }
    // Once placed, the block belongs to the clipboard.
    if (filled && ::SetClipboardData(CF_UNICODETEXT, block.get()))
        block.release();
    ::CloseClipboard();
}

void NullnestDlg::OnDpiChanged(UINT, UINT)
{
    // The layout reads the DPI of the moment at each resize; nothing to do here.
}

// The dialog manager's own handling of WM_SIZE and WM_SIZING does nothing that the steps below
// depend on; returning FALSE leaves it to run afterwards.
INT_PTR NullnestDlg::OnSize(WPARAM, LPARAM size)
{
    // The DPI first: the layout and the grip convert with the value of the moment.
    m_screenDpi->Refresh(Handle());
    m_layout.Arrange(LOWORD(size), HIWORD(size));
    m_sizeGrip.Reposition();
    FitColumn();
    return FALSE;
}

void NullnestDlg::FitColumn()
{
    HWND list = ListHandle();
    if (!list)
        return;
    // The client area leaves out the vertical scroll bar, so the one column never needs a
    // horizontal one.
    RECT client{};
    ::GetClientRect(list, &client);
    ::SendMessageW(list, LVM_SETCOLUMNWIDTH, 0, MAKELPARAM(client.right, 0));
}

INT_PTR NullnestDlg::OnSizing(WPARAM side, LPARAM rect)
{
    if (!rect)
        return FALSE;
    KeepMinimumSize(side, *reinterpret_cast<RECT*>(rect), m_screenDpi->Dpi(), kMinimumWidth96, kMinimumHeight96);
    return TRUE;
}

void NullnestDlg::DestroyWindow()
{
    // Every close (Delete, Cancel, Esc, the close box) passes here while the window still has
    // its size.
    HIMAGELIST checkBoxes = nullptr;
    if (Handle())
    {
        m_layout.SaveSize(Handle());
        // The list made the check boxes' state image list itself, but LVS_SHAREIMAGELISTS, which
        // keeps it from destroying the shell's small image list, keeps it from destroying that
        // one too: without this, every pass would leave one behind in the host's process. Taken
        // from the list first (the window is hidden by now), so that the list can neither draw
        // with it nor destroy it a second time.
        if (HWND list = ListHandle())
            checkBoxes = reinterpret_cast<HIMAGELIST>(::SendMessageW(list, LVM_SETIMAGELIST, LVSIL_STATE, 0));
    }
    winkit::Dialog::DestroyWindow();
    // Never the shell's list.
    if (checkBoxes && checkBoxes != g_systemImageList)
        DestroyImageList(checkBoxes);
}
