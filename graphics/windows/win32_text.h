// Text between the kit's UTF-8 and Windows' UTF-16, the system's reasons for failures, and
// standard error and the console as a Windows console shows them. Windows builds only.
#ifndef WIN32_TEXT_H
#define WIN32_TEXT_H

#include <cstddef>
#include <string>
#include <vector>

// UTF-16 text ending in a NUL, as the wide-character calls take it. Not std::wstring: that would
// link all of libstdc++'s wide strings, 20 KB, for a few conversions.
using WideText = std::vector<wchar_t>;

// `text` (UTF-8) as UTF-16; a byte that is not UTF-8 becomes U+FFFD.
WideText wide_text(const std::string& text);

// `length` UTF-16 units of `text`, or all of it up to its NUL, as UTF-8.
std::string utf8_text(const wchar_t* text, std::size_t length);
std::string utf8_text(const wchar_t* text);

// The system's description of error `code` (as GetLastError gives it), without its line end.
std::string system_reason(unsigned long code);

// Writes "what: the system's reason for `code`" into `reason` (cut to `size`) and returns false.
bool system_failure(char* reason, std::size_t size, const char* what, unsigned long code);

// Writes `line` (UTF-8, its line end included) to standard error: as UTF-16 to a console, which
// shows every script that way; its bytes as they are to a file or a pipe.
void write_error_line(const char* line);

// When the program has a console window of its own (started from Explorer, say, not from a shell
// that shares it): titles it `name` and says there, once, that Enter ends the program. Whether it
// did.
bool greet_own_console(const std::string& name);

#endif  // WIN32_TEXT_H
