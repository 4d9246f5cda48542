// Starts and stops a private weston, and reads the picture back from its screenshots.
#include "weston.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "picture.h"
#include "png_read.h"
#include "screenshot_picture.h"

namespace {

constexpr const char* socket_name   = "wayland-test";
constexpr const char* screenshooter = "/usr/bin/weston-screenshooter";
constexpr int         width = 1024, height = 768;

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

}  // namespace

Weston::Weston(const std::string& x_display, int scale, bool xwayland) : scale_(scale) {
    std::string pattern = ::testing::TempDir() + "weston-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        failure_ = "cannot make a runtime directory";
        return;
    }
    dir_ = pattern;
    pid_ = fork();
    if (pid_ == 0) {
        // A test process that crashes takes its compositor with it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const std::string log = dir_ + "/weston.log";
        if (freopen(log.c_str(), "w", stdout) == nullptr) _exit(126);
        dup2(1, 2);
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        setenv("DISPLAY", x_display.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        const std::string socket = std::string("--socket=") + socket_name;
        const std::string size_w = "--width=" + std::to_string(width);
        const std::string size_h = "--height=" + std::to_string(height);
        const std::string factor = "--scale=" + std::to_string(scale);
        execlp("weston", "weston", "--backend=x11-backend.so", "--use-pixman", "--debug",
               "--idle-time=0", socket.c_str(), size_w.c_str(), size_h.c_str(), factor.c_str(),
               xwayland ? "--xwayland" : static_cast<char*>(nullptr), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Ready once its output can be shot and shows the desktop its shell draws: the socket comes
    // first, then the window on the X display, where input reaches clients once it is mapped,
    // then the shell's background, the same in two shots in a row. A client started sooner meets
    // a compositor still busy with its shell, unlike a user's, and its window's first frames fall
    // otherwise.
    // Bounded for a machine under load, where the shell alone can take seconds to draw.
    const auto                 end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::vector<std::uint32_t> last;
    auto                       desktop_drawn = [this, &last] {
        int        w = 0, h = 0;
        auto       shot = screenshot(w, h);
        const bool done =
            !shot.empty() && shot[static_cast<size_t>(h / 2 * w + w / 2)] != 0 && shot == last;
        last = std::move(shot);
        return done;
    };
    while (!exists(dir_ + "/" + socket_name) || !desktop_drawn()) {
        if (pid_ < 0 || waitpid(pid_, nullptr, WNOHANG) != 0 ||
            std::chrono::steady_clock::now() > end) {
            failure_ =
                "weston did not start (is it installed?):\n" + contents(dir_ + "/weston.log");
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

Weston::~Weston() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        kill(pid_, SIGCONT);
        waitpid(pid_, nullptr, 0);
    }
    if (!dir_.empty()) remove_folder(dir_);
}

ChildOptions Weston::client() const {
    return {{{"WAYLAND_DISPLAY", socket_name}, {"XDG_RUNTIME_DIR", dir_}},
            {"DISPLAY", "SDL_VIDEODRIVER"},
            "",
            ChildOptions::as_is};
}

std::string Weston::xwayland_display() const {
    const std::string log  = contents(dir_ + "/weston.log");
    const std::string says = "xserver listening on display ";
    const size_t      at   = log.find(says);
    if (at == std::string::npos) return {};
    const size_t from = at + says.size();
    return log.substr(from, log.find_first_of("\n ", from) - from);
}

std::vector<std::uint32_t> Weston::screenshot(int& w, int& h) {
    // The screenshooter names its file after the time; each shot gets a folder of its own.
    static int        shots = 0;
    const std::string dir   = dir_ + "/shot-" + std::to_string(++shots);
    mkdir(dir.c_str(), 0700);
    ChildOptions options = client();
    options.cwd          = dir;
    ChildProcess shooter(screenshooter, options);
    shooter.wait(10);
    std::vector<std::uint32_t> pixels;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* entry = readdir(d)) {
            const std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) {
                pixels = read_png(dir + "/" + name, w, h);
                unlink((dir + "/" + name).c_str());
            }
        }
        closedir(d);
    }
    rmdir(dir.c_str());
    return pixels;
}

std::string Weston::wait_for_picture(Geometry& where, const Due& due, double seconds) {
    auto take = [this] {
        Shot shot;
        shot.pixels = screenshot(shot.width, shot.height);
        return shot;
    };
    return wait_for_shot(take, scale_, where, due, seconds);
}

void Weston::rest_pointer(X11Screen& screen) const {
    // Weston's pointer starts at its output's corner, the X server's in the middle of its screen,
    // and weston follows the X pointer's moves from there: a move to the corner, where weston's
    // stops too, brings the two together.
    screen.point(0, 0);
    screen.point(width / 2 * scale_, 4 * scale_);
}

void Weston::kill_now() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

void Weston::pause(bool stopped) {
    if (pid_ > 0) kill(pid_, stopped ? SIGSTOP : SIGCONT);
}
