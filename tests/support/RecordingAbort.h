#pragma once
#include "dialog/engine/MAbortBase.h"

#include <string>
#include <vector>

namespace enginetest
{
// Records every folder the scan reports; answers "cancelled" from the `abortAt`-th folder on.
class RecordingAbort final : public MAbortBase
{
public:
    explicit RecordingAbort(size_t abortAt = 0) : m_abortAt(abortAt) {}
    void ReportFolder(const wchar_t* path) override { reported.emplace_back(path); }
    bool IsAborted() override
    {
        ++asked;
        return m_abortAt != 0 && reported.size() >= m_abortAt;
    }
    std::vector<std::wstring> reported;
    size_t asked = 0;

private:
    size_t m_abortAt;
};
} // namespace enginetest
