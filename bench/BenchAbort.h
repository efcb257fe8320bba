#pragma once
// The scan's and the deletion's window when nobody watches: it shows nothing and never cancels,
// so the figures hold the engine's own work only (the progress window's pump is measured apart).
#include "dialog/engine/MAbortBase.h"

namespace bench
{
class NoWindow final : public MAbortBase
{
public:
    void ReportFolder(const wchar_t*) override {}
    bool IsAborted() override { return false; }
};
} // namespace bench
