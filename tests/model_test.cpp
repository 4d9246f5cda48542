// The intensity model: known pixels, and what holds over the whole painted field.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "Intrf5tr.h"
#include "graphics.h"
#include "picture.h"

namespace {

struct Pixel {
    int x;
    int y;
    int expected;
};

// Checks `f` at each case, naming every pixel where it differs.
template <size_t N>
void expect_values(int (*f)(int, int), const Pixel (&cases)[N]) {
    for (const auto& c : cases) {
        EXPECT_EQ(f(c.x, c.y), c.expected) << "at (" << c.x << ", " << c.y << ")";
    }
}

// Counts of each colour over the painted field, x 1..299 and y 1..199.
template <typename F>
std::array<int, 64> field_histogram(F f, int lowest) {
    std::array<int, 64> counts{};
    for (int x = 1; x <= 299; ++x) {
        for (int y = 1; y <= 199; ++y) {
            const int v = f(x, y);
            EXPECT_TRUE(v >= lowest && v < lowest + 64) << "at (" << x << ", " << y << "): " << v;
            if (v >= lowest && v < lowest + 64) ++counts[static_cast<size_t>(v - lowest)];
        }
    }
    return counts;
}

const Pixel known_field_pixels[] = {
    {1, 1, YELLOW},  // strongest fringe, top-left corner
    {100, 80, 9},    // on source 0
    {120, 130, 9},   // the first pixel the display sets
    {140, 115, 11},  // on source 4
    {299, 199, 12},  // bottom-right corner of the field
};

// Path lengths kept in double would give 12, 6 and 7 here.
const Pixel single_precision_pixels[] = {{26, 57, 11}, {86, 7, 7}, {214, 169, 6}};

// What is known of the five-source field's values as a whole.
void expect_field_counts(int (*f)(int, int)) {
    const auto counts = field_histogram(f, 0);
    EXPECT_EQ(counts[0], 0) << "black inside the field";
    EXPECT_GT(counts[14], 0) << "no yellow in the field";
    EXPECT_EQ(std::count(counts.begin() + 15, counts.end(), 0), 64 - 15) << "above 14";
    EXPECT_EQ(std::max_element(counts.begin(), counts.end()) - counts.begin(), 12);
}

// FNV-1a of each result as four bytes, row by row over the whole 640x480 surface.
std::uint64_t surface_digest(int (*f)(int, int)) {
    std::uint64_t h = 14695981039346656037u;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const auto v = static_cast<std::uint32_t>(f(x, y));
            for (int shift = 0; shift < 32; shift += 8) {
                h = (h ^ ((v >> shift) & 0xFF)) * 1099511628211u;
            }
        }
    }
    return h;
}

TEST(model, intensite_known_pixels) { expect_values(intensite, known_field_pixels); }

TEST(model, intensite_single_precision_path_lengths_show_in_three_pixels) {
    expect_values(intensite, single_precision_pixels);
}

TEST(model, intensite_field_lies_between_1_and_14_with_12_most_frequent) {
    expect_field_counts(intensite);
}

TEST(model, intensite_paints_the_checked_in_field_at_every_pixel) {
    picture::Surface got = picture::filled(BLACK);
    for (int y = 1; y <= 199; ++y) {
        for (int x = 1; x <= 299; ++x) {
            got[static_cast<size_t>(y * picture::width + x)] = intensite(x, y);
        }
    }
    EXPECT_EQ(picture::first_difference(got, picture::painted()), "");
}

// The checked-in field is made apart from the model's code; it must hold what is known of it.
TEST(model, checked_in_field_holds_the_known_pixels_and_values_1_to_14_with_12_most_frequent) {
    expect_values(picture::field, known_field_pixels);
    expect_values(picture::field, single_precision_pixels);
    expect_field_counts(picture::field);
}

