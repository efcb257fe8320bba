#pragma once
// The error vocabulary of the shell extension's COM boundary: early returns on failed HRESULTs
// and on conditions, the guard that turns an escaping exception into an HRESULT, the one-line
// failure report written to an attached debugger (never otherwise), the module's failure count,
// and fail-fast for an exception outside the standard family.
//
// The policy is in the names. A failure is reported (and counted) unless its macro says
// `_EXPECTED`, which is kept for the answers Explorer and COM ask for all the time and are there
// to read: an interface or class not offered, a verb or string kind that is not ours, a
// selection that is not a list of files, a leaf asked for its sub-commands. A line for each of
// those would bury the lines worth reading. Everything else is reported: a null out pointer, a
// caller's bad argument, and out of memory, which is reported the same way wherever it is met
// (RETURN_IF_NULL_ALLOC for an allocation that answers null, the guard for std::bad_alloc).
//
//   IFACEMETHODIMP Thing::Method(Out** out)
//   try
//   {
//       RETURN_HR_IF(E_POINTER, !out);
//       RETURN_IF_FAILED_EXPECTED(AskTheSelection());
//       ...
//       return S_OK;
//   }
//   CATCH_RETURN();
//
// The mapping of the guard: std::bad_alloc gives E_OUTOFMEMORY, any other std::exception gives
// HRESULT_FROM_WIN32(ERROR_UNHANDLED_EXCEPTION), both reported as "ReturnHr" with the message
// "std::exception: " + what(); an exception of any other type ends the process (fail-fast).
//
// Each macro checks at compile time what it is given: an HRESULT where it takes one (a BOOL, a
// DWORD error code or a bool there would compile and mean something else), and a bool or a
// Win32 BOOL where it takes a condition (an HRESULT there would read S_OK as false and every
// failure as true).
#include <windows.h>

#include <cstddef>
#include <exception>
#include <string>
#include <type_traits>

#if defined(_MSC_VER)
#include <intrin.h>
#pragma intrinsic(_ReturnAddress)
#define WINKIT_RETURN_ADDRESS() _ReturnAddress()
#else
#define WINKIT_RETURN_ADDRESS() __builtin_return_address(0)
#endif

namespace winkit
{
// 0x8007023E.
constexpr HRESULT kUnhandledExceptionHr = static_cast<HRESULT>(0x8007023EL);

enum class FailureKind
{
    ReturnHr,
    FailFast,
};

// Everything one report line is made of.
struct FailureReport
{
    FailureKind kind = FailureKind::ReturnHr;
    HRESULT hr = S_OK;
    const wchar_t* message = nullptr; // optional
    const char* file = nullptr;       // optional
    unsigned line = 0;
    void* returnAddress = nullptr; // where the failing method returns to
    void* callerAddress = nullptr; // inside the guard that reported
    ULONG failureCount = 0;
    DWORD threadId = 0;
};

// Counts the failure and, only while a debugger is attached, writes its line with
// OutputDebugStringW. A FailFast report, or a ReturnHr report carrying a success code, ends the
// process. Returns hr.
HRESULT ReportFailure(FailureKind kind, HRESULT hr, const wchar_t* message, const char* file, unsigned line,
                      void* returnAddress) noexcept;

// For use inside catch (...): maps the exception in flight, reports it and returns the HRESULT
// (or ends the process for an exception outside the standard family).
HRESULT ResultFromCaughtException(const char* file, unsigned line, void* returnAddress) noexcept;

// Failures reported by this module so far (the first report shows 1).
ULONG FailureCount() noexcept;

// This module's file name without folder, in the ANSI code page, at most 63 characters; looked
// up once.
const char* ReportingModuleName() noexcept;

// The report line exactly as it goes to the debugger (at most 2047 characters).
std::wstring FormatFailureLine(const FailureReport& report, const char* moduleName);

// An exception's text as the product shows it (in a failed run's box and in the report's
// message), written into `buffer` (`capacity` characters, terminated) without allocating, so
// that it can be built while memory is short. The standard library's out-of-memory exceptions
// and a bare std::exception read the same whatever C++ runtime the build has: "bad allocation",
// "bad array new length", "Unknown exception" (libstdc++ says "std::bad_alloc",
// "std::bad_array_new_length", "std::exception"). Any other text is taken as UTF-8; a text too
// long for the buffer is cut at a character's boundary. False, with an empty buffer, when there
// is no text or it cannot be converted.
bool ExceptionText(const std::exception& exception, wchar_t* buffer, size_t capacity) noexcept;

// Wine cannot unwind a C++ exception in a process that a debugger is attached to, so tests
// stand in for the debugger check to see the guards' lines (through a DBWIN listener). Null
// restores the real check, IsDebuggerPresent.
void SetDebuggerCheckForTesting(bool (*check)()) noexcept;
} // namespace winkit

