// The keys: Ctrl+S and the menu's Save image, and one shortcut rule on every keyboard layout.
#include "wine_fixture.h"

namespace {

class wine_keys : public WineProgram {};

TEST_F(wine_keys, plain_keys_do_nothing_and_ctrl_s_and_save_image_save_under_the_next_free_name) {
    start();
    ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
    for (const char key : {'s', '2', '4', '7', 'p'}) screen.press(window, key);
    std::string saved;
    for (const char* name : {"intrf5tr-1.png", "intrf5tr-2.png"}) {
        const size_t before = program->err.size();
        screen.press_ctrl(window, 's');
        const std::string line = "intrf5tr: saved " + dos_path(dir + "/" + name) + "\r\n";
        EXPECT_EQ(said_since(before), line);
        EXPECT_EQ(file_difference(dir + "/" + name), "") << name;
        saved += line;
    }
    // The menu's "Save image" does what Ctrl+S does.
    const size_t before = program->err.size();
    drive({"entry", "save"});
    const std::string line = "intrf5tr: saved " + dos_path(dir + "/intrf5tr-3.png") + "\r\n";
    EXPECT_EQ(said_since(before), line);
    EXPECT_EQ(file_difference(dir + "/intrf5tr-3.png"), "");
    saved += line;
    program->write("\n");
    expect_normal_end("status = 0\r\n");
    // The end waits for prints asked for: one that a plain key asked for would be said by now.
    EXPECT_EQ(kit_lines(program->err), saved);
}

// One rule on every layout, as Wine gives the keys to Windows programs: Ctrl with neither Alt nor
// AltGr, the key's meaning from its virtual-key code where that is a Latin letter or digit, else
// from its place on a US keyboard, the keypad's digits with Num Lock on or off, a held key once.
// Keys typed through XTest, Wine taking the X server's layouts as the program starts; prints fail
// at once, there being no printer. (A Russian-only X layout is not here: Wine 8 gives its letters
// neither Latin codes nor their US scan codes, Ы coming as 0xE9 and scan code 0x6D.)
TEST_F(wine_keys, shortcuts_follow_one_rule_on_every_layout) {
    // The Linux table's kind of rows, with Windows' own AltGr and no Russian-only layout.
    const KeyCase cases[] = {
        {"Ctrl+S on us", {"-layout", "us"}, 0, false, {"Control_L"}, "s", 0, "saved"},
        {"Ctrl+S held down", {"-layout", "us"}, 0, false, {"Control_L"}, "s", 1.5, "saved"},
        {"Ctrl+C held down",
         {"-layout", "us"},
         0,
         false,
         {"Control_L"},
         "c",
         1.5,
         "copied the picture to the clipboard"},
        {"Ctrl+Shift+S", {"-layout", "us"}, 0, false, {"Control_L", "Shift_L"}, "s", 0, "saved"},
        {"Ctrl+Alt+S", {"-layout", "us"}, 0, false, {"Control_L", "Alt_L"}, "s", 0, ""},
        {"S alone", {"-layout", "us"}, 0, false, {}, "s", 0, ""},
        // AltGr as Windows has it, Ctrl with the right Alt (Wine gives XKB's own level-three key
        // Windows' VK_OEM_8 instead).
        {"Ctrl+AltGr+S", {"-layout", "us"}, 0, false, {"Control_L", "Alt_R"}, "s", 0, ""},
        // The arrows and Home beside the keypad share its keys' scan codes, as extended ones.
        {"Ctrl+Down", {"-layout", "us"}, 0, false, {"Control_L"}, "Down", 0, ""},
        {"Ctrl+Home", {"-layout", "us"}, 0, false, {"Control_L"}, "Home", 0, ""},
        {"Ctrl+Left", {"-layout", "us"}, 0, false, {"Control_L"}, "Left", 0, ""},
        {"Ctrl with Dvorak's S",
         {"-layout", "us", "-variant", "dvorak"},
         0,
         false,
         {"Control_L"},
         "s",
         0,
         "saved"},
        {"Ctrl with Dvorak's O, where QWERTY has S",
         {"-layout", "us", "-variant", "dvorak"},
         0,
         false,
         {"Control_L"},
         "o",
         0,
         ""},
        {"Ctrl+З on us,ru with Russian in force",
         {"-layout", "us,ru"},
         1,
         false,
         {"Control_L"},
         "p",
         0,
         "cannot print 4.5 in wide: no default printer"},
        {"Ctrl with the French top row's 2",
         {"-layout", "fr"},
         0,
         false,
         {"Control_L"},
         "eacute",
         0,
         "cannot print 2 in wide: no default printer"},
        {"Ctrl+keypad 4, Num Lock on",
         {"-layout", "us"},
         0,
         true,
         {"Control_L"},
         "KP_4",
         0,
         "cannot print 4.5 in wide: no default printer"},
        {"Ctrl+keypad 7, Num Lock off",
         {"-layout", "us"},
         0,
         false,
         {"Control_L"},
         "KP_7",
         0,
         "cannot print 7 in wide: no default printer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(screen.set_layouts(c.layouts), "");
        screen.lock_group(c.in_force);
        screen.set_num_lock(c.num_lock);
        start({{"CUPS_SERVER", dir + "/no-cupsd.sock"}});
        ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
        std::string says = c.says;
        if (says == "saved") says = "saved " + dos_path(dir + "/intrf5tr-1.png");
        const size_t before = program->err.size();
        screen.type(window, c.held, screen.keycode(c.key), c.hold);
        std::string said = says.empty() ? "" : said_since(before);
        // A failed print's box holds the window's keys until it is closed.
        if (says.rfind("cannot", 0) == 0) drive({"alert"});
        // Then Ctrl with the key that means C in this layout (S after a copy): once its line has
        // come, anything the case's keys did has been said before it, and is not taken for it.
        const bool copy   = std::string(c.key) == "c";
        const auto marker = copy ? "intrf5tr: saved " + dos_path(dir + "/intrf5tr-1.png") + "\r\n"
                                 : std::string("intrf5tr: copied the picture to the clipboard\r\n");
        screen.type(window, {"Control_L"}, screen.keycode(copy ? "s" : "c"));
        for (int i = 0; i < 1000 && program->err.find(marker) == std::string::npos; ++i) {
            program->gather(0.01);
        }
        said = kit_lines(program->err.substr(before));
        EXPECT_EQ(said, (says.empty() ? "" : "intrf5tr: " + says + "\r\n") + marker);
        program->write("\n");
        expect_normal_end("status = 0\r\n");
        std::filesystem::remove(dir + "/intrf5tr-1.png");
    }
    screen.set_num_lock(false);
    EXPECT_EQ(screen.set_layouts({"-layout", "us"}), "");
}

// AltGr as Wine gives it on French, German and Polish layouts, virtual key 0xE4 with neither Ctrl
// nor Alt down, which XTest's level-three key does not give (Wine makes that VK_OEM_8): sent as
// the keyboard does from inside Wine, beside Ctrl+S sent the same way.
TEST_F(wine_keys, ctrl_with_wine_s_own_altgr_is_no_shortcut) {
    const std::vector<std::string> ctrl_s = {"+11,1d", "+53,1f", "-53,1f", "-11,1d"};
    const std::vector<std::string> ctrl_c = {"+11,1d", "+43,2e", "-43,2e", "-11,1d"};
    const struct {
        const char*              what;
        std::vector<std::string> before, after;  // keys around Ctrl+S
        bool                     saves;
    } cases[] = {
        {"Ctrl+S", {}, {}, true},
        {"Ctrl+AltGr+S, AltGr extended", {"+e4,38,e"}, {"-e4,38,e"}, false},
        {"Ctrl+AltGr+S, AltGr not extended", {"+e4,38"}, {"-e4,38"}, false},
        {"Ctrl+S after AltGr", {"+e4,38,e", "-e4,38,e"}, {}, true},
    };
    start();
    ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
    int saved = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> keys = {"keys"};
        for (const auto* part : {&c.before, &ctrl_s, &c.after, &ctrl_c}) {
            keys.insert(keys.end(), part->begin(), part->end());
        }
        const size_t before = program->err.size();
        drive(keys);
        // Ctrl+C's line comes after anything Ctrl+S did.
        const std::string copied = "intrf5tr: copied the picture to the clipboard\r\n";
        for (int i = 0; i < 1000 && program->err.find(copied, before) == std::string::npos; ++i) {
            program->gather(0.01);
        }
        const std::string name = "intrf5tr-" + std::to_string(saved + 1) + ".png";
        EXPECT_EQ(
            kit_lines(program->err.substr(before)),
            (c.saves ? "intrf5tr: saved " + dos_path(dir + "/" + name) + "\r\n" : "") + copied);
        if (c.saves) ++saved;
    }
    program->write("\n");
    expect_normal_end("status = 0\r\n");
}

// Each of the kit's entries in the system menu has an access key of its own, none of the system's
// entries': Alt+Space, then the key, does what the entry does. Prints fail at once, there being
// no printer.
TEST_F(wine_keys, each_system_menu_entry_of_the_kit_works_by_its_access_key) {
    const struct {
        const char* key;
        const char* says;  // after "intrf5tr: "
    } cases[] = {
        {"s", "saved DIR\\intrf5tr-1.png"},
        {"v", "saved DIR\\chosen.png"},
        {"o", "copied the picture to the clipboard"},
        {"2", "cannot print 2 in wide: no default printer"},
        {"4", "cannot print 4.5 in wide: no default printer"},
        {"7", "cannot print 7 in wide: no default printer"},
        {"p", "cannot print 2 in wide: no printer is installed"},
        {"i", "cannot print 4.5 in wide: no printer is installed"},
        {"t", "cannot print 7 in wide: no printer is installed"},
    };
    start({{"CUPS_SERVER", dir + "/no-cupsd.sock"}});
    ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
    for (const auto& row : cases) {
        SCOPED_TRACE(row.key);
        std::string says = "intrf5tr: " + std::string(row.says) + "\r\n";
        if (says.find("DIR") != std::string::npos) says.replace(says.find("DIR"), 3, dos_path(dir));
        const size_t before = program->err.size();
        if (std::string(row.key) == "v") {
            EXPECT_EQ(drive({"menu-key", row.key, "chosen.png"}), "proposed intrf5tr-2.png\r\n");
        } else {
            drive({"menu-key", row.key});
        }
        EXPECT_EQ(said_since(before), says);
        if (says.find("cannot") != std::string::npos) drive({"alert"});
    }
    EXPECT_EQ(file_difference(dir + "/chosen.png"), "");
    program->write("\n");
    expect_normal_end("status = 0\r\n");
}

}  // namespace
