// Ctrl+S in the real program's window saves the picture shown as a PNG file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "picture.h"
#include "png_read.h"
#include "program_window.h"
#include "x11_screen.h"

namespace {

const bool xvfb = (use_private_xvfb(), true);

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The program running in a folder of its own, its window on screen.
class save_e2e : public ProgramWindow {
  protected:
    void start(ChildOptions::Cwd  mount = ChildOptions::as_is,
               const std::string& path  = INTRF5TR_PATH) {
        start_program(path, {}, ChildOptions{{}, {}, dir, mount});
    }

    // Presses Ctrl+S and waits for the program to say on stderr what became of it.
    std::string save() { return press_ctrl('s'); }
};

TEST_F(save_e2e, ctrl_s_saves_the_picture_shown_under_the_next_free_name) {
    start();
    ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program)), "");
    for (const char* name : {"intrf5tr-1.png", "intrf5tr-2.png"}) {
        const std::string path = dir + "/" + name;
        EXPECT_EQ(save(), "intrf5tr: saved " + path + "\n");
        int        width = 0, height = 0;
        const auto pixels = read_png(path, width, height);
        EXPECT_EQ(width, 640);
        EXPECT_EQ(height, 480);
        EXPECT_EQ(first_difference_from_picture(pixels), "") << name;
    }
    finish();
}

TEST_F(save_e2e, existing_files_and_links_are_never_overwritten_or_followed) {
    std::ofstream(dir + "/intrf5tr-1.png") << "keep";
    const std::string target = dir + "/target";
    ASSERT_EQ(symlink(target.c_str(), (dir + "/intrf5tr-2.png").c_str()), 0);
    start();
    ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program)), "");
    EXPECT_EQ(save(), "intrf5tr: saved " + dir + "/intrf5tr-3.png\n");
    EXPECT_EQ(contents(dir + "/intrf5tr-1.png"), "keep");
    EXPECT_FALSE(exists(target));
    finish();
}

TEST_F(save_e2e, unwritable_directory_is_reported_and_the_program_goes_on) {
    // Root writes anywhere: it is given a read-only mount of the directory.
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    start(geteuid() == 0 ? ChildOptions::read_only : ChildOptions::as_is);
    ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program)), "");
    const std::string said = save();
    // The reason is the system's: permission denied, or a read-only file system for root.
    EXPECT_EQ(said.rfind("intrf5tr: cannot save intrf5tr-1.png in " + dir + ": ", 0), 0u) << said;
    EXPECT_FALSE(exists(dir + "/intrf5tr-1.png"));
    EXPECT_EQ(wait_for_picture(screen, window, picture_due(*program)), "");
    finish();
}

TEST_F(save_e2e, full_disk_is_reported_and_leaves_no_broken_file) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
    start(ChildOptions::full_after_4k);
    ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program)), "");
    EXPECT_EQ(save(),
              "intrf5tr: cannot save intrf5tr-1.png in " + dir + ": No space left on device\n");
    // The small file system exists only in the program's own view of the files.
    const std::string seen = "/proc/" + std::to_string(program->pid()) + "/root" + dir;
    EXPECT_TRUE(exists(seen));
    EXPECT_FALSE(exists(seen + "/intrf5tr-1.png"));
    finish();
}

TEST_F(save_e2e, a_current_folder_removed_meanwhile_is_said_to_be_gone) {
    start();
    ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program)), "");
    ASSERT_EQ(rmdir(dir.c_str()), 0);
    const std::string said = "intrf5tr: cannot save in " + dir + ": it no longer exists\n";
    EXPECT_EQ(save(), said);
    EXPECT_EQ(wait_for_picture(screen, window, picture_due(*program)), "");
    finish();
    EXPECT_EQ(program->err, said);
}

TEST_F(save_e2e, pictures_are_named_after_the_program_as_it_was_run) {
    const std::string renamed = dir + "/fringes";
    ASSERT_EQ(symlink(INTRF5TR_PATH, renamed.c_str()), 0);
    start(ChildOptions::as_is, renamed);
    ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program)), "");
    EXPECT_EQ(save(), "fringes: saved " + dir + "/fringes-1.png\n");
    EXPECT_TRUE(exists(dir + "/fringes-1.png"));
    finish();
}

TEST_F(save_e2e, saving_while_painting_saves_the_pixels_painted_so_far) {
    start();
    EXPECT_EQ(save(), "intrf5tr: saved " + dir + "/intrf5tr-1.png\n");
    int        width = 0, height = 0;
    const auto pixels = read_png(dir + "/intrf5tr-1.png", width, height);
    ASSERT_EQ(pixels.size(), 640u * 480u);
    // Each pixel is black, the first blue one, or already its colour in the finished picture.
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const bool          in_field = x >= 1 && x <= 299 && y >= 1 && y <= 199;
            const std::uint32_t got      = pixels[static_cast<size_t>(y * 640 + x)];
            const bool          ok       = got == palette_rgb[0] ||
                            (in_field && got == palette_rgb[picture::field(x, y)]) ||
                            (x == 120 && y == 130 && got == palette_rgb[1]);
            ASSERT_TRUE(ok) << "pixel (" << x << ", " << y << ") is 0x" << std::hex << got;
        }
    }
    EXPECT_EQ(wait_for_picture(screen, window, picture_due(*program)), "");
    finish();
}

}  // namespace
