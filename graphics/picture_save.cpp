// Saved pictures as files, on the desktops: Ctrl+S under the first free name, never overwriting,
// and "save as" a chosen name.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "graphics_backend.h"
#include "picture_file.h"

#ifndef O_BINARY
#define O_BINARY 0  // only Windows tells text from binary files
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC 0  // Windows starts no program with our descriptors
#endif

namespace {

std::string saved_name(int n) {
    char name[512];
    kit_saved_name(n, name, sizeof name);
    return name;
}

// Says that `path` could not be saved and why, naming the folder it was to go in: a folder
// removed since the program started is said to be gone, not taken for a missing file.
void say_not_saved(const std::string& path, const std::string& reason) {
    const size_t slash = path.find_last_of("/\\");
    std::string  folder, name = path;
    bool         gone = false;
    if (slash != std::string::npos) {
        folder = path.substr(0, slash == 0 ? 1 : slash);
        name   = path.substr(slash + 1);
        gone   = access(folder.c_str(), F_OK) != 0 && errno == ENOENT;
    } else if (char* cwd = getcwd(nullptr, 0)) {
        folder = cwd;
        std::free(cwd);
    } else {
        gone   = errno == ENOENT;
        folder = "the current folder";
#ifdef __linux__
        // Linux still knows a removed folder's name, with " (deleted)" after it.
        char      link[4096];
        const int n = static_cast<int>(readlink("/proc/self/cwd", link, sizeof link - 1));
        if (n > 0) folder = std::string(link, static_cast<size_t>(n));
        const std::string deleted = " (deleted)";
        if (folder.size() > deleted.size() &&
            folder.compare(folder.size() - deleted.size(), deleted.size(), deleted) == 0) {
            folder.erase(folder.size() - deleted.size());
        }
#endif
    }
    if (gone) {
        kit_say(("cannot save in " + folder).c_str(), "it no longer exists");
    } else {
        kit_say(("cannot save " + name + " in " + folder).c_str(), reason.c_str());
    }
}

// Writes all of `bytes` to `fd` and closes it; returns why it failed, or "".
std::string write_all(int fd, const std::string& bytes) {
    std::string reason = write_bytes(fd, bytes);
    // A full disk may show only when the file is closed.
    if (close(fd) != 0 && reason.empty()) reason = std::strerror(errno);
    return reason;
}

std::string picture_bytes(bool bmp) {
    return bmp ? bmp_file(kit_picture(), KIT_WIDTH, KIT_HEIGHT, kit_palette, 16)
               : png_file(kit_picture(), KIT_WIDTH, KIT_HEIGHT, kit_palette, 16);
}

bool ends_in_bmp(const std::string& path) {
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return tail == ".bmp";
}

// Writes the picture shown to the file `fd` was opened on; a failed file is removed, so no
// broken picture is left behind.
bool finish_save(int fd, const std::string& path, bool bmp) {
    std::string reason;
    try {
        reason = write_all(fd, picture_bytes(bmp));
    } catch (const std::exception& e) {
        close(fd);
        reason = e.what();
    }
    if (!reason.empty()) {
        unlink(path.c_str());
        say_not_saved(path, reason);
        return false;
    }
    const bool  relative = path.find_first_of("/\\") == std::string::npos;
    char*       dir      = relative ? getcwd(nullptr, 0) : nullptr;
    std::string where    = relative ? (dir != nullptr ? dir : ".") : "";
    std::free(dir);
    // Joined as the folder's own name is: Windows names folders with backslashes.
    if (relative) where += where.find('\\') != std::string::npos ? "\\" : "/";
    std::fprintf(stderr, "%s: saved %s%s\n", backend_program_name(), where.c_str(), path.c_str());
    return true;
}

}  // namespace

extern "C" const char* kit_free_name(void) {
    static std::string name;
    int                n = 1;
    do name = saved_name(n);
    while (access(name.c_str(), F_OK) == 0 && ++n <= 1000000);
    return name.c_str();
}

extern "C" void kit_save(void) {
    kit_refresh();
    // Exclusive creation: an existing name, a dangling link included, is never written through.
    // Only EEXIST moves on to the next N, so a folder that refuses files fails at once.
    std::string name;
    int         fd = -1;
    for (int n = 1; fd < 0 && n <= 1000000; ++n) {
        name = saved_name(n);
        fd   = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_BINARY | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        say_not_saved(name, std::strerror(errno));
        return;
    }
    finish_save(fd, name, false);
}

extern "C" bool kit_save_as(const char* path) {
    kit_refresh();
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_BINARY | O_CLOEXEC, 0666);
    if (fd < 0) {
        say_not_saved(path, std::strerror(errno));
        return false;
    }
    return finish_save(fd, path, ends_in_bmp(path));
}
