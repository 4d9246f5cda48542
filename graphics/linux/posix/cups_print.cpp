// Printing on Linux: the picture goes as a PNG to CUPS's own `lp`, started without a shell, so a
// run that never prints loads nothing of CUPS.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "backend.h"
#include "picture_file.h"
#include "posix_files.h"

extern char** environ;

namespace {

struct Run {
    int         status = -1;  // as waitpid gives it; -1 when the program could not start
    std::string output;       // standard output and error together
    std::string error;        // why it could not start
};

// The environment CUPS's programs run in: the program's own, in the C locale, for their words
// are read here ("request id is", "disabled") and CUPS translates them after the locale. CUPS
// reads LC_MESSAGES before LC_ALL.
std::vector<char*> c_locale_environment(std::vector<std::string>& storage) {
    storage.assign({"LC_ALL=C", "LC_MESSAGES=C"});
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "LC_ALL=", 7) != 0 && std::strncmp(*e, "LC_MESSAGES=", 12) != 0) {
            storage.emplace_back(*e);
        }
    }
    std::vector<char*> pointers;
    for (auto& s : storage) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Runs `argv` with `input` as its standard input and waits for it to end.
Run run(const std::vector<std::string>& argv, int input) {
    Run                r;
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        r.error = std::strerror(errno);
        return r;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    std::vector<std::string> variables;
    std::vector<char*>       environment = c_locale_environment(variables);
    pid_t                    pid         = -1;
    const int                failed =
        posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (failed != 0) {
        close(out[0]);
        r.error = std::strerror(failed);
        return r;
    }
    char buffer[1024];
    for (;;) {
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (r.output.size() < 4096) r.output.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    while (waitpid(pid, &r.status, 0) < 0 && errno == EINTR) {
    }
    return r;
}

// The first line of what a CUPS program said, without its "lp: Error - " prefix.
std::string first_line(const std::string& output) {
    std::string line = output.substr(0, output.find('\n'));
    for (const char* prefix : {"lp: ", "lpstat: ", "Error - "}) {
        if (line.rfind(prefix, 0) == 0) line.erase(0, std::strlen(prefix));
    }
    return line;
}

bool ended_well(const Run& r) { return WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0; }

// Runs one of CUPS's programs that needs no input, to read what it says.
Run ask(const std::vector<std::string>& argv) {
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    Run       r    = run(argv, null);
    if (null >= 0) close(null);
    return r;
}

// Whether CUPS holds `queue`'s jobs, its printer stopped ("cupsdisable"): lpstat says "printer
// QUEUE disabled since..." then, "printer QUEUE is idle.  enabled since..." otherwise.
bool queue_paused(const std::string& queue) {
    const Run state = ask({"lpstat", "-p", queue});
    return ended_well(state) && state.output.rfind("printer " + queue + " disabled", 0) == 0;
}

// The whole PNG in a file of its own, already unlinked: lp reads it as its standard input, so it
// is gone however the program ends. Returns the descriptor, or -1 with `why` set.
int picture_file_descriptor(const uint8_t* picture, std::string& why) {
    const char*       tmpdir = std::getenv("TMPDIR");
    const std::string dir    = tmpdir != nullptr && tmpdir[0] != '\0' ? tmpdir : "/tmp";
    std::string       path   = dir + "/" + backend_program_name() + "-print-XXXXXX";
    std::string       bytes;
    try {
        bytes = png_file(picture, KIT_WIDTH, KIT_HEIGHT, core_palette, 16);
    } catch (const std::exception& e) {
        why = std::string("cannot make the PNG: ") + e.what();
        return -1;
    }
    // Created exclusively, readable by no one else.
    const int fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) {
        why = "cannot make a temporary file in " + dir + ": " + std::strerror(errno);
        return -1;
    }
    unlink(path.c_str());
    const std::string failed = write_bytes(fd, bytes);
    if (!failed.empty()) {
        why = "cannot write a temporary file in " + dir + ": " + failed;
        close(fd);
        return -1;
    }
    if (lseek(fd, 0, SEEK_SET) != 0) {
        why = std::string("cannot read back the temporary file: ") + std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

extern "C" int backend_print(const uint8_t* picture, int hundredths, bool /*choose*/, char* where,
                             size_t size, int* job) {
    std::string why;
    const int   fd = picture_file_descriptor(picture, why);
    if (fd < 0) {
        core_reason(where, size, "%s", why.c_str());
        return BACKEND_FAILED;
    }
    // At 640 pixels an inch the picture is one inch wide at 100% natural scaling.
    const Run lp = run({"lp", "-t", backend_program_name(), "-o", "ppi=640", "-o",
                        "natural-scaling=" + std::to_string(hundredths)},
                       fd);
    close(fd);
    if (lp.status == -1) {
        core_reason(where, size, "no CUPS: cannot run lp: %s", lp.error.c_str());
        return BACKEND_FAILED;
    }
    if (WIFSIGNALED(lp.status)) {
        core_reason(where, size, "lp ended by signal %d", WTERMSIG(lp.status));
        return BACKEND_FAILED;
    }
    // "request id is QUEUE-N (0 file(s))"; a queue's name may itself hold dashes.
    const std::string said = "request id is ";
    const size_t      at   = lp.output.find(said);
    if (ended_well(lp) && at != std::string::npos) {
        const std::string id = lp.output.substr(
            at + said.size(), lp.output.find(' ', at + said.size()) - at - said.size());
        const size_t dash = id.rfind('-');
        if (dash != std::string::npos && dash > 0) {
            const std::string queue = id.substr(0, dash);
            std::snprintf(where, size, "%s", queue.c_str());
            *job = std::atoi(id.c_str() + dash + 1);
            return queue_paused(queue) ? BACKEND_PAUSED : BACKEND_PRINTED;
        }
    }
    const std::string reason = first_line(lp.output);
    if (reason.find("No default destination") != std::string::npos) {
        // lp says the same when no scheduler answers at all; lpstat tells the two apart.
        const Run check = ask({"lpstat", "-r"});
        if (check.output.find("not running") != std::string::npos) {
            core_reason(where, size, "no CUPS scheduler answers");
            return BACKEND_FAILED;
        }
        core_reason(where, size, "no default destination");
        return BACKEND_FAILED;
    }
    core_reason(where, size, "the job was refused: %s",
                reason.empty() ? "lp said nothing" : reason.c_str());
    return BACKEND_FAILED;
}
