// The desktops' window loop, print queue and saving, with the core, over the stand-in backend:
// what reaches the window, the files and the printer, and when, read exactly from the backend's
// side.
#include "desktop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "backend.h"
#include "graphics.h"
#include "picture_file.h"
#include "stand_in_backend.h"
#include "stderr_capture.h"

namespace {

namespace fs  = std::filesystem;
using Picture = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty string, which matches no picture, so a save that
// never happened fails the comparison. Binary mode keeps the bytes as they were written.
std::string contents(const fs::path& path) {
    std::ostringstream s;
    s << std::ifstream(path, std::ios::binary).rdbuf();
    return s.str();
}

// Whether the backend was given `p` to show, within a few seconds.
bool shown(const Picture& p) {
    return stand_in::wait_until([&p](const stand_in::Seen& s) { return s.shown == p; });
}

// One window for the whole process, as the kit keeps it.
class desktop : public ::testing::Test {
  protected:
    // Reading graphresult clears it, so the outcome is read once here and kept for the SetUp of
    // each test.
    static void SetUpTestSuite() {
        int driver = DETECT, mode = VGAHI;
        initgraph(&driver, &mode, "");
        start_outcome = graphresult();
    }
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without a
        // window.
        ASSERT_EQ(start_outcome, grOk);
        // A picture that uses every colour; tests change a few pixels of it.
        for (int y = 0; y < KIT_HEIGHT; ++y) {
            // Bands eight pixels wide that move on by one colour each row: at (17, 15) the colour
            // is (2 + 15) % 16 = 1. Repainting the whole picture also undoes what the test before
            // changed.
            for (int x = 0; x < KIT_WIDTH; ++x) paint(x, y, (x / 8 + y) % 16);
        }
        // The full picture has to be in the window before the body starts; otherwise a frame still
        // on its way could be taken for one the test caused.
        ASSERT_TRUE(shown(expected));
    }
    // Runs after a failed ASSERT too, so a test that stops early cannot leave presents or prints
    // held and stall the next one.
    void TearDown() override {
        stand_in::hold_presents(false);
        stand_in::hold_prints(false);
        EXPECT_EQ(stand_in::seen().broken_rule, "");
    }

    // Sets the pixel in the kit and in the test's own copy, so the two stay in step. The copy is
    // stored row by row and is not locked: a thread that paints must be joined before another
    // reads expected.
    static void paint(int x, int y, int color) {
        putpixel(x, y, color);
        expected[static_cast<size_t>(y * KIT_WIDTH + x)] = static_cast<std::uint8_t>(color);
    }

    // Holds the window loop inside the present of one new pixel, so that what is set next comes
    // after that frame's refresh and before the next.
    static void hold_a_frame() {
        // The hold has to come before the pixel, or its frame could be presented and gone before
        // anything stopped it. SetUp leaves colour (75 + 400) % 16 = 11 here, so WHITE is a real
        // change.
        stand_in::hold_presents(true);
        paint(600, 400, WHITE);
        // A failed wait returns from this helper only; the calling test goes on with the failure
        // recorded.
        ASSERT_TRUE(stand_in::wait_until([](const stand_in::Seen& s) { return s.presenting; }));
    }

    static int     start_outcome;
    static Picture expected;  // every pixel set so far
};

// Starts at a value other than grOk, so SetUp refuses to go on unless the suite's start stored a
// good outcome.
int     desktop::start_outcome = -1;
// One byte per pixel. The cast comes before the multiplication, so the size is computed as size_t.
Picture desktop::expected(static_cast<size_t>(KIT_WIDTH) * KIT_HEIGHT, BLACK);

