// The file calls of saving on POSIX systems: a new file never goes through an existing name,
// replacing one is all or nothing, and every byte is written.
#include "posix_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "save_files.h"

// The link-time seam of this test's build (-Wl,--wrap): each write, fsync and rename, noted with
// the paths it was made on while `noting`, then made.
extern "C" {
ssize_t __real_write(int fd, const void* bytes, size_t count);
int     __real_fsync(int fd);
int     __real_rename(const char* from, const char* to);
}

namespace {

bool                     noting = false;
std::vector<std::string> calls;

std::string path_of(int fd) {
    char       path[4096];
    const auto n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : "?";
}

// A call like the one before it (one more write of the same file) is the same step.
void note(const std::string& call) {
    if (noting && (calls.empty() || calls.back() != call)) calls.push_back(call);
}

}  // namespace

extern "C" ssize_t __wrap_write(int fd, const void* bytes, size_t count) {
    note("write " + path_of(fd));
    return __real_write(fd, bytes, count);
}

extern "C" int __wrap_fsync(int fd) {
    note("fsync " + path_of(fd));
    return __real_fsync(fd);
}

extern "C" int __wrap_rename(const char* from, const char* to) {
    note(std::string("rename ") + from + " " + to);
    return __real_rename(from, to);
}

namespace {

class posix_files : public ::testing::Test {
  protected:
    TempFolder        folder{"intrf5tr-files-"};
    const std::string dir = folder.path();
};

TEST_F(posix_files, replace_puts_the_new_bytes_in_place_keeps_the_mode_and_leaves_nothing_else) {
    const std::string path = dir + "/picture.png";
    std::ofstream(path) << "old";
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    EXPECT_EQ(replace_file(path, "new picture"), "");
    EXPECT_EQ(contents(path), "new picture");
    struct stat s {};
    ASSERT_EQ(stat(path.c_str(), &s), 0);
    EXPECT_EQ(s.st_mode & 07777, 0640u);
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"picture.png"});
}

// What the kit calls saved is on the disk: the bytes before any name points at them, then the
// folder that holds the new name.
TEST_F(posix_files, the_bytes_are_on_the_disk_before_their_name_and_the_folder_after_it) {
    std::ofstream(dir + "/old.png") << "old";
    const struct {
        const char*           what;
        std::function<void()> save;
        const char*           name;      // in dir
        bool                  replaces;  // through a temporary file of its own
    } cases[] = {
        {"a new file",
         [&] {
             bool taken = false;
             create_file(dir + "/new.png", "new", taken);
         },
         "new.png", false},
        {"a new file named in the current folder, as Ctrl+S names it",
         [&] {
             bool       taken = false;
             const auto back  = std::filesystem::current_path();
             std::filesystem::current_path(dir);
             create_file("here.png", "here", taken);
             std::filesystem::current_path(back);
         },
         "here.png", false},
        {"a file replaced", [&] { replace_file(dir + "/old.png", "replaced"); }, "old.png", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        noting = true;
        c.save();
        noting                            = false;
        const std::string        path     = dir + "/" + c.name;
        std::vector<std::string> expected = {"write " + path, "fsync " + path, "fsync " + dir};
        if (c.replaces) {
            const std::string temp = calls.empty() ? "" : calls[0].substr(6);
            EXPECT_NE(temp, path);
            expected = {"write " + temp, "fsync " + temp, "rename " + temp + " " + path,
                        "fsync " + dir};
        }
        EXPECT_EQ(calls, expected);
    }
}

TEST_F(posix_files, replace_on_a_full_disk_leaves_the_old_file_whole_and_no_temporary_file) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
    // In a mount namespace of this process's own, taken away with it.
    ASSERT_EQ(unshare(CLONE_NEWNS), 0) << std::strerror(errno);
    ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
    ASSERT_EQ(mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=16k"), 0) << std::strerror(errno);
    const std::string path = dir + "/picture.bmp", old(8000, 'o');
    std::ofstream(path) << old;
    EXPECT_EQ(replace_file(path, std::string(20000, 'n')), std::strerror(ENOSPC));
    EXPECT_EQ(contents(path), old);
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"picture.bmp"});
    umount2(dir.c_str(), MNT_DETACH);
}

TEST_F(posix_files, replace_in_a_missing_folder_gives_the_system_s_reason) {
    EXPECT_EQ(replace_file(dir + "/gone/picture.png", "new"), std::strerror(ENOENT));
    EXPECT_EQ(names_in(dir), std::vector<std::string>{});
}

TEST_F(posix_files, create_never_opens_an_existing_name_a_dangling_link_included) {
    std::ofstream(dir + "/file") << "keep";
    ASSERT_EQ(symlink((dir + "/target").c_str(), (dir + "/link").c_str()), 0);
    for (const char* name : {"file", "link"}) {
        SCOPED_TRACE(name);
        bool taken = false;
        EXPECT_EQ(create_file(dir + "/" + name, "new", taken), std::strerror(EEXIST));
        EXPECT_TRUE(taken);
    }
    EXPECT_EQ(contents(dir + "/file"), "keep");
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"file", "link"}));
    bool taken = true;
    EXPECT_EQ(create_file(dir + "/new", "made", taken), "");
    EXPECT_FALSE(taken);
    EXPECT_EQ(contents(dir + "/new"), "made");
}

TEST_F(posix_files, write_bytes_writes_all_past_its_chunk_size_and_says_why_it_could_not) {
    const std::string path = dir + "/written";
    // Three chunks of 1 MiB and a few bytes more, none alike.
    std::string bytes;
    for (int i = 0; bytes.size() < 3 * (1 << 20) + 5; ++i) bytes += std::to_string(i) + ",";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write_bytes(fd, bytes), "");
    close(fd);
    std::ostringstream written;
    written << std::ifstream(path, std::ios::binary).rdbuf();
    EXPECT_TRUE(written.str() == bytes) << written.str().size() << " bytes written";
    // A read-only descriptor: the system's reason comes back.
    const int read_only = open(::testing::internal::GetArgvs()[0].c_str(), O_RDONLY);
    ASSERT_GE(read_only, 0);
    EXPECT_EQ(write_bytes(read_only, bytes), std::strerror(EBADF));
    close(read_only);
}

}  // namespace
