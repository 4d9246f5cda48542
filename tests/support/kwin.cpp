// Starts and stops a private nested KWin, and reads its output back from the X server.
#include "kwin.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "x11_screen.h"

namespace {

constexpr const char* socket_name = "wayland-kwin";

// Whether a process of `group` still runs; a zombie writes nothing more.
bool group_runs(pid_t group) {
    std::error_code failed;
    for (std::filesystem::directory_iterator entry("/proc", failed), end; !failed && entry != end;
         entry.increment(failed)) {
        std::ifstream stat(entry->path() / "stat");
        std::string   line;
        if (!std::getline(stat, line)) continue;
        const size_t name_end = line.rfind(')');
        if (name_end == std::string::npos) continue;
        std::istringstream rest(line.substr(name_end + 1));
        char               state  = 0;
        pid_t              parent = 0, in_group = 0;
        if (rest >> state >> parent >> in_group && in_group == group && state != 'Z') return true;
    }
    return false;
}

}  // namespace

KWin::KWin(const std::string& x_display, const std::string& scale) : x_display_(x_display) {
    std::string pattern = ::testing::TempDir() + "kwin-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        failure_ = "cannot make a runtime directory";
        return;
    }
    dir_                = pattern;
    const double factor = std::stod(scale);
    width_              = static_cast<int>(1024 * factor);
    height_             = static_cast<int>(768 * factor);
    // A copy has no file capability.
    {
        std::ifstream from("/usr/bin/kwin_wayland", std::ios::binary);
        std::ofstream to(dir_ + "/kwin_wayland", std::ios::binary);
        to << from.rdbuf();
    }
    chmod((dir_ + "/kwin_wayland").c_str(), 0755);
    pid_ = fork();
    if (pid_ == 0) {
        // A test process that crashes takes its compositor with it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        setpgid(0, 0);
        const std::string log = dir_ + "/kwin.log";
        if (freopen(log.c_str(), "w", stdout) == nullptr) _exit(126);
        dup2(1, 2);
        clearenv();
        setenv("PATH", "/usr/bin:/bin", 1);
        setenv("HOME", dir_.c_str(), 1);
        // Mesa finds its shader cache through the password file's home, not HOME.
        setenv("XDG_CACHE_HOME", dir_.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        setenv("DISPLAY", x_display.c_str(), 1);
        const std::string binary = dir_ + "/kwin_wayland";
        execlp("dbus-run-session", "dbus-run-session", "--", binary.c_str(), "--x11-display",
               x_display.c_str(), "--width", "1024", "--height", "768", "--scale", scale.c_str(),
               "--socket", socket_name, static_cast<char*>(nullptr));
        _exit(127);
    }
    setpgid(pid_, pid_);
    // Ready once its socket is there and its output shows on the X server: its window there,
    // mapped, the size of the output.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    X11Screen  screen(x_display);
    while (access((dir_ + "/" + socket_name).c_str(), F_OK) != 0 ||
           screen.window_at(width_ / 2, height_ / 2) == 0) {
        if (waitpid(pid_, nullptr, WNOHANG) != 0 || std::chrono::steady_clock::now() > end) {
            failure_ = "kwin_wayland did not start (is kwin-wayland installed?):\n" +
                       contents(dir_ + "/kwin.log");
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // And once it answers a client: on a busy machine it may make its socket seconds before.
    if (!answers(client())) {
        failure_ = "kwin_wayland does not answer clients:\n" + contents(dir_ + "/kwin.log");
        return;
    }
}

KWin::~KWin() {
    if (pid_ > 0) {
        kill(-pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        // dbus-run-session ends first; KWin, ending after it, saves its shortcuts into its home,
        // this folder, making it anew if it is gone already.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (group_runs(pid_) && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(-pid_, SIGKILL);
    }
    if (!dir_.empty()) remove_folder(dir_);
}

ChildOptions KWin::client() const {
    return {{{"WAYLAND_DISPLAY", socket_name}, {"XDG_RUNTIME_DIR", dir_}},
            {"DISPLAY", "SDL_VIDEODRIVER"},
            "",
            ChildOptions::as_is};
}

Shot KWin::screenshot() const {
    X11Screen screen(x_display_);
    Shot      shot;
    shot.pixels = screen.pixels(screen.root(), width_, height_);
    if (!shot.pixels.empty()) {
        shot.width  = width_;
        shot.height = height_;
    }
    return shot;
}