// The calls run on a second thread, so one that blocks shows as a missed deadline while the test
// itself can still go on and release the present.
TEST_F(desktop, calls_never_wait_for_a_present_and_pixels_set_meanwhile_show_in_the_next_frame) {
    hold_a_frame();
    std::atomic<bool> returned{false};
    std::thread       program([&returned] {
        for (int x = 0; x < 100; ++x) paint(x, 300, YELLOW);
        graphresult();
        restorecrtmode();
        int driver = DETECT, mode = VGAHI;
        initgraph(&driver, &mode, "");
        // Set last, so true means that every call above has come back.
        returned = true;
    });
    // The present stays held for the whole wait, so a call that depends on its end cannot slip
    // through by being merely slow.
    const auto        end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!returned && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(returned) << "a call waited for the present under way";
    // Released before the join: a call stuck behind the present would otherwise never return, and
    // the join would hang.
    stand_in::hold_presents(false);
    program.join();
    // The frame held above was taken before the yellow row, so only a further frame can bring it.
    // The join has made expected fit to read here.
    EXPECT_TRUE(shown(expected)) << "pixels set during a present never came";
}

TEST_F(desktop, pixels_set_just_after_a_frame_show_once_the_painting_pauses_not_a_frame_later) {
    // Each pixel comes right after the frame that showed the one before: only a pause, not the
    // next frame's time, can be what shows it.
    for (int x = 0; x < 8; ++x) {
        paint(x, 10, x == 0 ? LIGHTCYAN : x % 16);
        ASSERT_TRUE(shown(expected)) << x;
        // A quarter of a frame at most, the shortest time between two presents, and the quiet
        // wait that found the pause: counted in what the loop asked, not by the clock.
        EXPECT_LE(stand_in::seen().waited_before_present, 4000 + 300)
            << "a painting that paused waited for a later frame, at " << x;
    }
}

// A folder of the test's own as the current one, removed with all it holds at the end.
class InFolder {
  public:
    // The process id keeps test processes that run side by side out of each other's folders.
    InFolder() : dir_(fs::temp_directory_path() / ("desktop_test." + std::to_string(getpid()))) {
        fs::create_directories(dir_);
        fs::current_path(dir_);
    }
    // The old folder becomes current again first, since some systems refuse to remove a folder
    // that a process is in.
    ~InFolder() {
        fs::current_path(before_);
        fs::remove_all(dir_);
    }
    // A copy would remove the folder a second time, or while the first object still uses it.
    InFolder(const InFolder&)            = delete;
    InFolder& operator=(const InFolder&) = delete;

    fs::path operator/(const std::string& name) const { return dir_ / name; }

  private:
    // Initialised before the constructor's body changes the current folder, so it holds the one to
    // go back to.
    fs::path before_ = fs::current_path();
    fs::path dir_;
};

// Built with the same encoder the program links, so comparisons check which pixels were saved and
// in which format, not whether the encoding itself is right.
std::string png_of(const Picture& p) {
    return png_file(p.data(), KIT_WIDTH, KIT_HEIGHT, core_palette, 16);
}
std::string bmp_of(const Picture& p) {
    return bmp_file(p.data(), KIT_WIDTH, KIT_HEIGHT, core_palette, 16);
}

// The picture the last print began with, as bytes.
std::string last_print() {
    // The result of the wait is not needed: after a timeout the list is still empty and the empty
    // string returned matches no picture.
    stand_in::wait_until([](const stand_in::Seen& s) { return !s.prints.empty(); });
    const auto prints = stand_in::seen().prints;
    return prints.empty() ? ""
                          : std::string(prints.back().picture.begin(), prints.back().picture.end());
}

