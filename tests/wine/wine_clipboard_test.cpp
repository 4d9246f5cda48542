// The clipboard: the exact picture as a bitmap and a PNG, and another program holding it open.
#include "wine_fixture.h"

namespace {

class wine_clipboard : public WineProgram {};

// The picture on the clipboard as another program reads it: a bitmap and a PNG, both exact.
TEST_F(wine_clipboard,
       ctrl_c_and_copy_image_put_the_exact_picture_on_the_clipboard_as_dib_and_png) {
    start();
    ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
    const std::string copied = "intrf5tr: copied the picture to the clipboard\r\n";
    for (const char* how : {"Ctrl+C", "Copy image"}) {
        SCOPED_TRACE(how);
        const size_t before = program->err.size();
        if (how[0] == 'C' && how[1] == 't') {
            screen.press_ctrl(window, 'c');
        } else {
            drive({"entry", "copy"});
        }
        EXPECT_EQ(said_since(before), copied);
        // Read by another process, which then empties the clipboard for the next row.
        const std::string formats = drive({"clipboard", dos_path(dir + "/pasted")});
        EXPECT_EQ(formats.rfind("formats ", 0), 0u) << formats;
        // Windows makes the other bitmap formats from the DIB itself.
        for (const char* format : {" CF_DIB ", " PNG "}) {
            EXPECT_NE((formats.substr(0, formats.size() - 2) + " ").find(format), std::string::npos)
                << formats;
        }
        for (const char* file : {"/pasted.bmp", "/pasted.png"}) {
            EXPECT_EQ(file_difference(dir + file), "") << file;
            std::filesystem::remove(dir + file);
        }
    }
    program->write("\n");
    expect_normal_end("status = 0\r\n");
}

// Another program reading the clipboard holds it open: the copy says so, in the window too.
TEST_F(wine_clipboard, ctrl_c_while_another_program_holds_the_clipboard_says_so_and_shows_it) {
    start();
    ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
    ChildProcess holder(WINE_PATH, ChildOptions{{}, {}, dir, ChildOptions::as_is},
                        {MENU_DRIVER_EXE, "hold-clipboard"});
    for (int i = 0; i < 3000 && holder.out.find("held") == std::string::npos; ++i)
        holder.gather(0.01);
    ASSERT_EQ(holder.out, "held\r\n") << holder.err;
    const size_t before = program->err.size();
    screen.press_ctrl(window, 'c');
    const std::string why = "annot copy the picture: another program has the clipboard open\r\n";
    EXPECT_EQ(said_since(before), "intrf5tr: c" + why);
    EXPECT_EQ(drive({"alert"}), "alert intrf5tr: C" + why);
    holder.close_input();
    EXPECT_TRUE(exited_with(holder.wait(30), 0)) << holder.err;
    program->write("\n");
    expect_normal_end("status = 0\r\n");
}

// What another program copied before goes: the clipboard then holds the picture alone, with no
// text for a program that prefers text to paste instead.
TEST_F(wine_clipboard, a_copy_replaces_whatever_the_clipboard_held) {
    start();
    ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
    drive({"put-text", "copied before"});
    const size_t before = program->err.size();
    screen.press_ctrl(window, 'c');
    EXPECT_EQ(said_since(before), "intrf5tr: copied the picture to the clipboard\r\n");
    const std::string formats = drive({"clipboard", dos_path(dir + "/pasted")});
    // Text's formats by number: CF_TEXT 1, CF_OEMTEXT 7, CF_UNICODETEXT 13.
    const std::string listed = " " + formats.substr(0, formats.size() - 2) + " ";
    for (const char* text : {" 1 ", " 7 ", " 13 "}) {
        EXPECT_EQ(listed.find(text), std::string::npos) << formats;
    }
    EXPECT_EQ(file_difference(dir + "/pasted.png"), "");
    program->write("\n");
    expect_normal_end("status = 0\r\n");
}

}  // namespace