namespace winkit::guard_types
{
// What the macros below hand their arguments through: each compiles only for the type its macro
// takes. The argument is taken by value, so references and const fall away before the check.
template <typename T> constexpr HRESULT Hresult(T hr) noexcept
{
    static_assert(std::is_same_v<T, HRESULT>, "this error macro takes an HRESULT");
    return hr;
}

template <typename T> constexpr bool Condition(T condition) noexcept
{
    static_assert(std::is_same_v<T, bool> || std::is_same_v<T, BOOL>, "this error macro takes a bool or a BOOL condition");
    return condition ? true : false;
}

// A pointer, or an owner of one (a class that tells whether it holds anything).
template <typename T> constexpr bool Allocated(const T& pointer) noexcept
{
    static_assert(std::is_pointer_v<T> || std::is_class_v<T>, "this error macro takes a pointer or an owner of one");
    return pointer ? true : false;
}
} // namespace winkit::guard_types

// Returns a failed HRESULT at once, without a report or a count: only for answers that are asked
// for all the time (see above).
#define RETURN_IF_FAILED_EXPECTED(expr)                                                                                          \
    do                                                                                                                           \
    {                                                                                                                            \
        const HRESULT winkitHr_ = ::winkit::guard_types::Hresult(expr);                                                          \
        if (FAILED(winkitHr_))                                                                                                   \
            return winkitHr_;                                                                                                    \
    } while (0)

// Returns hr when the condition holds, without a report or a count: only for answers that are
// asked for all the time (see above). hr is read after the condition, so it may take the last
// error that the condition's own call left.
#define RETURN_HR_IF_EXPECTED(hr, condition)                                                                                     \
    do                                                                                                                           \
    {                                                                                                                            \
        if (::winkit::guard_types::Condition(condition))                                                                         \
            return ::winkit::guard_types::Hresult(hr);                                                                           \
    } while (0)

// Reports a failure as "ReturnHr" with this source line and returns it.
#define RETURN_HR_REPORTED(hr)                                                                                                   \
    return ::winkit::ReportFailure(::winkit::FailureKind::ReturnHr, ::winkit::guard_types::Hresult(hr), nullptr, __FILE__,       \
                                   __LINE__, WINKIT_RETURN_ADDRESS())

// Reports hr and returns it when the condition holds; hr is read after the condition.
#define RETURN_HR_IF(hr, condition)                                                                                              \
    do                                                                                                                           \
    {                                                                                                                            \
        if (::winkit::guard_types::Condition(condition))                                                                         \
            RETURN_HR_REPORTED(hr);                                                                                              \
    } while (0)

// Reports E_OUTOFMEMORY and returns it when an allocation answered null (a pointer, or an owner
// of one, that is empty).
#define RETURN_IF_NULL_ALLOC(pointer)                                                                                            \
    do                                                                                                                           \
    {                                                                                                                            \
        if (!::winkit::guard_types::Allocated(pointer))                                                                          \
            RETURN_HR_REPORTED(E_OUTOFMEMORY);                                                                                   \
    } while (0)

// Closes the try block of a function-try-block or an inner try: every exception becomes an
// HRESULT reported with this source line.
#define CATCH_RETURN()                                                                                                           \
    catch (...)                                                                                                                  \
    {                                                                                                                            \
        return ::winkit::ResultFromCaughtException(__FILE__, __LINE__, WINKIT_RETURN_ADDRESS());                                 \
    }
