// UTF-8 and UTF-16, the system's reasons, and the console and its standard error, for the Windows
// kit.
#include "win32_text.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "backend.h"

WideText wide_text(const std::string& text) {
    const int size = static_cast<int>(text.size());
    const int n    = size > 0 ? MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0) : 0;
    WideText  out(static_cast<size_t>(n > 0 ? n : 0) + 1, L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), n);
    return out;
}

std::string utf8_text(const wchar_t* text, std::size_t length) {
    if (length == 0) return {};
    const int   size = static_cast<int>(length);
    const int   n    = WideCharToMultiByte(CP_UTF8, 0, text, size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, size, out.data(), n, nullptr, nullptr);
    return out;
}

std::string utf8_text(const wchar_t* text) { return utf8_text(text, wcslen(text)); }

std::string system_reason(unsigned long code) {
    // Some calls fail without setting an error code; "success" would mislead.
    if (code == 0) return "Windows gives no reason";
    wchar_t     text[512] = L"";
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, text, 512, nullptr);
    std::string s = utf8_text(text, n);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    if (s.empty()) s = "error " + std::to_string(code);
    return s;
}

bool system_failure(char* reason, std::size_t size, const char* what, unsigned long code) {
    return core_reason(reason, size, "%s: %s", what, system_reason(code).c_str());
}

void write_error_line(const char* line) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr)));
    DWORD      mode   = 0;
    // A console takes its text in UTF-16; bytes it would read in its own code page.
    if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        std::fflush(stderr);
        const WideText text    = wide_text(line);
        DWORD          written = 0;
        if (WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size() - 1), &written,
                          nullptr)) {
            return;
        }
    }
    // At once: Windows' C library holds back a line to a pipe until it is flushed.
    std::fputs(line, stderr);
    std::fflush(stderr);
}

bool greet_own_console(const std::string& name) {
    // Alone among the processes attached to a console window: no shell shares it, and the user
    // may not know what it waits for. A terminal that Wine shows the console in has no window.
    DWORD processes[2];
    if (GetConsoleProcessList(processes, 2) != 1 || GetConsoleWindow() == nullptr) return false;
    SetConsoleTitleW(wide_text(name).data());
    core_tell("press Enter here to end the program");
    return true;
}
