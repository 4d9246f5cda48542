// The kit's words: its lines on stderr, the names of saved pictures, the widths of prints, the
// program's name. The core alone, the backend's name for the program faked.
#include <gtest/gtest.h>

#include <string>

#include "backend.h"
#include "core_fakes.h"
#include "stderr_capture.h"

namespace {

// The backend's name for the program, as the tests' lines and names have it.
class words : public ::testing::Test {
  protected:
    void SetUp() override { core_fakes::program_name = "words"; }
};

TEST_F(words, a_line_says_the_program_s_name_and_a_reason_even_an_empty_one) {
    const struct {
        const char* what;
        const char* detail;
        const char* says;
    } cases[] = {
        {"cannot save", "disk full", "words: cannot save: disk full\n"},
        {"cannot save", "", "words: cannot save: no reason given\n"},
        {"cannot save", nullptr, "words: cannot save: no reason given\n"},
    };
    for (const auto& c : cases) {
        const StderrCapture err;
        core_say(c.what, c.detail);
        EXPECT_EQ(err.said(1), c.says) << (c.detail ? c.detail : "(null)");
    }
}

TEST_F(words, widths_in_inches_and_names_of_saved_pictures) {
    const struct {
        int         hundredths;
        const char* text;
    } widths[] = {{200, "2 in wide"},
                  {450, "4.5 in wide"},
                  {700, "7 in wide"},
                  {225, "2.25 in wide"},
                  {5, "0.05 in wide"}};
    for (const auto& w : widths) {
        char text[32];
        core_width_text(w.hundredths, text, sizeof text);
        EXPECT_STREQ(text, w.text) << w.hundredths;
    }
    char name[16];
    core_saved_name(12, name, sizeof name);
    EXPECT_STREQ(name, "words-12.png");
    // Cut to the room it has, never past it.
    char small[8];
    core_saved_name(12, small, sizeof small);
    EXPECT_STREQ(small, "words-1");
}

TEST_F(words, a_failure_s_reason_is_formatted_cut_to_its_room_and_the_call_fails) {
    char reason[16] = "untouched";
    EXPECT_FALSE(core_reason(reason, sizeof reason, "no X server at %s", ":7"));
    EXPECT_STREQ(reason, "no X server at ");
    EXPECT_FALSE(core_reason(reason, sizeof reason, "%d s", 4));
    EXPECT_STREQ(reason, "4 s");
    // No room at all is left alone rather than written past.
    char none[1] = {'x'};
    EXPECT_FALSE(core_reason(none, 0, "%s", "anything"));
    EXPECT_EQ(none[0], 'x');
}

TEST_F(words, the_program_s_own_name_stands_in_for_an_empty_one) {
    const struct {
        const char* given;
        const char* name;
    } cases[] = {{"words", "words"}, {"", "intrf5tr"}, {nullptr, "intrf5tr"}, {"-", "-"}};
    for (const auto& c : cases) {
        EXPECT_STREQ(core_program_name(c.given), c.name) << (c.given ? c.given : "(null)");
    }
    // A backend that gives an empty name all the same: lines and saved names take the fallback.
    core_fakes::program_name = "";
    const StderrCapture err;
    core_tell("saved");
    EXPECT_EQ(err.said(1), "intrf5tr: saved\n");
    char name[32];
    core_saved_name(1, name, sizeof name);
    EXPECT_STREQ(name, "intrf5tr-1.png");
}

}  // namespace
