// The page's sin and cos (graphics/web/sine_cosine.cpp) against the C library's own, bit for bit,
// for the program's path lengths and the arguments around each branch of the reduction, called in
// every order. Run by Node; exits 1 on a difference. The page's are built here as page_sin and
// page_cos, the library's sin and cos left as they are; all without the compiler's knowledge of sin
// and cos, which would merge or drop the repeated calls whose order is the point.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

// The page's, built here under these names so that sin and cos stay the library's own.
extern "C" double page_sin(double x);
extern "C" double page_cos(double x);

namespace {

constexpr double pi = 0x1.921fb54442d18p1;

std::uint64_t bits(double x) {
    std::uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

double from_bits(std::uint64_t u) {
    double x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}

bool same(double a, double b) { return bits(a) == bits(b) || (std::isnan(a) && std::isnan(b)); }

int checked     = 0;
int differences = 0;

void expect(const char* what, double x, double got, double want) {
    ++checked;
    if (same(got, want)) return;
    if (++differences <= 10) {
        std::printf("%s(%a) = %a, the library gives %a\n", what, x, got, want);
    }
}

// Each argument in each order of calls: sin then cos, cos then sin, and each after another
// argument's, so that a remembered reduction is used where it holds and only there.
void check(double x, double other) {
    expect("sin", x, page_sin(x), std::sin(x));
    expect("cos", x, page_cos(x), std::cos(x));
    expect("cos", x, page_cos(x), std::cos(x));
    expect("sin", x, page_sin(x), std::sin(x));
    static_cast<void>(page_sin(other));
    expect("cos", x, page_cos(x), std::cos(x));
    static_cast<void>(page_cos(other));
    expect("sin", x, page_sin(x), std::sin(x));
}

std::vector<double> arguments() {
    std::vector<double> xs;
    // The program's path lengths, as it rounds them.
    constexpr int sources[5][2] = {{100, 80}, {180, 110}, {130, 150}, {160, 50}, {140, 115}};
    for (int x = 1; x <= 299; ++x) {
        for (int y = 1; y <= 199; ++y) {
            for (const auto& s : sources) {
                const int q = (x - s[0]) * (x - s[0]) + (y - s[1]) * (y - s[1]) + 160000;
                xs.push_back(static_cast<double>(static_cast<float>(std::sqrt(q))));
            }
        }
    }
    // Each edge of the medium range and of the library's own cases, a few steps either side.
    const double edges[] = {
        0x1.0p-27,  0x1.0p-26,  0x1.921fb54442d18p-1, 3 * pi / 4, 5 * pi / 4,
        7 * pi / 4, 9 * pi / 4, 0x1.921fbp20,         0x1.0p20,   0x1.921fb54442d18p20,
        1e300};
    for (const double edge : edges) {
        for (std::int64_t step = -4; step <= 4; ++step) {
            const double x = from_bits(bits(edge) + static_cast<std::uint64_t>(step));
            xs.push_back(x);
            xs.push_back(-x);
        }
    }
    // Near whole multiples of pi/2, where the second and third reduction rounds are needed.
    for (int n = 2; n < 700000; n = n * 3 / 2 + 1) {
        const double x = n * (pi / 2);
        for (std::int64_t step = -2; step <= 2; ++step) {
            xs.push_back(from_bits(bits(x) + static_cast<std::uint64_t>(step)));
        }
    }
    // Spread over the medium range and beyond, both signs.
    std::mt19937_64                        random(20270101);
    std::uniform_real_distribution<double> medium(-0x1.921fb54442d18p20, 0x1.921fb54442d18p20);
    std::uniform_real_distribution<double> exponent(-40.0, 60.0);
    for (int i = 0; i < 200000; ++i) {
        xs.push_back(medium(random));
        xs.push_back(std::ldexp(1.0, static_cast<int>(exponent(random))) * medium(random) / 1e6);
    }
    const double special[] = {0.0,
                              -0.0,
                              std::numeric_limits<double>::denorm_min(),
                              std::numeric_limits<double>::min(),
                              std::numeric_limits<double>::max(),
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()};
    for (const double x : special) xs.push_back(x);
    return xs;
}

}  // namespace

int main() {
    const std::vector<double> xs = arguments();
    for (std::size_t i = 0; i < xs.size(); ++i) check(xs[i], xs[(i * 7919 + 1) % xs.size()]);
    std::printf("%d results compared, %d different from the library's\n", checked, differences);
    return differences == 0 ? 0 : 1;
}
