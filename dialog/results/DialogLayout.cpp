#include "dialog/results/DialogLayout.h"
#include "dialog/settings/Registry.h"

#include <climits>
#include <exception>
#include <utility>

DialogLayout::DialogLayout(std::wstring settingsKey) : m_settingsKey(std::move(settingsKey)) {}

void DialogLayout::Attach(HWND dialog, std::shared_ptr<ScreenDpi> screenDpi)
{
    m_dialog = dialog;
    m_screenDpi = std::move(screenDpi);
    // The gaps are recorded at the window's DPI. A dialog base that binds its object at
    // WM_INITDIALOG, and Wine, which sets the dialog procedure only after creation, never pass
    // the creation-time WM_SIZE on, so the DPI may not have been read yet.
    if (m_screenDpi && m_dialog)
        m_screenDpi->Refresh(m_dialog);
}

namespace
{
bool ClientRectOfChild(HWND dialog, HWND control, RECT& rect)
{
    if (!::GetWindowRect(control, &rect))
        return false;
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return true;
}

// A stored value above the int range (a REG_DWORD of 0xFFFFFFFF) is a huge size, not a negative
// one: cast as it is, the system would make the dialog as small as a window can be.
int StoredToInt(DWORD value)
{
    return value > static_cast<DWORD>(INT_MAX) ? INT_MAX : static_cast<int>(value);
}

// One axis of one control: the far edge goes to `farEdge`; `Move` takes the near edge along.
bool Follow(AnchorMode mode, LONG& nearEdge, LONG& farEdge, LONG newFarEdge)
{
    if (mode == AnchorMode::Keep || newFarEdge == farEdge)
        return false;
    if (mode == AnchorMode::Move)
        nearEdge += newFarEdge - farEdge;
    farEdge = newFarEdge;
    return true;
}
} // namespace

void DialogLayout::AddAnchor(int controlId, AnchorMode horizontal, AnchorMode vertical, POINT corner)
{
    if (!m_screenDpi)
        return;
    HWND control = ::GetDlgItem(m_dialog, controlId);
    RECT rect{};
    if (!control || !ClientRectOfChild(m_dialog, control, rect))
        return;
    m_anchors.push_back(LayoutAnchor{controlId, horizontal, vertical, m_screenDpi->Unscale(corner.x - rect.right),
                                     m_screenDpi->Unscale(corner.y - rect.bottom)});
}

void DialogLayout::Arrange(int clientWidth, int clientHeight)
{
    bool moved = false;
    for (const LayoutAnchor& anchor : m_anchors)
    {
        HWND control = ::GetDlgItem(m_dialog, anchor.controlId);
        RECT rect{};
        if (!control || !ClientRectOfChild(m_dialog, control, rect))
            continue;
        bool changed = Follow(anchor.horizontal, rect.left, rect.right, clientWidth - m_screenDpi->Scale(anchor.rightGap));
        changed |= Follow(anchor.vertical, rect.top, rect.bottom, clientHeight - m_screenDpi->Scale(anchor.bottomGap));
        if (changed)
        {
            // Without repainting: one invalidation of the whole dialog follows the last move.
            ::MoveWindow(control, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, FALSE);
            moved = true;
        }
    }
    if (moved)
        ::InvalidateRect(m_dialog, nullptr, TRUE);
}

bool DialogLayout::LoadSize(HWND dialog)
{
    if (!m_screenDpi)
        return false;
    DWORD width = 0;
    DWORD height = 0;
    if (!ReadStoredSize(width, height))
        return false;
    if (width == 0 || height == 0)
        return false;
    // Applied as stored, without the minimum-size limit: that only governs dragging the frame.
    // A huge value is left for the system to limit, as it limits every window's size.
    ::SetWindowPos(dialog, nullptr, 0, 0, m_screenDpi->Scale(StoredToInt(width)), m_screenDpi->Scale(StoredToInt(height)),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    RECT client{};
    ::GetClientRect(dialog, &client);
    Arrange(client.right - client.left, client.bottom - client.top);
    return true;
}

void DialogLayout::SaveSize(HWND dialog)
{
    RECT window{};
    if (!m_screenDpi || !::GetWindowRect(dialog, &window))
        return;
    const DWORD width = static_cast<DWORD>(m_screenDpi->Unscale(window.right - window.left));
    const DWORD height = static_cast<DWORD>(m_screenDpi->Unscale(window.bottom - window.top));
    // The store builds its key paths as strings; out of memory there is a failed write like any
    // other, which keeps the earlier value, and must not end the dialog (the size is stored as
    // its window goes, just before the deletion the user asked for).
    try
    {
        // The two values are one size: a new width beside an old height would open the dialog at
        // a size nobody gave it.
        Registry(m_settingsKey).SetDwordPair(kDialogWidthValue, width, kDialogHeightValue, height);
    }
    catch (const std::exception&)
    {
    }
}

bool DialogLayout::ReadStoredSize(DWORD& width, DWORD& height) const
{
    // Out of memory while reading is a failed read: the dialog keeps its template size.
    try
    {
        Registry registry(m_settingsKey);
        return registry.GetDword(kDialogWidthValue, width) && registry.GetDword(kDialogHeightValue, height);
    }
    catch (const std::exception&)
    {
        return false;
    }
}

void KeepMinimumSize(WPARAM side, RECT& rect, UINT dpi, int minWidth96, int minHeight96)
{
    const LONG minWidth = ScaleToDpi(minWidth96, dpi);
    const LONG minHeight = ScaleToDpi(minHeight96, dpi);
    if (rect.right - rect.left < minWidth)
    {
        if (side == WMSZ_LEFT || side == WMSZ_TOPLEFT || side == WMSZ_BOTTOMLEFT)
            rect.left = rect.right - minWidth;
        else
            rect.right = rect.left + minWidth;
    }
    if (rect.bottom - rect.top < minHeight)
    {
        if (side == WMSZ_BOTTOM || side == WMSZ_BOTTOMLEFT || side == WMSZ_BOTTOMRIGHT)
            rect.bottom = rect.top + minHeight;
        else
            rect.top = rect.bottom - minHeight;
    }
}
