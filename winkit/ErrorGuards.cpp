#include "winkit/ErrorGuards.h"

#include "winkit/Module.h"
#include "winkit/WideText.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <exception>
#include <initializer_list>
#include <new>
#include <string_view>
#include <typeinfo>

namespace winkit
{
namespace
{
std::atomic<ULONG> g_failureCount{0};
std::atomic<bool (*)()> g_debuggerCheck{nullptr};

bool DebuggerAttached() noexcept
{
    if (auto check = g_debuggerCheck.load(std::memory_order_acquire))
        return check();
    return ::IsDebuggerPresent() != FALSE;
}

// The longest line handed to OutputDebugStringW, terminator included.
constexpr size_t kMaxLine = 2048;

// Pointers print as the platform's "%p" does: upper-case hex, padded to the pointer's width.
std::wstring PointerText(const void* p)
{
    wchar_t buffer[2 * sizeof(void*) + 1];
    std::swprintf(buffer, sizeof(buffer) / sizeof(buffer[0]), L"%0*llX", static_cast<int>(2 * sizeof(void*)),
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
    return buffer;
}

std::wstring AnsiToWide(const char* text)
{
    return text ? MultiByteToWide(CP_ACP, text) : std::wstring();
}

std::wstring SystemMessage(HRESULT hr)
{
    wchar_t buffer[256] = {};
    DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(hr),
                                    0x400, buffer, 255, nullptr);
    return std::wstring(buffer, length);
}

std::wstring Format(const wchar_t* format, ...)
{
    wchar_t buffer[64];
    va_list args;
    va_start(args, format);
    int n = std::vswprintf(buffer, sizeof(buffer) / sizeof(buffer[0]), format, args);
    va_end(args);
    return n > 0 ? std::wstring(buffer, static_cast<size_t>(n)) : std::wstring();
}

[[noreturn]] void FailFastNow(HRESULT hr) noexcept
{
    using RaiseFailFastFn = VOID(WINAPI*)(PEXCEPTION_RECORD, PCONTEXT, DWORD);
    EXCEPTION_RECORD record = {};
    record.ExceptionCode = 0xC0000409; // STATUS_STACK_BUFFER_OVERRUN, the code of every fail-fast
    record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
    record.NumberParameters = 1;
    record.ExceptionInformation[0] = static_cast<ULONG_PTR>(static_cast<ULONG>(hr));
    // Looked up at run time: kernelbase on current systems, kernel32 on older ones.
    for (const wchar_t* dll : {L"kernelbase.dll", L"kernel32.dll"})
    {
        if (HMODULE module = ::GetModuleHandleW(dll))
        {
            auto raise =
                reinterpret_cast<RaiseFailFastFn>(reinterpret_cast<void*>(::GetProcAddress(module, "RaiseFailFastException")));
            if (raise)
                raise(&record, nullptr, 0);
        }
    }
#if defined(_MSC_VER)
    __fastfail(FAST_FAIL_FATAL_APP_EXIT);
#endif
    // No fast-fail trap in this compiler's headers: end the process without unwinding.
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(hr));
    for (;;)
        ::Sleep(INFINITE);
}

void WriteReport(const FailureReport& report) noexcept
{
    if (!DebuggerAttached())
        return;
    try
    {
        std::wstring line = FormatFailureLine(report, ReportingModuleName());
        ::OutputDebugStringW(line.c_str());
    }
    catch (...)
    {
        // Out of memory while formatting: the report is lost, the failure is still returned.
    }
}

HRESULT Report(FailureKind kind, HRESULT hr, const wchar_t* message, const char* file, unsigned line, void* returnAddress,
               void* callerAddress) noexcept
{
    if (kind == FailureKind::ReturnHr && SUCCEEDED(hr))
        FailFastNow(hr);
    FailureReport report;
    report.kind = kind;
    report.hr = hr;
    report.message = message;
    report.file = file;
    report.line = line;
    report.returnAddress = returnAddress;
    report.callerAddress = callerAddress;
    report.failureCount = g_failureCount.fetch_add(1, std::memory_order_relaxed) + 1;
    report.threadId = ::GetCurrentThreadId();
    WriteReport(report);
    if (kind == FailureKind::FailFast)
        FailFastNow(hr);
    return hr;
}

HRESULT ReportException(HRESULT hr, const std::exception& exception, const char* file, unsigned line, void* returnAddress,
                        void* callerAddress) noexcept
{
    // Built in place: the report of an out-of-memory failure keeps its message.
    constexpr wchar_t kPrefix[] = L"std::exception: ";
    constexpr size_t kPrefixChars = sizeof(kPrefix) / sizeof(kPrefix[0]) - 1;
    wchar_t message[kMaxLine];
    std::wmemcpy(message, kPrefix, kPrefixChars);
    ExceptionText(exception, message + kPrefixChars, kMaxLine - kPrefixChars);
    return Report(FailureKind::ReturnHr, hr, message, file, line, returnAddress, callerAddress);
}

// Visual C++'s runtime words these; libstdc++ gives the class names instead.
const wchar_t* RuntimeNeutralText(const std::exception& exception) noexcept
{
    if (dynamic_cast<const std::bad_array_new_length*>(&exception))
        return L"bad array new length";
    if (dynamic_cast<const std::bad_alloc*>(&exception))
        return L"bad allocation";
    if (typeid(exception) == typeid(std::exception))
        return L"Unknown exception";
    return nullptr;
}

// This module's file name without folder, narrowed into `name`; left empty when a step fails.
// Only the one thread that looks the name up runs this (ReportingModuleName).
void LookUpModuleName(char (&name)[64]) noexcept
{
    HMODULE self = nullptr;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCWSTR>(&g_failureCount), &self))
        return;
    // Room for the longest path, so that the name is never cut; static, as it is too large for
    // a stack that may be short already.
    static wchar_t path[kLongestPathChars];
    const DWORD length = ::GetModuleFileNameW(self, path, kLongestPathChars);
    if (length == 0 || length >= kLongestPathChars)
        return;
    const wchar_t* fileName = path;
    for (const wchar_t* c = fileName; *c; ++c)
        if (*c == L'\\' || *c == L'/')
            fileName = c + 1;
    char narrow[MAX_PATH * 2] = {};
    if (::WideCharToMultiByte(CP_ACP, 0, fileName, -1, narrow, sizeof(narrow), nullptr, nullptr) <= 0)
        return;
    // Cut to the buffer; the last byte stays the terminating zero.
    std::string_view(narrow).copy(name, sizeof(name) - 1);
}
} // namespace

