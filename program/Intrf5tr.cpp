// Five coherent point sources: the intensity model and the raster that paints it.
#include "Intrf5tr.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "graphics.h"

namespace {

// Source positions in pixel units, in the order the phasor sum visits them.
constexpr int src[5][2] = {
    {100, 80}, {180, 110}, {130, 150}, {160, 50}, {140, 115},
};

constexpr int    screen_distance_sq = 160000;  // (400 pixel units)^2
constexpr float  divisor            = 50.0f;
constexpr double offset             = 15.0;

// The four-source variant's own layout: the first four of src, fixed even if src changes.
constexpr int src4[4][2] = {
    {100, 80},
    {180, 110},
    {130, 150},
    {160, 50},
};

// Disc aperture of intensite2, in pixel units.
constexpr float disc_x      = 100.0f;
constexpr float disc_y      = 80.0f;
constexpr float disc_radius = 5.0f;

constexpr int line_size = 1000;

// Reads one line, keeping what fits; the rest of a longer line is still consumed, so the wait
// ends at the line's end and never earlier. Returns at once at end of input or on a read error.
void read_line(char (&line)[line_size]) {
    int n = 0;
    int ch;
    while ((ch = std::getchar()) != EOF && ch != '\n') {
        if (n < line_size - 1) line[n++] = static_cast<char>(ch);
    }
    line[n] = '\0';
}

// Pushes out what stdout holds; a line that never reached it must not pass for success. errno
// is cleared before the line is printed, not here: a stream written at once (a terminal, or any
// device to Windows' C library) fails in printf, and the flush then has nothing left to fail on.
// Returns the exit status: 0, or 1 with the reason on stderr.
int finish_output(int status) {
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return status;
    const int error = errno;
    std::fprintf(stderr, "intrf5tr: cannot write to standard output: %s\n",
                 error != 0 ? std::strerror(error) : "write error");
    return 1;
}

}  // namespace

int intensite(int x, int y) {
    float s = 0.0f;
    float c = 0.0f;
    for (const auto& p : src) {
        const int dx = x - p[0];
        const int dy = y - p[1];
        const int q  = dx * dx + dy * dy + screen_distance_sq;
        // The path length is held in single precision; that rounding shows in the picture.
        const float r = static_cast<float>(std::sqrt(static_cast<double>(q)));
        s = static_cast<float>(static_cast<double>(s) + std::sin(static_cast<double>(r)));
        c = static_cast<float>(static_cast<double>(c) + std::cos(static_cast<double>(r)));
    }
    const double sd = static_cast<double>(s);
    const double cd = static_cast<double>(c);
    const float  m  = static_cast<float>((sd * sd + cd * cd) / static_cast<double>(divisor));
    // Total cancellation would give log(0); it shows as black.
    if (m == 0.0f) return 0;
    const int level = static_cast<int>(std::log(static_cast<double>(m)) + offset);
    return level < 0 ? 0 : level;
}

int intensite0(int x, int y) {
    const double a = std::sin(static_cast<double>(x) / 20.0);
    const double b = std::sin(static_cast<double>(y) / 20.0);
    return static_cast<int>(b * a * 16.0);
}

int intensite2(int x, int y) {
    const double xd = static_cast<double>(x);
    const double yd = static_cast<double>(y);
    float        s  = 0.0f;
    float        c  = 0.0f;
    int          n  = 0;
    // Float counters: each step is exact, so the grid is the whole pixels 95..104 and 75..84.
    for (float u = disc_x - disc_radius; u < disc_x + disc_radius; u += 1.0f) {
        for (float v = disc_y - disc_radius; v < disc_y + disc_radius; v += 1.0f) {
            const float du = u - disc_x;
            const float dv = v - disc_y;
            // Strict: the ring at exactly the radius is not part of the aperture.
            if (du * du + dv * dv >= disc_radius * disc_radius) continue;
            const double ex = xd - static_cast<double>(u);
            const double ey = yd - static_cast<double>(v);
            const float  r  = static_cast<float>(
                std::sqrt(ex * ex + ey * ey + static_cast<double>(screen_distance_sq)));
            s = static_cast<float>(static_cast<double>(s) + std::sin(static_cast<double>(r)));
            c = static_cast<float>(static_cast<double>(c) + std::cos(static_cast<double>(r)));
            ++n;
        }
    }
    s               = static_cast<float>(static_cast<double>(s) / static_cast<double>(n));
    c               = static_cast<float>(static_cast<double>(c) / static_cast<double>(n));
    const double sd = static_cast<double>(s);
    const double cd = static_cast<double>(c);
    return static_cast<int>(static_cast<float>((sd * sd + cd * cd) * 8.0));
}

int intensite3(int x, int y) {
    float r[4];
    for (int i = 0; i < 4; ++i) {
        const int dx = x - src4[i][0];
        const int dy = y - src4[i][1];
        const int q  = dx * dx + dy * dy + screen_distance_sq;
        // Single precision, as in intensite: double path lengths change pixels.
        r[i] = static_cast<float>(std::sqrt(static_cast<double>(q)));
    }
    // The sums stay in double until the end; float partial sums change pixels too.
    double sd = 0.0;
    double cd = 0.0;
    for (const float ri : r) {
        sd += std::sin(static_cast<double>(ri));
        cd += std::cos(static_cast<double>(ri));
    }
    const double s = static_cast<double>(static_cast<float>(sd));
    const double c = static_cast<double>(static_cast<float>(cd));
    return static_cast<int>(static_cast<float>((s * s + c * c) / 2.0));
}

void interf() {
    for (int x = 1; x <= 299; ++x) {
        for (int y = 1; y <= 199; ++y) putpixel(x, y, intensite(x, y));
    }
}

int intrf5tr() {
    int driver = DETECT;
    int mode   = VGAHI;
    initgraph(&driver, &mode, "");
    const int outcome = graphresult();
    if (outcome != grOk) {
        errno = 0;
        std::printf("Erreur initgraph %d 0x%X\n", outcome, static_cast<unsigned>(outcome));
        return finish_output(1);
    }
    // Overwritten by the raster; kept as the first sign of life in the window.
    putpixel(120, 130, BLUE);
    interf();
    char line[line_size];
    read_line(line);
    restorecrtmode();
    errno = 0;
    std::printf("status = %d\n", outcome);
    return finish_output(0);
}
