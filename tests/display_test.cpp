// The program's flow against the recording kit: calls in order, console input and output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "Intrf5tr.h"
#include "graphics.h"
#include "picture.h"
#include "recording_kit.h"

namespace {

// Runs intrf5tr with `input` as standard input; returns what it printed.
class display : public ::testing::Test {
  protected:
    std::string run(const std::string& input, int start_outcome = grOk) {
        const std::string path =
            ::testing::TempDir() + "display_test_input." + std::to_string(getpid());
        // The temporary stream closes at the end of this statement, so the whole input is in the
        // file before stdin is opened on it.
        std::ofstream(path, std::ios::binary) << input;
        // Binary, so that ftell counts bytes on Windows too, where text mode miscounts lines
        // that end in "\n" alone.
        EXPECT_NE(std::freopen(path.c_str(), "rb", stdin), nullptr);
        // Open files can be removed on Linux, so no input is left behind; Windows refuses, and
        // its tests run in a Wine prefix that is thrown away.
        std::remove(path.c_str());
        // A test may call run several times and index the calls from 0, so each run needs a fresh
        // record and its own start outcome.
        recording_kit::reset(start_outcome);
        ::testing::internal::CaptureStdout();
        status = intrf5tr();
        std::fflush(stdout);
        output     = ::testing::internal::GetCapturedStdout();
        // The position counts the bytes the program took, not those stdio read ahead into its
        // buffer.
        input_read = std::ftell(stdin);
        return output;
    }
    const std::vector<KitCall>& calls() { return recording_kit::calls(); }

    // A value intrf5tr never returns, so a check without a run cannot pass.
    int         status = -1;
    std::string output;
    long        input_read = -1;
};

TEST_F(display, paints_the_field_column_by_column_then_waits_for_a_line) {
    run("first line\nsecond line\n");
    // Three calls come before the raster (initgraph, graphresult, the blue pixel), then 299 * 199
    // = 59501 pixels and one restorecrtmode, 59505 in all.
    ASSERT_EQ(calls().size(), 3u + 299 * 199 + 1);
    EXPECT_EQ(calls()[0].kind, KitCall::initgraph);
    EXPECT_EQ(calls()[0].a, DETECT);
    EXPECT_EQ(calls()[0].b, VGAHI);
    EXPECT_EQ(calls()[1].kind, KitCall::graphresult);
    EXPECT_EQ(calls()[2].kind, KitCall::putpixel);
    EXPECT_EQ(calls()[2].a, 120);
    EXPECT_EQ(calls()[2].b, 130);
    EXPECT_EQ(calls()[2].color, BLUE);
    // Steps with y in the inner loop, so it follows the painting order, x outer and y inner, and
    // ends on the last call, index 59504.
    size_t i = 3;
    for (int x = 1; x <= 299; ++x) {
        for (int y = 1; y <= 199; ++y, ++i) {
            const KitCall& c = calls()[i];
            // ASSERT stops at the first wrong pixel instead of reporting thousands. An input
            // offset of 0 shows that nothing was read before the painting ended.
            ASSERT_TRUE(c.kind == KitCall::putpixel && c.a == x && c.b == y &&
                        c.color == picture::field(x, y) && c.input_offset == 0)
                << "call " << i << " is not pixel (" << x << ", " << y << ") before the read";
        }
    }
    EXPECT_EQ(calls()[i].kind, KitCall::restorecrtmode);
    // "first line" is 10 bytes and its newline makes 11; the second line stays unread.
    EXPECT_EQ(calls()[i].input_offset, 11) << "the read did not take exactly the first line";
    EXPECT_EQ(output, "status = 0\n");
    EXPECT_EQ(status, 0);
}

TEST_F(display, first_blue_pixel_is_painted_over_and_the_border_stays_black) {
    run("\n");
    // The model's value at this point is 9, while BLUE is 1, so the raster must have come after
    // the first pixel.
    EXPECT_EQ(recording_kit::pixel(120, 130), 9);
    picture::Surface shown;
    // Collected row by row, although the program paints column by column. Pixels inside the field
    // skip the border check and are compared with the whole picture at the end.
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            shown.push_back(recording_kit::pixel(x, y));
            if (x >= 1 && x <= 299 && y >= 1 && y <= 199) continue;
            ASSERT_EQ(recording_kit::pixel(x, y), BLACK) << "at (" << x << ", " << y << ")";
        }
    }
    EXPECT_EQ(picture::first_difference(shown, picture::painted()), "");
}

TEST_F(display, reads_exactly_one_line_whatever_its_length) {
    const std::string long_line(100000, 'x');
    // The long line is 100000 bytes plus its newline, 100001, far beyond the program's 1000-byte
    // buffer. The NUL case gives its length, 9, because the literal would otherwise end at the
    // NUL; its first line is 4 bytes.
    const struct {
        const char* what;
        std::string input;
        long        read;
    } cases[] = {
        {"empty input", "", 0},
        {"an empty line", "\nnext\n", 1},
        {"a last line with no end", "abc", 3},
        {"a line longer than the buffer", long_line + "\nnext\n", 100001},
        {"a NUL inside the line", std::string("a\0b\nnext\n", 9), 4},
    };
    for (const auto& c : cases) {
        run(c.input);
        EXPECT_EQ(input_read, c.read) << c.what;
        EXPECT_EQ(output, "status = 0\n") << c.what;
        EXPECT_EQ(status, 0) << c.what;
    }
}

TEST_F(display, failed_start_prints_the_code_paints_nothing_and_reads_nothing) {
    // The code is printed as signed decimal and as 32-bit hexadecimal, so -2 becomes 0xFFFFFFFE.
    // The row with 26 shows that a positive code counts as a failure too.
    const struct {
        int         outcome;
        const char* line;
    } cases[] = {
        {grNotDetected, "Erreur initgraph -2 0xFFFFFFFE\n"},
        {grInvalidDriver, "Erreur initgraph -4 0xFFFFFFFC\n"},
        {grInvalidVersion, "Erreur initgraph -18 0xFFFFFFEE\n"},
        {26, "Erreur initgraph 26 0x1A\n"},
    };
    for (const auto& c : cases) {
        run("a line\n", c.outcome);
        EXPECT_EQ(output, c.line);
        EXPECT_EQ(status, 1) << c.outcome;
        EXPECT_EQ(input_read, 0) << c.outcome;
        // Only the start and the question about its outcome: no pixel, and no restorecrtmode
        // either.
        ASSERT_EQ(calls().size(), 2u) << c.outcome;
        EXPECT_EQ(calls()[0].kind, KitCall::initgraph);
        EXPECT_EQ(calls()[1].kind, KitCall::graphresult);
    }
}

}  // namespace