bool ExceptionText(const std::exception& exception, wchar_t* buffer, size_t capacity) noexcept
{
    if (!buffer || capacity == 0)
        return false;
    buffer[0] = L'\0';
    if (capacity == 1)
        return false;
    if (const wchar_t* text = RuntimeNeutralText(exception))
    {
        const size_t length = std::min(std::wcslen(text), capacity - 1);
        std::wmemcpy(buffer, text, length);
        buffer[length] = L'\0';
        return length > 0;
    }
    const char* text = exception.what();
    if (!text || !*text)
        return false;
    // A UTF-8 sequence never gives more UTF-16 units than it has bytes, so a prefix of at most
    // capacity - 1 bytes always fits; it is cut before a continuation byte (10xxxxxx).
    size_t bytes = std::strlen(text);
    if (bytes > capacity - 1)
    {
        bytes = capacity - 1;
        while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80)
            --bytes;
    }
    if (bytes == 0 || bytes > static_cast<size_t>(INT_MAX))
        return false;
    const int written = ::MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(bytes), buffer,
                                              static_cast<int>(std::min<size_t>(capacity - 1, INT_MAX)));
    if (written <= 0)
        return false;
    buffer[written] = L'\0';
    return true;
}

const char* ReportingModuleName() noexcept
{
    // Looked up once without std::call_once: a lookup that threw inside it (out of memory) left
    // the once flag stuck under mingw-w64's threads, and the next report blocked for good. The
    // lookup allocates nothing, so it also names the module in the first report of an
    // out-of-memory failure. 0: not looked up, 1: being looked up, 2: done.
    static std::atomic<int> state{0};
    static char name[64] = {};
    int expected = 0;
    if (state.compare_exchange_strong(expected, 1, std::memory_order_acq_rel))
    {
        LookUpModuleName(name);
        state.store(2, std::memory_order_release);
    }
    else
    {
        // Another thread is looking it up: a few system calls, none of which waits.
        while (state.load(std::memory_order_acquire) != 2)
            ::SwitchToThread();
    }
    return name;
}

std::wstring FormatFailureLine(const FailureReport& report, const char* moduleName)
{
    std::wstring line;
    std::wstring module = AnsiToWide(moduleName);
    if (report.file)
        line += AnsiToWide(report.file) + L"(" + Format(L"%u", report.line) + L")\\";
    line += module + L"!" + PointerText(report.returnAddress) + L": ";
    line += L"(caller: " + PointerText(report.callerAddress) + L") ";
    line += report.kind == FailureKind::FailFast ? L"FailFast" : L"ReturnHr";
    line += Format(L"(%d) tid(%x) %08X ", static_cast<int>(report.failureCount), static_cast<unsigned>(report.threadId),
                   static_cast<unsigned>(report.hr));
    line += SystemMessage(report.hr);
    if (report.message)
    {
        line += L"    Msg:[";
        line += report.message;
        line += L"] \n";
    }
    if (line.size() > kMaxLine - 1)
        line.resize(kMaxLine - 1);
    return line;
}

// Kept out of line (callers are in other translation units): its own return address is the
// place inside the guard that reported.
HRESULT ReportFailure(FailureKind kind, HRESULT hr, const wchar_t* message, const char* file, unsigned line,
                      void* returnAddress) noexcept
{
    return Report(kind, hr, message, file, line, returnAddress, WINKIT_RETURN_ADDRESS());
}

// Kept out of line (callers are in other translation units): its own return address is the
// place inside the guard that reported.
HRESULT ResultFromCaughtException(const char* file, unsigned line, void* returnAddress) noexcept
{
    void* callerAddress = WINKIT_RETURN_ADDRESS();
    try
    {
        throw;
    }
    catch (const std::bad_alloc& e)
    {
        return ReportException(E_OUTOFMEMORY, e, file, line, returnAddress, callerAddress);
    }
    catch (const std::exception& e)
    {
        return ReportException(kUnhandledExceptionHr, e, file, line, returnAddress, callerAddress);
    }
    catch (...)
    {
        Report(FailureKind::FailFast, kUnhandledExceptionHr, nullptr, file, line, returnAddress, callerAddress);
    }
    return kUnhandledExceptionHr;
}

void SetDebuggerCheckForTesting(bool (*check)()) noexcept
{
    g_debuggerCheck.store(check, std::memory_order_release);
}

ULONG FailureCount() noexcept
{
    return g_failureCount.load(std::memory_order_acquire);
}
} // namespace winkit
