#pragma once
// The attribute probe behind QFExplorerCommandContext::GetAttributes: one attribute read per
// item, over at least the first eight items, then only until half a second has passed or all
// three kinds have been seen. The file system and the clock are parameters so that tests can
// stand in for a slow share.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "explorer_menu/QFExplorerCommandContext.h"

struct QFAttributeProbeSource
{
    // The next item, or std::nullopt when the items end. An item whose file-system path
    // cannot be had (hasPath false) is still counted against the budget.
    struct Item
    {
        bool hasPath = false;
        std::wstring path;
    };
    std::function<std::optional<Item>()> next;
    std::function<DWORD(const std::wstring& extendedPath)> attributes = [](const std::wstring& p)
    { return ::GetFileAttributesW(p.c_str()); };
    std::function<ULONGLONG()> ticks = [] { return ::GetTickCount64(); };
};

// Items examined before the time budget applies, and the budget itself.
constexpr int kAttributeProbeMinimumItems = 8;
constexpr ULONGLONG kAttributeProbeBudgetMs = 500;

QFAttributeSummary ProbeAttributes(const QFAttributeProbeSource& source);
