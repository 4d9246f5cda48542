// The file calls of saving on POSIX systems: exclusive creation, and replacement through a
// temporary file and rename.
#include "posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "save_files.h"

namespace {

// Writes all of `bytes` to `fd`, on the disk before anything names them, and closes it; returns
// why it failed, or "". Without it a power cut could leave an empty file under the new name, or
// under the old file's in place of both pictures.
std::string write_and_close(int fd, const std::string& bytes) {
    std::string reason = write_bytes(fd, bytes);
    if (reason.empty() && fsync(fd) != 0) reason = std::strerror(errno);
    // A full disk may show only when the file is closed.
    if (close(fd) != 0 && reason.empty()) reason = std::strerror(errno);
    return reason;
}

// Puts the folder of `path`, with the name just made or replaced in it, on the disk; returns why
// it could not, or "". A file system that cannot sync a folder (EINVAL) keeps its names itself.
std::string sync_folder(const std::string& path) {
    const size_t      slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    std::string reason = fsync(fd) != 0 && errno != EINVAL ? std::strerror(errno) : "";
    close(fd);
    return reason;
}

}  // namespace

std::string create_file(const std::string& name, const std::string& bytes, bool& taken) {
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    taken        = fd < 0 && errno == EEXIST;
    if (fd < 0) return std::strerror(errno);
    std::string reason = write_and_close(fd, bytes);
    if (reason.empty()) reason = sync_folder(name);
    if (!reason.empty()) unlink(name.c_str());
    return reason;
}

std::string replace_file(const std::string& path, const std::string& bytes) {
    // Beside `path`, on the same file system: rename replaces it in one step only there.
    std::string temp;
    int         fd = -1;
    for (int n = 0; fd < 0 && n < 100; ++n) {
        temp = path + "." + std::to_string(getpid()) + "-" + std::to_string(n) + ".tmp";
        fd   = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return std::strerror(errno);
    // The replaced file's permissions carry over to the new one.
    struct stat old {};
    if (stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) fchmod(fd, old.st_mode & 07777);
    std::string reason = write_and_close(fd, bytes);
    if (reason.empty() && rename(temp.c_str(), path.c_str()) != 0) reason = std::strerror(errno);
    if (!reason.empty()) {
        unlink(temp.c_str());
        return reason;
    }
    // The new name: until the folder is on the disk, a power cut may bring the old file back.
    return sync_folder(path);
}

bool file_exists(const std::string& name) { return access(name.c_str(), F_OK) == 0; }

std::string current_folder() {
    char* dir = getcwd(nullptr, 0);
    // errno says why, for folder_of.
    if (dir == nullptr) return {};
    const std::string folder(dir);
    std::free(dir);
    return folder;
}

SaveFolder folder_of(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    if (slash != std::string::npos) {
        const std::string folder = path.substr(0, slash == 0 ? 1 : slash);
        return {folder, access(folder.c_str(), F_OK) != 0 && errno == ENOENT};
    }
    if (std::string cwd = current_folder(); !cwd.empty()) return {cwd, false};
    const bool  gone   = errno == ENOENT;
    std::string folder = "the current folder";
    // Linux still knows a removed folder's name, with " (deleted)" after it.
    char      link[4096];
    const int n = static_cast<int>(readlink("/proc/self/cwd", link, sizeof link - 1));
    if (n > 0) folder = std::string(link, static_cast<size_t>(n));
    const std::string deleted = " (deleted)";
    if (folder.size() > deleted.size() &&
        folder.compare(folder.size() - deleted.size(), deleted.size(), deleted) == 0) {
        folder.erase(folder.size() - deleted.size());
    }
    return {folder, gone};
}

std::string write_bytes(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // At most 1 MiB a call: a short write then costs little to take up again.
        const auto chunk = static_cast<unsigned>(std::min<size_t>(bytes.size() - done, 1 << 20));
        const auto n     = write(fd, bytes.data() + done, chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::strerror(n < 0 ? errno : ENOSPC);
        done += static_cast<size_t>(n);
    }
    return "";
}
