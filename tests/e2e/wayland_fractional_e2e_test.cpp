// The real program's Wayland window at the scales desktops offer, 125 to 175 % among them, on
// the compositors that offer them (sway 1.7 and KWin 5.27; weston 10 has whole scales only): each
// picture pixel a uniform block of the core's whole scale (one device pixel below 200 %), read
// back from the compositor's own output, nothing resampled.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

#include "child_process.h"
#include "kwin.h"
#include "screenshot_picture.h"
#include "sway.h"
#include "x11_screen.h"

namespace {

// Big enough for KWin's output, 1024 x 768 of its units, at scale 3.
constexpr const char* big_screen = "3200x2400x24";

struct ScaleCase {
    const char* compositor;  // "sway" or "kwin"
    const char* scale;       // the output's, in the compositor's own words
};

std::ostream& operator<<(std::ostream& out, const ScaleCase& c) {
    return out << c.compositor << " at " << c.scale;
}

// The core's rule: the largest whole number of device pixels not above the scale.
int blocks(const char* scale) { return static_cast<int>(std::floor(std::stod(scale))); }

class wayland_fractional_e2e : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(wayland_fractional_e2e, each_picture_pixel_is_a_uniform_block_of_the_whole_scale) {
    const ScaleCase&      c = GetParam();
    std::unique_ptr<Xvfb> xvfb;
    std::unique_ptr<KWin> kwin;
    std::unique_ptr<Sway> sway;
    std::function<Shot()> take;
    ChildOptions          options;
    if (std::string(c.compositor) == "kwin") {
        xvfb = std::make_unique<Xvfb>(big_screen);
        ASSERT_NE(xvfb->display(), "");
        kwin = std::make_unique<KWin>(xvfb->display(), c.scale);
        ASSERT_EQ(kwin->failure(), "");
        take    = [&] { return kwin->screenshot(); };
        options = kwin->client();
    } else {
        sway = std::make_unique<Sway>(c.scale);
        ASSERT_EQ(sway->failure(), "");
        take    = [&] { return sway->screenshot(); };
        options = sway->client();
    }
    ChildProcess      program(INTRF5TR_PATH, options);
    Geometry          where{};
    const std::string diff = wait_for_shot(take, blocks(c.scale), where, picture_due(program), 20);
    const FieldSeen   seen = field_seen(take());
    EXPECT_EQ(diff, "") << "the field shows " << seen.size << ", " << seen.off_palette
                        << " pixels off the 16 colours, blocks " << seen.widths << " wide, "
                        << seen.heights << " high\n"
                        << program.err;
    program.write("\n");
    expect_normal_end(program, "status = 0\n");
    EXPECT_EQ(program.err, "");
}

INSTANTIATE_TEST_SUITE_P(, wayland_fractional_e2e,
                         ::testing::Values(ScaleCase{"sway", "1"}, ScaleCase{"sway", "1.25"},
                                           ScaleCase{"sway", "1.5"}, ScaleCase{"sway", "1.75"},
                                           ScaleCase{"sway", "2"}, ScaleCase{"sway", "3"},
                                           ScaleCase{"kwin", "1"}, ScaleCase{"kwin", "1.25"},
                                           ScaleCase{"kwin", "1.5"}, ScaleCase{"kwin", "1.75"},
                                           ScaleCase{"kwin", "2"}, ScaleCase{"kwin", "3"}),
                         [](const ::testing::TestParamInfo<ScaleCase>& row) {
                             std::string scale = row.param.scale;
                             for (char& ch : scale) ch = ch == '.' ? '_' : ch;
                             return std::string(row.param.compositor) + "_at_" + scale;
                         });

}  // namespace