TEST_F(desktop, saves_and_prints_take_every_pixel_set_before_they_were_asked_for) {
    const InFolder    folder;
    const std::string chosen = (folder / "chosen.bmp").string();
    const std::string saved  = (folder / (std::string(stand_in::program_name) + "-1.png")).string();
    const struct {
        const char*                                what;
        std::function<void()>                      ask;
        std::function<std::string()>               got;
        std::function<std::string(const Picture&)> wanted;
    } cases[] = {
        {"Ctrl+S", [] { host_save(); }, [&saved] { return contents(saved); }, png_of},
        {"save as", [&chosen] { desktop_save_as(chosen.c_str()); },
         [&chosen] { return contents(chosen); }, bmp_of},
        {"print", [] { host_print(450, false); }, last_print,
         [](const Picture& p) { return std::string(p.begin(), p.end()); }},
        {"copy", [] { host_copy(); },
         [] {
             const auto copied = stand_in::seen().copied;
             return std::string(copied.begin(), copied.end());
         },
         [](const Picture& p) { return std::string(p.begin(), p.end()); }},
    };
    int x = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const StderrCapture err;
        hold_a_frame();
        paint(x++, 20, LIGHTRED);
        stand_in::hold_presents(false);
        // And one just before it, with no frame between them.
        stand_in::on_window_thread([&] {
            paint(x++, 21, LIGHTGREEN);
            c.ask();
        });
        EXPECT_TRUE(c.got() == c.wanted(expected)) << "not every pixel set before it";
        EXPECT_EQ(count_lines(err.said(1)), 1) << err.said();
    }
}

