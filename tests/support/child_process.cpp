// Fork and exec with the child's standard streams on pipes, read without blocking.
#include "child_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs in the forked child. The new mount namespace keeps the mounts to this child, and marking
// the whole tree private first stops them from spreading back to the test's own namespace.
bool mount_cwd(const ChildOptions& options) {
    const char* d = options.cwd.c_str();
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr)) {
        return false;
    }
    if (options.cwd_mount == ChildOptions::full_after_4k) {
        return mount("tmpfs", d, "tmpfs", 0, "size=4k,mode=0777") == 0;
    }
    // Linux ignores the read-only flag on the call that makes a bind mount, so the directory is
    // first bound onto itself and then remounted read-only.
    return mount(d, d, nullptr, MS_BIND, nullptr) == 0 &&
           mount(nullptr, d, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& path, const ChildOptions& options,
                           const std::vector<std::string>& args, const ChildStreams& streams) {
    // A child that ends before reading its input must not kill the test through SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    int in_pipe[2], out_pipe[2], err_pipe[2];
    // Close-on-exec keeps the original pipe ends out of the program. If it held the write end of
    // its own input, it would never see end of file. The dup2 copies on 0, 1 and 2 do not inherit
    // the flag.
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 ||
        pipe2(err_pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe");
    }
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        // The program starts as from a shell, with the default action for a broken pipe.
        signal(SIGPIPE, SIG_DFL);
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // Opened before the chdir below, so a relative path is resolved against the test's
        // directory. Nothing then writes to the output pipe, and `out` stays empty.
        if (!streams.stdout_path.empty()) {
            const int fd = open(streams.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            // _exit skips the exit handlers and stdio buffers copied from the test process. Status
            // 126 marks a failed setup, 127 a failed execv.
            if (fd < 0 || dup2(fd, 1) != 1) _exit(126);
            close(fd);
        }
        if (streams.closed >= 0) close(streams.closed);
        for (const auto& [name, value] : options.set_env) setenv(name.c_str(), value.c_str(), 1);
        for (const auto& name : options.unset_env) unsetenv(name.c_str());
        // The mount has to come before chdir: a directory entered earlier would still be the one
        // underneath the mount.
        if (options.cwd_mount != ChildOptions::as_is && !mount_cwd(options)) {
            perror("mount over the child's directory");
            _exit(126);
        }
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    // The parent must drop its copies of the child's ends. With a write end still open here, read
    // would never return 0 and gather would always use up its full time.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    in_  = in_pipe[1];
    out_ = out_pipe[0];
    err_ = err_pipe[0];
    fcntl(out_, F_SETFL, O_NONBLOCK);
    fcntl(err_, F_SETFL, O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
    // waitpid gives 0 only while the child still runs. Once wait() has reaped it the call fails,
    // so no signal goes to a pid that may have been reused.
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : {in_, out_, err_}) {
        if (fd >= 0) close(fd);
    }
}

void ChildProcess::write(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(in_, text.data() + done, text.size() - done);
        // With SIGPIPE ignored, a closed reading end shows up here as -1 and becomes an exception.
        if (n <= 0) throw std::runtime_error("the child no longer reads its input");
        done += static_cast<size_t>(n);
    }
}

void ChildProcess::close_input() {
    if (in_ >= 0) close(in_);
    in_ = -1;
}

void ChildProcess::gather(double seconds) {
    const auto start = std::chrono::steady_clock::now();
    while (out_ >= 0 || err_ >= 0) {
        const double left = seconds - seconds_since(start);
        if (left <= 0) break;
        // poll skips an entry whose descriptor is negative, so a stream already closed drops out
        // while the other is still read.
        pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        // Rounded up so that a short remainder still sleeps: 0.0004 s gives 0 + 1 = 1 ms instead
        // of a busy loop.
        if (poll(fds, 2, static_cast<int>(left * 1000) + 1) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents == 0) continue;
            char          buffer[4096];
            const ssize_t n  = read(fds[i].fd, buffer, sizeof buffer);
            // A reference, so that the -1 set at end of file lands in the member itself.
            int&          fd = i == 0 ? out_ : err_;
            if (n > 0) {
                (i == 0 ? out : err).append(buffer, static_cast<size_t>(n));
            } else if (n == 0) {
                close(fd);
                fd = -1;
            }
        }
    }
}

