// Starts and stops a private sway as nobody, and talks to it through its IPC socket.
#include "sway.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "png_read.h"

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

Sway::Sway(const std::string& scale) {
    std::string pattern = ::testing::TempDir() + "sway-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        failure_ = "cannot make a runtime directory";
        return;
    }
    dir_ = pattern;
    // Its own folder, where it makes its sockets; no X server of its own, no bar.
    {
        std::ofstream config(dir_ + "/config");
        config << "xwayland disable\n";
        if (!scale.empty()) {
            const double factor = std::stod(scale);
            config << "output * mode " << static_cast<int>(1024 * factor) << "x"
                   << static_cast<int>(768 * factor) << " scale " << scale << "\n";
        }
    }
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
    // And once it answers a client: on a busy machine it may make its sockets seconds before.
    if (!answers(client())) {
        failure_ = "sway does not answer clients:\n" + contents(dir_ + "/sway.log");
        return;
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
    // sway's IPC as swaymsg speaks it, without swaymsg's 3 s wait for an answer, which a busy
    // machine's sway, redrawing an output at a new scale, may take longer than.
    const struct {
        const char* name;
        uint32_t    number;
    } types[]       = {{"command", 0}, {"get_outputs", 3}, {"get_tree", 4}};
    uint32_t number = 0;
    for (const auto& t : types) number = type == t.name ? t.number : number;
    const int   fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family     = AF_UNIX;
    const std::string path = dir_ + "/" + named(dir_, "sway-ipc.");
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const timeval wait{20, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::string answer;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        const uint32_t length = static_cast<uint32_t>(command.size());
        std::string    request("i3-ipc");
        request.append(reinterpret_cast<const char*>(&length), 4);
        request.append(reinterpret_cast<const char*>(&number), 4);
        request += command;
        char header[14];
        if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                static_cast<ssize_t>(request.size()) &&
            recv(fd, header, sizeof header, MSG_WAITALL) == static_cast<ssize_t>(sizeof header)) {
            uint32_t size = 0;
            std::memcpy(&size, header + 6, 4);
            answer.resize(size);
            if (recv(fd, answer.data(), size, MSG_WAITALL) != static_cast<ssize_t>(size)) {
                answer.clear();
            }
        }
    }
    close(fd);
    // A command answers [{"success": true}, ...]; a failed one says false.
    if (number == 0 && answer.find("\"success\": false") != std::string::npos) return "";
    return answer;
}

Shot Sway::screenshot(const std::string& output) const {
    static int        shots = 0;
    const std::string file  = dir_ + "/shot-" + std::to_string(++shots) + ".png";
    // Uncompressed: a busy machine takes seconds to compress an output at scale 3.
    std::vector<std::string> args = {"-l", "0"};
    if (!output.empty()) args.insert(args.end(), {"-o", output});
    args.push_back(file);
    ChildProcess grim("/usr/bin/grim", client(), args);
    Shot         shot;
    if (exited_with(grim.wait(30), 0)) shot.pixels = read_png(file, shot.width, shot.height);
    unlink(file.c_str());
    return shot;
}

bool Sway::type_ctrl(char letter) const {
    ChildProcess wtype("/usr/bin/wtype", client(),
                       {"-M", "ctrl", std::string(1, letter), "-m", "ctrl"});
    return exited_with(wtype.wait(10), 0);
}
