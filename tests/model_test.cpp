// The intensity model: known pixels, and what holds over the whole painted field.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>

#include "Intrf5tr.h"
#include "graphics.h"

namespace {

struct Pixel {
    int x;
    int y;
    int expected;
};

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

TEST(intensite, known_pixels) {
    const Pixel cases[] = {
        {1, 1, YELLOW},      // strongest fringe, top-left corner
        {100, 80, 9},        // on source 0
        {120, 130, 9},       // the first pixel the display sets
        {140, 115, 11},      // on source 4
        {299, 199, 12},      // bottom-right corner of the field
    };
    for (const auto& c : cases) {
        EXPECT_EQ(intensite(c.x, c.y), c.expected) << "at (" << c.x << ", " << c.y << ")";
    }
}

TEST(intensite, single_precision_path_lengths_show_in_three_pixels) {
    // Path lengths kept in double would give 12, 6 and 7 here.
    const Pixel cases[] = {{26, 57, 11}, {86, 7, 7}, {214, 169, 6}};
    for (const auto& c : cases) {
        EXPECT_EQ(intensite(c.x, c.y), c.expected) << "at (" << c.x << ", " << c.y << ")";
    }
}

TEST(intensite, field_lies_between_1_and_14_with_12_most_frequent) {
    const auto counts = field_histogram(intensite, 0);
    EXPECT_EQ(counts[0], 0) << "black inside the field";
    EXPECT_GT(counts[14], 0) << "no yellow in the field";
    EXPECT_EQ(std::count(counts.begin() + 15, counts.end(), 0), 64 - 15) << "above 14";
    EXPECT_EQ(std::max_element(counts.begin(), counts.end()) - counts.begin(), 12);
}

TEST(intensite, deep_cancellation_clamps_to_black_far_from_the_field) {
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

}  // namespace
