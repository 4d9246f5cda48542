// The file calls of saving on Windows, wide-character ones, so that names in any script work:
// exclusive creation, and replacement through a temporary file and MoveFileExW.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "save_files.h"
#include "win32_text.h"

namespace {

// Writes all of `bytes` to `file`, has them on the disk and closes it; returns why it failed, or
// "". On the disk before the kit says "saved", and before a new file takes an old one's place: a
// crash then leaves the old picture or the new one, never an empty or half-written file.
std::string write_and_close(HANDLE file, const std::string& bytes) {
    std::string reason;
    for (size_t done = 0; reason.empty() && done < bytes.size();) {
        // WriteFile takes a 32-bit count.
        const auto chunk   = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
        DWORD      written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr)) {
            reason = system_reason(GetLastError());
        } else if (written == 0) {
            reason = system_reason(ERROR_DISK_FULL);
        }
        done += written;
    }
    if (reason.empty() && !FlushFileBuffers(file)) reason = system_reason(GetLastError());
    if (!CloseHandle(file) && reason.empty()) reason = system_reason(GetLastError());
    return reason;
}

HANDLE create_new(const WideText& name) {
    return CreateFileW(name.data(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

bool already_there(DWORD error) {
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

// Whether the last part of `path` is a name Windows keeps for a device (CON, PRN, AUX, NUL, COM1
// to COM9, LPT1 to LPT9), whatever follows its first dot and in any case: a file of that name
// cannot be made, and each call fails with a different, misleading reason.
bool device_name(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    std::string  base  = path.substr(slash == std::string::npos ? 0 : slash + 1);
    base               = base.substr(0, base.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
    return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
           base[3] >= '1' && base[3] <= '9';
}

}  // namespace

std::string create_file(const std::string& name, const std::string& bytes, bool& taken) {
    const WideText wide = wide_text(name);
    const HANDLE   file = create_new(wide);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        taken             = already_there(error);
        return system_reason(error);
    }
    taken                    = false;
    const std::string reason = write_and_close(file, bytes);
    if (!reason.empty()) DeleteFileW(wide.data());
    return reason;
}

std::string replace_file(const std::string& path, const std::string& bytes) {
    if (device_name(path)) return "a name Windows reserves for a device";
    // Beside `path`, on the same volume: only there does the move replace it in one step.
    const WideText target = wide_text(path);
    // The move would take a read-only file's place as a writable one (Wine) or fail saying only
    // that access is denied (Windows).
    const DWORD attributes = GetFileAttributesW(target.data());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return "the file there is read-only";
    }
    WideText temp;
    HANDLE   file = INVALID_HANDLE_VALUE;
    for (int n = 0; file == INVALID_HANDLE_VALUE && n < 100; ++n) {
        temp = wide_text(path + "." + std::to_string(GetCurrentProcessId()) + "-" +
                         std::to_string(n) + ".tmp");
        file = create_new(temp);
        if (file == INVALID_HANDLE_VALUE && !already_there(GetLastError())) break;
    }
    if (file == INVALID_HANDLE_VALUE) return system_reason(GetLastError());
    std::string reason = write_and_close(file, bytes);
    if (reason.empty() && !MoveFileExW(temp.data(), target.data(),
                                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        reason = system_reason(GetLastError());
    }
    if (!reason.empty()) DeleteFileW(temp.data());
    return reason;
}

bool file_exists(const std::string& name) {
    return GetFileAttributesW(wide_text(name).data()) != INVALID_FILE_ATTRIBUTES;
}

std::string current_folder() {
    const DWORD          size = GetCurrentDirectoryW(0, nullptr);
    std::vector<wchar_t> folder(size + 1);
    const DWORD          n = GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
    return n > 0 && n < folder.size() ? utf8_text(folder.data(), n) : std::string();
}

SaveFolder folder_of(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) {
        // Windows keeps a running program's current folder from being removed.
        const std::string folder = current_folder();
        return {folder.empty() ? "the current folder" : folder, false};
    }
    // A drive's root keeps its backslash.
    const std::string folder = path.substr(0, slash == 2 && path[1] == ':' ? 3 : slash);
    const bool  missing = GetFileAttributesW(wide_text(folder).data()) == INVALID_FILE_ATTRIBUTES;
    const DWORD error   = GetLastError();
    return {folder, missing && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)};
}