TEST_F(desktop, save_as_writes_a_bmp_for_names_ending_in_bmp_in_any_case_over_what_was_there) {
    const InFolder folder;
    // Only the last ending counts, and it needs its dot: "picture.bmp.png" and plain "bmp" both
    // become PNG.
    const struct {
        const char* name;
        bool        bmp;
    } cases[] = {
        {"picture.png", false}, {"picture.bmp", true},      {"PICTURE.BMP", true},
        {"picture.Bmp", true},  {"picture.bmp.png", false}, {"picture", false},
        {"bmp", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (folder / c.name).string();
        // Longer than any picture: a file not cut to its new length still ends in this.
        std::ofstream(path, std::ios::binary) << std::string(400000, 'x');
        const StderrCapture err;
        // Starts as the opposite of what is expected, here and in the failing case below, so a
        // request that never ran cannot pass.
        bool                written = false;
        stand_in::on_window_thread([&] { written = desktop_save_as(path.c_str()); });
        EXPECT_TRUE(written);
        EXPECT_TRUE(contents(path) == (c.bmp ? bmp_of(expected) : png_of(expected)))
            << "not the picture as a " << (c.bmp ? "BMP" : "PNG");
        EXPECT_EQ(err.said(1), std::string(stand_in::program_name) + ": saved " + path + "\n");
    }
    // Never created, so the save has to fail for want of its folder.
    const fs::path      missing = folder / "no-such-folder";
    const std::string   nowhere = (missing / "picture.png").string();
    const StderrCapture err;
    bool                written = true;
    stand_in::on_window_thread([&] { written = desktop_save_as(nowhere.c_str()); });
    EXPECT_FALSE(written);
    // The message names the folder and not the file. The alert carries the same text without the
    // program name in front.
    const std::string said = "cannot save in " + missing.string() + ": it no longer exists";
    EXPECT_EQ(err.said(1), std::string(stand_in::program_name) + ": " + said + "\n");
    const auto alerts = stand_in::seen().alerts;
    EXPECT_EQ(alerts.empty() ? "" : alerts.back(), said);
}

TEST_F(desktop, a_copy_is_said_once_as_it_ends_and_a_failed_one_shown_in_the_window_too) {
    const std::string name    = stand_in::program_name;
    // Alerts pile up over the whole process, so the test counts from here. Exactly one more at the
    // end also shows that the copy that worked raised none.
    const size_t      alerted = stand_in::seen().alerts.size();
    {
        // A scope of its own ends this capture before the next one begins.
        const StderrCapture err;
        stand_in::on_window_thread([] { host_copy(); });
        EXPECT_EQ(err.said(1), name + ": copied the picture to the clipboard\n");
    }
    const StderrCapture err;
    stand_in::fail_next_copy("no clipboard here");
    stand_in::on_window_thread([] { host_copy(); });
    EXPECT_EQ(err.said(1), name + ": cannot copy the picture: no clipboard here\n");
    const auto alerts = stand_in::seen().alerts;
    EXPECT_EQ(alerts.size(), alerted + 1);
    EXPECT_EQ(alerts.empty() ? "" : alerts.back(), "cannot copy the picture: no clipboard here");
}

TEST_F(desktop, prints_go_one_at_a_time_in_order_with_four_waiting_at_most_each_said_as_it_ends) {
    // A copy, because expected changes further down while the prints still wait.
    const Picture asked   = expected;
    // Prints of earlier tests stay in the record, so this test's own start at this index.
    const size_t  earlier = stand_in::seen().prints.size();
    const size_t  alerted = stand_in::seen().alerts.size();
    // Keeps the first print from ending, so the queue can only fill up.
    stand_in::hold_prints(true);
    const StderrCapture err;
    // Widths are in hundredths of an inch: 450 is said as "4.5 in". A job number of 0 is left out
    // of the message, and an empty reason becomes "no reason given".
    const struct {
        int         hundredths;
        bool        choose;
        int         outcome;
        const char* where;
        int         job;
    } prints[] = {
        {200, false, BACKEND_PRINTED, "queue-a", 12},
        {450, false, BACKEND_PRINTED, "queue-b", 0},
        {700, true, BACKEND_CANCELLED, "", 0},
        {450, true, BACKEND_FAILED, "out of paper", 0},
        {200, false, BACKEND_FAILED, "", 0},
    };
    // The outcomes are laid down in the order the prints will run, before the first is asked for.
    for (const auto& p : prints) stand_in::next_print_ends(p.outcome, p.where, p.job);
    for (const auto& p : prints) {
        stand_in::on_window_thread([&p] { host_print(p.hundredths, p.choose); });
        // The first is under way before the others come: they wait behind it.
        ASSERT_TRUE(stand_in::wait_until([](const stand_in::Seen& s) { return s.printing == 1; }));
    }
    // With one print under way and four waiting, this sixth is refused.
    stand_in::on_window_thread([] { host_print(700, false); });
    const std::string name = stand_in::program_name;
    EXPECT_EQ(err.said(1), name + ": cannot print 7 in wide: 4 prints are already waiting\n");
    // What a print takes is the picture when it was asked for, whatever is painted after.
    paint(5, 5, expected[5 * KIT_WIDTH + 5] == RED ? GREEN : RED);
    // The changed picture is in the window before any print is let go, so a print that read the
    // current picture would be caught.
    ASSERT_TRUE(shown(expected));
    stand_in::hold_prints(false);
    // The refusal stands first because it was said while the others were held; the five results
    // follow in the order asked. The cancelled print has a line here but no alert below, as it is
    // not a failure.
    EXPECT_EQ(err.said(6), name + ": cannot print 7 in wide: 4 prints are already waiting\n" +
                               name + ": printed on queue-a, 2 in wide, job 12\n" + name +
                               ": printed on queue-b, 4.5 in wide\n" + name +
                               ": printing 7 in wide cancelled\n" + name +
                               ": cannot print 4.5 in wide: out of paper\n" + name +
                               ": cannot print 2 in wide: no reason given\n");
    // Failures are shown in the window too, where the platform does so.
    const std::vector<std::string> alerts = {"cannot print 7 in wide: 4 prints are already waiting",
                                             "cannot print 4.5 in wide: out of paper",
                                             "cannot print 2 in wide: no reason given"};
    // Each comes just after its line on stderr.
    stand_in::wait_until(
        [alerted](const stand_in::Seen& s) { return s.alerts.size() >= alerted + 3; });
    const auto shown_alerts = stand_in::seen().alerts;
    EXPECT_EQ(std::vector<std::string>(shown_alerts.begin() + static_cast<std::ptrdiff_t>(alerted),
                                       shown_alerts.end()),
              alerts);
    const auto seen = stand_in::seen().prints;
    // Five new prints, not six: the refused one never reached the backend. The loop below indexes
    // by this count, hence ASSERT.
    ASSERT_EQ(seen.size(), earlier + std::size(prints));
    for (size_t i = 0; i < std::size(prints); ++i) {
        EXPECT_EQ(seen[earlier + i].hundredths, prints[i].hundredths) << "print " << i;
        EXPECT_EQ(seen[earlier + i].choose, prints[i].choose) << "print " << i;
        EXPECT_TRUE(seen[earlier + i].picture == asked) << "print " << i << " took another picture";
    }
}

TEST_F(desktop, a_failing_present_is_said_once_until_presenting_works_again) {
    const StderrCapture err;
    // Each pixel at rest makes one present: three that fail, one that works, one that fails.
    const int fails[] = {3, 0, 1};
    int       x       = 0;
    for (const int n : fails) {
        // A count of 0 lets the next present work, which separates the two runs of failures.
        stand_in::fail_presents(n, "the surface is lost");
        for (int i = 0; i < (n == 0 ? 1 : n); ++i) {
            // Read before the pixel is set; taken later, the count might already include its
            // present and the wait would never end.
            const int    before = stand_in::seen().presents;
            const size_t at     = static_cast<size_t>(100 * KIT_WIDTH + x);
            // Picks a colour that differs from the one there, so each pixel is a change. Waiting
            // for its present to finish before setting the next keeps two pixels from sharing one
            // frame.
            paint(x++, 100, expected[at] == RED ? GREEN : RED);
            ASSERT_TRUE(stand_in::wait_until([before](const stand_in::Seen& s) {
                return s.presents > before && !s.presenting;
            }));
        }
    }
    const std::string line =
        std::string(stand_in::program_name) + ": cannot draw the window: the surface is lost\n";
    // Four presents fail but two lines are said: one for the first three together, and one for the
    // failure after the present that worked.
    EXPECT_EQ(err.said(2), line + line);
}

TEST_F(desktop, prints_left_counts_the_print_under_way_and_those_waiting_from_any_thread) {
    stand_in::hold_prints(true);
    const StderrCapture err;
    for (int i = 0; i < 3; ++i) {
        stand_in::on_window_thread([] { host_print(200, false); });
        ASSERT_TRUE(stand_in::wait_until([](const stand_in::Seen& s) { return s.printing == 1; }));
    }
    EXPECT_EQ(prints_left(), 3u);
    // A thread of its own reads the count as the prints are made, as the window's close does:
    // it never goes up, and the print thread's changes to it are all made under its lock (the
    // thread sanitizer's build sees any that is not).
    std::atomic<bool>   done{false};
    std::atomic<int>    reads{0};
    std::atomic<size_t> rose{0};
    std::thread         reader([&] {
        for (size_t last = 3; !done.load(std::memory_order_relaxed);) {
            const size_t left = prints_left();
            if (left > last) rose.store(left, std::memory_order_relaxed);
            last = left;
            reads.fetch_add(1, std::memory_order_relaxed);
            std::this_thread::yield();
        }
    });
    while (reads.load(std::memory_order_relaxed) < 10) std::this_thread::yield();
    stand_in::hold_prints(false);
    EXPECT_EQ(count_lines(err.said(3)), 3);
    ASSERT_TRUE(stand_in::wait_until([](const stand_in::Seen& s) { return s.printing == 0; }));
    const int before = reads.load(std::memory_order_relaxed);
    while (reads.load(std::memory_order_relaxed) < before + 10) std::this_thread::yield();
    done = true;
    reader.join();
    EXPECT_EQ(rose.load(), 0u) << "the count went up";
    EXPECT_EQ(prints_left(), 0u);
}

}  // namespace
