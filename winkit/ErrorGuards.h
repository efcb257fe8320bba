#pragma once
// The error vocabulary of the shell extension's COM boundary: quiet early returns on failed
// HRESULTs and on conditions, the guard that turns an escaping exception into an HRESULT, the
// one-line failure report written to an attached debugger (never otherwise), the module's
// failure count, and fail-fast for an exception outside the standard family.
//
// The early returns carry `_EXPECTED` in their names because they report nothing: they hand
// back answers the caller is there to read (an interface or class not offered, a string kind
// not kept, a refused registry write that regsvr32 shows itself), which Explorer asks for all
// the time, so that a line for each would bury the lines worth reading. What is reported, and
// counted, is what the guards catch and what RETURN_HR_REPORTED names.
//
//   IFACEMETHODIMP Thing::Method()
//   try
//   {
//       RETURN_IF_FAILED_EXPECTED(Other());
//       ...
//       return S_OK;
//   }
//   CATCH_RETURN();
//
// The mapping of the guard: std::bad_alloc gives E_OUTOFMEMORY, any other std::exception gives
// HRESULT_FROM_WIN32(ERROR_UNHANDLED_EXCEPTION), both reported as "ReturnHr" with the message
// "std::exception: " + what(); an exception of any other type ends the process (fail-fast).
#include <windows.h>

#include <cstddef>
#include <exception>
#include <string>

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

// Returns a failed HRESULT at once, without a report or a count: the caller decides whether it
// is worth a report.
#define RETURN_IF_FAILED_EXPECTED(expr)                                                                                          \
    do                                                                                                                           \
    {                                                                                                                            \
        const HRESULT winkitHr_ = (expr);                                                                                        \
        if (FAILED(winkitHr_))                                                                                                   \
            return winkitHr_;                                                                                                    \
    } while (0)

// Returns hr when the condition holds, without a report or a count.
#define RETURN_HR_IF_EXPECTED(hr, condition)                                                                                     \
    do                                                                                                                           \
    {                                                                                                                            \
        if (condition)                                                                                                           \
            return (hr);                                                                                                         \
    } while (0)

// Reports a failure as "ReturnHr" with this source line and returns it.
#define RETURN_HR_REPORTED(hr)                                                                                                   \
    return ::winkit::ReportFailure(::winkit::FailureKind::ReturnHr, (hr), nullptr, __FILE__, __LINE__, WINKIT_RETURN_ADDRESS())

// Closes the try block of a function-try-block or an inner try: every exception becomes an
// HRESULT reported with this source line.
#define CATCH_RETURN()                                                                                                           \
    catch (...)                                                                                                                  \
    {                                                                                                                            \
        return ::winkit::ResultFromCaughtException(__FILE__, __LINE__, WINKIT_RETURN_ADDRESS());                                 \
    }