int ChildProcess::wait(double seconds) {
    const auto start  = std::chrono::steady_clock::now();
    int        status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (seconds_since(start) > seconds) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            // As a wait status, -1 has its low seven bits set, so WIFEXITED is false and
            // exited_with matches no code.
            return -1;
        }
        // Draining in short slices keeps a child with much output from blocking on a full pipe and
        // never ending.
        gather(0.01);
    }
    // Collects what was still in the pipes at the end. The limit matters when a descendant of the
    // child holds them open.
    gather(1);
    return status;
}

std::string ChildProcess::err_since(size_t from, double seconds) {
    const auto start = std::chrono::steady_clock::now();
    // `from` may be at most the present length of `err`, or substr below throws.
    while (err.find('\n', from) == std::string::npos && err_ >= 0 &&
           seconds_since(start) < seconds) {
        gather(0.01);
    }
    return err.substr(from);
}

bool waits_for_input(const ChildProcess& child) {
    const std::string proc = "/proc/" + std::to_string(child.pid());
    std::ifstream     stat(proc + "/stat");
    std::string       id, name, state;
    if (!(stat >> id >> name >> state) || state == "Z") return true;
    // The system call the main thread is blocked in, and its first argument: "0 0x7 ...".
    std::ifstream call(proc + "/syscall");
    long          number = -1;
    std::string   fd;
    // A thread that is not blocked reads as "running", which fails to parse as a number and so
    // counts as not waiting.
    if (!(call >> number >> fd) || number != SYS_read) return false;
    return descriptor_target(child.pid(), static_cast<int>(std::stol(fd, nullptr, 16))) ==
           descriptor_target(child.pid(), 0);
}

long context_switches(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR*              d     = opendir(tasks.c_str());
    if (d == nullptr) return -1;
    long total = 0;
    while (const dirent* entry = readdir(d)) {
        // Skips "." and ".."; the other entries are one folder per thread.
        if (entry->d_name[0] == '.') continue;
        std::ifstream status(tasks + "/" + entry->d_name + "/status");
        std::string   key;
        long          value = 0;
        while (status >> key) {
            if (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:") {
                if (status >> value) total += value;
            }
        }
    }
    closedir(d);
    return total;
}

std::string descriptor_target(pid_t pid, int fd) {
    const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    char              target[256];
    const ssize_t     n = readlink(link.c_str(), target, sizeof target - 1);
    return n < 0 ? "(closed)" : std::string(target, static_cast<size_t>(n));
}

void expect_normal_end(ChildProcess& child, const std::string& printed, double seconds) {
    const int status = child.wait(seconds);
    EXPECT_EQ(child.out, printed);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << child.err;
}

TempFolder::TempFolder(const std::string& prefix) {
    std::string pattern = ::testing::TempDir() + prefix + "XXXXXX";
    // mkdtemp replaces the six X's in place, so `pattern` then holds the real path.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder " + pattern);
    }
    path_ = pattern;
}

TempFolder::~TempFolder() { remove_folder(path_); }

std::vector<std::string> names_in(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string contents(const std::string& path) {
    std::ostringstream s;
    s << std::ifstream(path, std::ios::binary).rdbuf();
    return s.str();
}

bool exited_with(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

void remove_folder(const std::string& path) {
    // A folder a test made read-only would keep what it holds, for a user other than root.
    chmod(path.c_str(), 0700);
    std::error_code failed;
    // The error_code overload reports failure without throwing, which matters because ~TempFolder
    // calls this.
    std::filesystem::remove_all(path, failed);
    if (failed) std::cerr << "cannot remove " << path << ": " << failed.message() << "\n";
}

bool has_loaded(pid_t pid, const std::string& name) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string   line;
    while (std::getline(maps, line)) {
        const size_t slash = line.rfind('/');
        // Searching from the last slash ignores folder names: "SDL" does not match
        // "/opt/SDL/libm.so".
        if (slash != std::string::npos && line.find(name, slash) != std::string::npos) return true;
    }
    return false;
}
