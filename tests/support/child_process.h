// Runs the program as a child process with its console on pipes.
#ifndef CHILD_PROCESS_H
#define CHILD_PROCESS_H

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

struct ChildOptions {
    std::vector<std::pair<std::string, std::string>> set_env;
    std::vector<std::string>                         unset_env;
    std::string                                      cwd;  // empty: the test's own
    // What the child finds at cwd, in a mount namespace of its own (root only): the directory
    // itself, the directory read-only even for root, or an empty 4 KiB file system.
    enum Cwd { as_is, read_only, full_after_4k } cwd_mount = as_is;
};

// How the child's standard descriptors start, when not all three on pipes.
struct ChildStreams {
    int         closed = -1;  // a standard descriptor the child starts without
    std::string stdout_path;  // a file for standard output instead of a pipe
};

class ChildProcess {
  public:
    // `args` follow the program's own name on its command line.
    explicit ChildProcess(const std::string& path, const ChildOptions& options = {},
                          const std::vector<std::string>& args    = {},
                          const ChildStreams&             streams = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&)            = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Writes to the child's standard input; blocks until the pipe takes it all.
    void write(const std::string& text);
    void close_input();

    // Gathers standard output and error for `seconds`, or until both are closed.
    void gather(double seconds);

    // Gathers until standard error holds a whole line after its first `from` characters, or for
    // `seconds` at most; returns what it holds after them.
    std::string err_since(size_t from, double seconds);

    // Waits up to `seconds` for the child to end, gathering its output; returns its wait status,
    // or -1 if it was still running (it is then killed).
    int wait(double seconds);

    pid_t       pid() const { return pid_; }
    std::string out;  // everything the child printed on standard output so far
    std::string err;  // and on standard error

  private:
    pid_t pid_ = -1;
    int   in_ = -1, out_ = -1, err_ = -1;
};

// Waits up to `seconds` for the child to end by itself, having printed exactly `printed` on
// standard output, with exit status 0.
void expect_normal_end(ChildProcess& child, const std::string& printed, double seconds = 10);

// A new folder under the test's temporary directory, removed with all it holds at the end.
class TempFolder {
  public:
    // The folder's name starts with `prefix`; throws if it cannot be made.
    explicit TempFolder(const std::string& prefix);
    ~TempFolder();
    TempFolder(const TempFolder&)            = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Removes `path` and all it holds, without a shell; says on stderr what it could not remove.
void remove_folder(const std::string& path);

// The names of what folder `path` holds, sorted.
std::vector<std::string> names_in(const std::string& path);

// The whole of file `path`, byte for byte; empty if it cannot be read.
std::string contents(const std::string& path);

// Whether a wait status says the child exited with `code`.
bool exited_with(int status, int code);

// Whether the child has ended or reached its wait for a line: its main thread reads what its
// standard input is open on (Wine's program included, which reads a copy of that descriptor).
// From then on its whole picture is due.
bool                         waits_for_input(const ChildProcess& child);
inline std::function<bool()> picture_due(const ChildProcess& child) {
    return [&child] { return waits_for_input(child); };
}

// Context switches of all the threads of process `pid` so far, from /proc; -1 if it is gone.
long context_switches(pid_t pid);

// Whether process `pid` has a library whose file name holds `name` loaded.
bool has_loaded(pid_t pid, const std::string& name);

// What standard descriptor `fd` of process `pid` is open on ("/dev/null", "socket:[...]").
std::string descriptor_target(pid_t pid, int fd);

#endif  // CHILD_PROCESS_H
