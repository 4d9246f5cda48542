// One whole run that shows the whole picture, for bench/whole_run.sh: starts a command with its
// standard input on a pipe, reads its window ("Windows BGI") back from the X display until the
// field is complete, then sends the line and waits for the end. With --in NAME SCALE, the field is
// looked for anywhere in the X window NAME at SCALE: a nested compositor's output (weston's).
// Reports the time to the complete picture, the whole run's wall time, its peak RSS, the shared
// libraries it had mapped, its exit.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Intrf5tr.h"
#include "graphics.h"

namespace {

constexpr int width = 640, height = 480;
// The field: columns and rows 1 to 299 and 1 to 199.
constexpr int field_right = 300, field_bottom = 200;

constexpr unsigned long palette[16] = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xc0c0c0,
    0x808080, 0x8080ff, 0x80ff80, 0x80ffff, 0xff8080, 0xff80ff, 0xffff00, 0xffffff,
};

std::vector<int> expected(static_cast<size_t>(width* height), 0);

// The window named `title` (WM_NAME, or _NET_WM_NAME alone as weston names its own) under `w`.
Window find(Display* d, Window w, const char* title) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) != 0 && name != nullptr) {
        const bool ours = std::strcmp(name, title) == 0;
        XFree(name);
        if (ours) return w;
    } else {
        Atom           type   = None;
        int            format = 0;
        unsigned long  count = 0, left = 0;
        unsigned char* data = nullptr;
        const bool     got =
            XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 256, False,
                               AnyPropertyType, &type, &format, &count, &left, &data) == Success &&
            data != nullptr && format == 8;
        const bool ours = got && std::string(reinterpret_cast<char*>(data), count) == title;
        if (data != nullptr) XFree(data);
        if (ours) return w;
    }
    Window       root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window       found = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &count) != 0) {
        for (unsigned i = 0; i < count && found == 0; ++i) found = find(d, children[i], title);
        if (children != nullptr) XFree(children);
    }
    return found;
}

int ignore(Display*, XErrorEvent*) { return 0; }

// Whether window `w` shows the whole field, as 24-bit TrueColor pixels, at the window's own
// scale (its width over 640: 2 on a desktop at 192 dpi), every pixel of each block.
bool complete(Display* d, Window w) {
    XWindowAttributes a{};
    if (XGetWindowAttributes(d, w, &a) == 0 || a.width < width) return false;
    const int s     = a.width / width;
    XImage*   image = XGetImage(d, w, 0, 0, static_cast<unsigned>(field_right * s),
                                static_cast<unsigned>(field_bottom * s), AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    bool all = true;
    for (int y = s; y < field_bottom * s && all; ++y) {
        for (int x = s; x < field_right * s && all; ++x) {
            all = (XGetPixel(image, x, y) & 0xffffff) ==
                  palette[expected[static_cast<size_t>(y / s * width + x / s)] & 15];
        }
    }
    XDestroyImage(image);
    return all;
}

// Whether the whole field shows anywhere in window `w`, each pixel a `s` x `s` block.
bool anywhere(Display* d, Window w, int s) {
    XWindowAttributes a{};
    if (XGetWindowAttributes(d, w, &a) == 0) return false;
    XImage* image = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width),
                              static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    const auto at   = [&](int x, int y) { return XGetPixel(image, x, y) & 0xffffff; };
    const auto want = [](int x, int y) {
        return palette[expected[static_cast<size_t>(y * width + x)] & 15];
    };
    bool found = false;
    for (int oy = 0; oy + field_bottom * s <= a.height && !found; ++oy) {
        for (int ox = 0; ox + field_right * s <= a.width && !found; ++ox) {
            // (ox, oy) is where pixel (1, 1) would begin; a few first, then all.
            if (at(ox, oy) != want(1, 1) || at(ox + s, oy) != want(2, 1)) continue;
            found = true;
            for (int y = s; y < field_bottom * s && found; ++y) {
                for (int x = s; x < field_right * s && found; ++x) {
                    found = at(ox + x - s, oy + y - s) == want(x / s, y / s);
                }
            }
        }
    }
    XDestroyImage(image);
    return found;
}

size_t libraries(pid_t pid) {
    std::ifstream         maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> seen;
    for (std::string line; std::getline(maps, line);) {
        const auto slash = line.find('/');
        if (slash != std::string::npos && line.find(".so", slash) != std::string::npos) {
            seen.insert(line.substr(slash));
        }
    }
    return seen.size();
}

}  // namespace

// The expected field, from the program's own raster.
extern "C" void putpixel(int x, int y, int color) {
    if (x >= 0 && x < width && y >= 0 && y < height) {
        expected[static_cast<size_t>(y * width + x)] = color;
    }
}
extern "C" void initgraph(int*, int*, const char*) {}
extern "C" int  graphresult(void) { return grOk; }
extern "C" void restorecrtmode(void) {}

int main(int argc, char** argv) {
    const char* inside = nullptr;
    int         scale  = 1;
    if (argc >= 4 && std::strcmp(argv[1], "--in") == 0) {
        inside = argv[2];
        scale  = std::atoi(argv[3]);
        argv += 3;
        argc -= 3;
    }
    if (argc < 2 || scale < 1) {
        std::fprintf(stderr, "usage: picture_run [--in WINDOW SCALE] PROGRAM [ARG...]\n");
        return 2;
    }
    interf();
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        std::fprintf(stderr, "picture_run: cannot open the display\n");
        return 2;
    }
    XSetErrorHandler(ignore);
    // A compositor may still show the last run's window: the field must first be gone.
    if (inside != nullptr) {
        const auto wait = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (Window w = 0; std::chrono::steady_clock::now() < wait;
             std::this_thread::sleep_for(std::chrono::milliseconds(5))) {
            w = find(d, DefaultRootWindow(d), inside);
            if (w != 0 && !anywhere(d, w, scale)) break;
        }
    }
    int line[2];
    if (pipe(line) != 0) return 2;
    auto        start = std::chrono::steady_clock::now();
    const pid_t pid   = fork();
    if (pid == 0) {
        // Inside a compositor, the program finds it alone, not the X display it draws into.
        if (inside != nullptr) unsetenv("DISPLAY");
        dup2(line[0], 0);
        close(line[0]);
        close(line[1]);
        execv(argv[1], argv + 1);
        _exit(127);
    }
    close(line[0]);
    double pictured = -1;
    size_t mapped   = 0;
    // Read back until the whole field shows, for 10 s at most.
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        const Window w = find(d, DefaultRootWindow(d), inside != nullptr ? inside : "Windows BGI");
        if (w != 0 && (inside != nullptr ? anywhere(d, w, scale) : complete(d, w))) {
            pictured =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            // The count's own time is the bench's, not the run's.
            const auto counting = std::chrono::steady_clock::now();
            mapped              = libraries(pid);
            start += std::chrono::steady_clock::now() - counting;
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (write(line[1], "\n", 1) != 1) std::perror("picture_run: write");
    close(line[1]);
    int    status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double wall =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr,
                 "picture_run: picture_ms=%.2f wall_ms=%.2f maxrss_kib=%ld libraries=%zu "
                 "exit=%d\n",
                 pictured, wall, usage.ru_maxrss, mapped,
                 WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    XCloseDisplay(d);
    return pictured < 0 ? 1 : 0;
}
