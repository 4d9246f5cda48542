// Starts and stops a private sway as nobody, and talks to it through swaymsg.
#include "sway.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

constexpr uid_t nobody = 65534;

// The name of the first file in `dir` that starts with `prefix` and does not end in `.lock`;
// empty while there is none.
std::string named(const std::string& dir, const std::string& prefix) {
    std::string found;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* entry = readdir(d)) {
            const std::string name = entry->d_name;
            const bool lock = name.size() > 5 && name.compare(name.size() - 5, 5, ".lock") == 0;
            if (name.rfind(prefix, 0) == 0 && !lock) found = name;
        }
        closedir(d);
    }
    return found;
}

}  // namespace

Sway::Sway() {
    std::string pattern = ::testing::TempDir() + "sway-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        failure_ = "cannot make a runtime directory";
        return;
    }
    dir_ = pattern;
    // Its own folder, where it makes its sockets; no X server of its own, no bar.
    std::ofstream(dir_ + "/config") << "xwayland disable\n";
    if (chown(dir_.c_str(), nobody, nobody) != 0) {
        failure_ = "cannot give the runtime directory to nobody";
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        const std::string log = dir_ + "/sway.log";
        if (freopen(log.c_str(), "w", stdout) == nullptr) _exit(126);
        dup2(1, 2);
        clearenv();
        setenv("PATH", "/usr/bin:/bin", 1);
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        setenv("WLR_BACKENDS", "headless", 1);
        setenv("WLR_LIBINPUT_NO_DEVICES", "1", 1);
        setenv("WLR_RENDERER", "pixman", 1);
        const std::string config = dir_ + "/config";
        // A test process that crashes takes its compositor with it, as nobody too.
        execlp("setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
               "--pdeathsig", "TERM", "sway", "-c", config.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Ready once both its sockets are there: the clients' (the first free wayland-N) and
    // swaymsg's.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((socket_ = named(dir_, "wayland-")).empty() || named(dir_, "sway-ipc.").empty()) {
        if (waitpid(pid_, nullptr, WNOHANG) != 0 || std::chrono::steady_clock::now() > end) {
            failure_ = "sway did not start (is it installed?):\n" + contents(dir_ + "/sway.log");
            pid_     = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

Sway::~Sway() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    if (!dir_.empty()) remove_folder(dir_);
}

ChildOptions Sway::client() const {
    return {{{"WAYLAND_DISPLAY", socket_}, {"XDG_RUNTIME_DIR", dir_}},
            {"DISPLAY", "SDL_VIDEODRIVER"},
            "",
            ChildOptions::as_is};
}

std::string Sway::message(const std::string& type, const std::string& command) const {
    std::vector<std::string> args = {"--socket", dir_ + "/" + named(dir_, "sway-ipc."), "-t", type,
                                     "-r"};
    if (!command.empty()) args.push_back(command);
    ChildProcess swaymsg("/usr/bin/swaymsg", client(), args);
    const int    status = swaymsg.wait(10);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? swaymsg.out : "";
}
