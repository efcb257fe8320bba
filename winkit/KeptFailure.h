#pragma once
// The one way a window procedure of ours keeps an exception. An exception must never unwind
// through the window manager's frames, which may swallow it or end the thread depending on the
// path the message took; the procedure keeps it instead and the code that runs the window (a
// modal loop, or the scan that pumps the progress window) throws it again on its own stack.
// Only the first is kept: it is the failure the caller must see, the later ones follow from it.
#include <exception>
#include <utility>

namespace winkit
{
class KeptFailure
{
public:
    // Runs `handler` and returns its answer; when it throws, keeps the exception, calls
    // `onKept` and returns `failed`.
    template <typename Result, typename Handler, typename OnKept>
    Result Guard(Handler&& handler, Result failed, OnKept&& onKept) noexcept
    {
        try
        {
            return handler();
        }
        catch (...)
        {
            if (!m_failure)
                m_failure = std::current_exception();
            onKept();
            return failed;
        }
    }

    explicit operator bool() const noexcept { return static_cast<bool>(m_failure); }
    void Clear() noexcept { m_failure = nullptr; }
    // Throws the kept exception, once; nothing when none is kept.
    void Rethrow()
    {
        if (m_failure)
            std::rethrow_exception(std::exchange(m_failure, nullptr));
    }

private:
    std::exception_ptr m_failure;
};
} // namespace winkit