TEST(model, intensity_functions_give_the_recorded_results_over_the_whole_surface) {
    // Found on Linux with glibc, by the C++ model and by tests/data/make_intensite_field.py
    // --digests alike. The Windows build takes sin, cos and log from MinGW-w64, whose last bits
    // differ now and then; no result may change.
    const struct {
        const char* name;
        int (*f)(int, int);
        std::uint64_t digest;
    } cases[] = {
        {"intensite", intensite, 15034759651963148988u},
        {"intensite0", intensite0, 12620523622880269533u},
        {"intensite2", intensite2, 17801621538059536451u},
        {"intensite3", intensite3, 9102087004492351731u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(surface_digest(c.f), c.digest) << c.name;
    }
}

TEST(model, intensite_deep_cancellation_clamps_to_black_far_from_the_field) {
    // Far out the waves cancel now and then well below the scale's floor.
    int blacks = 0;
    for (int x = -3000; x <= 3000; x += 3) {
        for (int y = -3000; y <= 3000; y += 7) {
            const int v = intensite(x, y);
            ASSERT_TRUE(v >= 0 && v <= 14) << "at (" << x << ", " << y << "): " << v;
            blacks += v == BLACK;
        }
    }
    EXPECT_GT(blacks, 0);
}

TEST(model, intensite0_known_pixels) {
    const Pixel cases[] = {
        {100, 80, 11},       // sin 5 * sin 4 * 16 = 11.6
        {140, 115, -5},      // -5.34: toward zero; floor would give -6
        {1, 1, 0},           // 0.04: the arguments are x/20 and y/20, not x and y
        {120, 130, 0},       // -0.96: toward zero; floor or rounding would give -1
        {-1944, -1227, -2},  // -2.99997; x/20 and y/20 formed in float would give -3
    };
    expect_values(intensite0, cases);
}

TEST(model, intensite0_zero_along_both_axes) {
    for (int t = -1000; t <= 1000; ++t) {
        EXPECT_EQ(intensite0(0, t), 0) << "at (0, " << t << ")";
        EXPECT_EQ(intensite0(t, 0), 0) << "at (" << t << ", 0)";
    }
}

TEST(model, intensite0_field_takes_every_value_from_minus_15_to_15_with_0_most_frequent) {
    constexpr int lowest = -32;
    const auto    counts = field_histogram(intensite0, lowest);
    for (int v = lowest; v < lowest + 64; ++v) {
        const int n = counts[static_cast<size_t>(v - lowest)];
        if (v >= -15 && v <= 15) {
            EXPECT_GT(n, 0) << v << " never occurs";
        } else {
            EXPECT_EQ(n, 0) << v << " occurs";
        }
    }
    EXPECT_EQ(std::max_element(counts.begin(), counts.end()) - counts.begin(), -lowest);
}

TEST(model, intensite2_known_pixels) {
    const Pixel cases[] = {
        {100, 80, 7},   // 7.9995 on the disc's axis: nearly in phase, yet below 8
        {299, 199, 1},  // bottom-right corner
        {1, 1, 4},      // top-left corner
        {299, 1, 2},    // 2.03; the ring at distance 5 included (79 samples, not 69) gives 1.57
    };
    expect_values(intensite2, cases);
}

TEST(model, intensite2_field_lies_between_1_and_7) {
    const auto counts = field_histogram(intensite2, 0);
    EXPECT_EQ(counts[0], 0) << "0 inside the field";
    EXPECT_GT(counts[1], 0) << "1 never occurs";
    EXPECT_GT(counts[7], 0) << "7 never occurs";
    EXPECT_EQ(std::count(counts.begin() + 8, counts.end(), 0), 64 - 8) << "above 7";
}

TEST(model, intensite2_field_is_symmetric_about_the_disc_centre) {
    // The sampled disc is unchanged by either mirror and by swapping the axes, so the pattern is
    // too. A disc off (100, 80) by one pixel breaks this, and so does admitting the ring: the grid
    // holds only 10 of its 12 points.
    for (int dx = 0; dx <= 99; ++dx) {
        for (int dy = 0; dy <= 79; ++dy) {
            const int v = intensite2(100 + dx, 80 + dy);
            ASSERT_EQ(intensite2(100 - dx, 80 + dy), v)
                << "x mirror of (+" << dx << ", +" << dy << ")";
            ASSERT_EQ(intensite2(100 + dx, 80 - dy), v)
                << "y mirror of (+" << dx << ", +" << dy << ")";
            ASSERT_EQ(intensite2(100 + dy, 80 + dx), v) << "swap of (+" << dx << ", +" << dy << ")";
        }
    }
}

TEST(model, intensite3_known_pixels) {
    const Pixel cases[] = {
        {100, 80, 1},  // 1.22 on the first source
        {1, 1, 6},     // 6.34 in the top-left corner
    };
    expect_values(intensite3, cases);
}

TEST(model, intensite3_single_precision_path_lengths_give_2_not_3_at_275_197) {
    // 2.99998 here; path lengths kept in double would reach 3.
    EXPECT_EQ(intensite3(275, 197), 2);
}

TEST(model, intensite3_sums_and_intensity_rounded_to_float_once_show_far_from_the_field) {
    // Nowhere in the painted field do these roundings change a value.
    const Pixel cases[] = {
        {-598, -1331, 1},  // 1.99999988; float partial sums would reach 2
        {1274, -259, 6},   // 6.0; the sums or the quotient left in double fall just short of 6
    };
    expect_values(intensite3, cases);
}

TEST(model, intensite3_field_lies_between_0_and_7) {
    const auto counts = field_histogram(intensite3, 0);
    EXPECT_GT(counts[0], 0) << "0 never occurs";
    EXPECT_GT(counts[7], 0) << "7 never occurs";
    EXPECT_EQ(std::count(counts.begin() + 8, counts.end(), 0), 64 - 8) << "above 7";
}

}  // namespace
