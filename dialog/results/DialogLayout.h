#pragma once
// Keeps anchored controls at their distance to the right and bottom edges of a resizable
// dialog's client area, and restores and stores the dialog's outer size through the settings
// store. Every distance is kept in 96-DPI units, so the proportions survive a DPI change.
#include "dialog/results/ScreenDpi.h"

#include <windows.h>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class AnchorMode : std::int32_t
{
    Keep = 0,    // that axis of the control is never touched
    Stretch = 1, // the right (bottom) edge follows the dialog, the left (top) edge stays
    Move = 2,    // both edges follow the dialog, the size on that axis stays
};

struct LayoutAnchor
{
    std::int32_t controlId;
    AnchorMode horizontal;
    AnchorMode vertical;
    std::int32_t rightGap;  // 96-DPI units
    std::int32_t bottomGap; // 96-DPI units
};

class DialogLayout
{
public:
    // `settingsKey`: where the settings store keeps the size (Registry).
    explicit DialogLayout(std::wstring settingsKey);

    void Attach(HWND dialog, std::shared_ptr<ScreenDpi> screenDpi);
    // `corner` is the bottom-right corner of the dialog's client area, in client coordinates.
    // A control the dialog does not have gets no anchor.
    void AddAnchor(int controlId, AnchorMode horizontal, AnchorMode vertical, POINT corner);
    // Places the anchored controls for a client area of the given size, in pixels.
    void Arrange(int clientWidth, int clientHeight);
    // Applies the stored size, when both values are there and non-zero; true when it did.
    bool LoadSize(HWND dialog);
    // Stores the dialog's outer size in 96-DPI units, both values or neither; a failed write (out
    // of memory included) keeps the earlier size and is otherwise ignored.
    void SaveSize(HWND dialog);

    const std::vector<LayoutAnchor>& Anchors() const { return m_anchors; }

private:
    // Both stored values; false when either cannot be read, for whatever reason.
    bool ReadStoredSize(DWORD& width, DWORD& height) const;

    std::wstring m_settingsKey;
    HWND m_dialog = nullptr;
    std::shared_ptr<ScreenDpi> m_screenDpi;
    std::vector<LayoutAnchor> m_anchors;
};

// The settings under the product key: the results dialog's outer size in 96-DPI units.
constexpr wchar_t kDialogWidthValue[] = L"NullnestDlgWidth";
constexpr wchar_t kDialogHeightValue[] = L"NullnestDlgHeight";

// WM_SIZING: keeps the rectangle being dragged (screen coordinates) at least minWidth96 by
// minHeight96 (96-DPI units, outer size) at `dpi`, by moving the dragged edge back, so the
// opposite edge stays where it is.
void KeepMinimumSize(WPARAM side, RECT& rect, UINT dpi, int minWidth96, int minHeight96);
