// Saving: Save image as..., names in any script, a save on the disk before it is said, replacing a
// file all or nothing, and the names Windows treats its own way.
#include "wine_fixture.h"

namespace {

class wine_save : public WineProgram {};

TEST_F(wine_save, save_image_as_proposes_the_next_free_name_and_writes_the_chosen_file) {
    std::ofstream(dir + "/intrf5tr-1.png") << "keep";
    start();
    ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
    for (const char* name : {"chosen.png", "chosen.bmp"}) {
        const std::string path   = dir + "/" + name;
        const size_t      before = program->err.size();
        ChildProcess      driver(WINE_PATH, ChildOptions{{}, {}, dir, ChildOptions::as_is},
                                 {MENU_DRIVER_EXE, "save-as", dos_path(path)});
        const int         status = driver.wait(90);
        EXPECT_TRUE(exited_with(status, 0)) << name << ": " << status << "\n" << driver.err;
        EXPECT_EQ(driver.out, "proposed intrf5tr-2.png\r\n") << name;
        EXPECT_EQ(said_since(before), "intrf5tr: saved " + dos_path(path) + "\r\n") << name;
        EXPECT_EQ(file_difference(path), "") << name;
    }
    EXPECT_EQ(contents(dir + "/intrf5tr-1.png"), "keep");
    EXPECT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
    program->write("\n");
    expect_normal_end("status = 0\r\n");
}

// The order of a save's calls as the system sees them (strace, its Linux calls under Wine's): the
// picture's bytes are flushed to the disk (FlushFileBuffers becomes fsync) after the last write to
// the file and before the line that says it is saved, for a new file (Ctrl+S) and a replaced one
// (Save as, through a file beside it), whose move over the old one comes after that flush and
// before the line, asking for the move itself to be written through. Wine does the move in
// wineserver and takes no note of write-through: the move is seen in Wine's own trace of the call,
// its lines written to stderr among the program's (and kept out of what the test reads there).
TEST_F(wine_save, a_save_is_on_the_disk_before_the_kit_says_saved) {
    const std::string in = dir + "/in", trace = dir + "/trace";
    ASSERT_TRUE(std::filesystem::create_directory(in));
    std::ofstream(in + "/old.png") << "old";
    const std::string traced =
        "set -o pipefail; { strace -f -qq -y -s 4096 -e trace=write,fsync,fdatasync -o \"$0\" "
        "\"$@\" 2>&1 >&3 3>&- | sed -u '/^[0-9a-f]\\{4\\}:trace:/d' >&2 3>&-; } 3>&1";
    program = std::make_unique<ChildProcess>(
        "/bin/bash", ChildOptions{{{"WINEDEBUG", "-all,trace+file"}}, {}, in, ChildOptions::as_is},
        std::vector<std::string>{"-c", traced, trace, WINE_PATH, INTRF5TR_EXE});
    window = screen.find_window(title, 120);
    ASSERT_NE(window, 0u) << program->err;
    ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 30), "");
    size_t before = program->err.size();
    screen.press_ctrl(window, 's');
    EXPECT_EQ(said_since(before), "intrf5tr: saved " + dos_path(in + "/intrf5tr-1.png") + "\r\n");
    before = program->err.size();
    EXPECT_EQ(drive({"save-as", "old.png"}, in), "proposed intrf5tr-2.png\r\n");
    EXPECT_EQ(said_since(before), "intrf5tr: saved " + dos_path(in + "/old.png") + "\r\n");
    program->write("\n");
    expect_normal_end("status = 0\r\n");
    std::vector<std::string> calls;
    std::istringstream       lines(contents(trace));
    for (std::string line; std::getline(lines, line);) calls.push_back(line);
    for (const char* name : {"intrf5tr-1.png", "old.png"}) {
        SCOPED_TRACE(name);
        // The file's own calls, the temporary one's beside it included: "NAME>" or "NAME.N-N.tmp>".
        const std::regex on_file("^[0-9]+ +(write|fsync|fdatasync)\\([0-9]+<" + in + "/" + name +
                                 "(\\.[0-9]+-[0-9]+\\.tmp)?>");
        long             last_write = -1, flushed = -1, said = -1;
        for (size_t i = 0; i < calls.size(); ++i) {
            std::smatch m;
            if (std::regex_search(calls[i], m, on_file)) {
                if (m[1] == "write") last_write = static_cast<long>(i);
                if (m[1] != "write" && flushed < last_write) flushed = static_cast<long>(i);
            } else if (calls[i].find("\"intrf5tr: saved ") != std::string::npos &&
                       calls[i].find(std::string("\\\\") + name) != std::string::npos) {
                said = static_cast<long>(i);
            }
        }
        ASSERT_GE(last_write, 0) << "no write to the file seen";
        ASSERT_GE(said, 0) << "no line saying it was saved seen";
        EXPECT_GT(flushed, last_write) << "not flushed after its last write";
        EXPECT_LT(flushed, said) << "flushed after the kit said it was saved";
        if (std::string(name) != "old.png") continue;
        // Wine's trace of MoveFileExW (strace escapes its quotes and backslashes): the file beside
        // the old one moved over it, and the flags asked, in hex.
        const std::regex moved("MoveFileWithProgressW \\(L.*" + std::string(name) +
                               "\\.[0-9]+-[0-9]+\\.tmp.*,L.*\\\\" + name +
                               "\\\\\",[0-9A-Fa-f]+,[0-9A-Fa-f]+,([0-9A-Fa-f]+)\\)");
        long             move  = -1;
        unsigned long    flags = 0;
        for (size_t i = 0; i < calls.size() && move < 0; ++i) {
            std::smatch m;
            if (!std::regex_search(calls[i], m, moved)) continue;
            move  = static_cast<long>(i);
            flags = std::stoul(m[1], nullptr, 16);
        }
        ASSERT_GE(move, 0) << "no move over the old file seen";
        EXPECT_GT(move, flushed) << "moved over the old file before it was flushed";
        EXPECT_LT(move, said) << "moved over the old file after the kit said it was saved";
        constexpr unsigned long write_through = 0x8;  // MOVEFILE_WRITE_THROUGH
        EXPECT_EQ(flags & write_through, write_through) << "the move not written through";
    }
}

// Folders, saved files and the program itself named in other scripts than English: Wine hands
// every name over in UTF-16, and the kit's messages are their UTF-8.
TEST_F(wine_save, ctrl_s_and_save_as_work_with_names_in_any_script_and_say_them_in_utf_8) {
    const struct {
        const char* folder;
        const char* program;  // the executable's name, without .exe
        const char* chosen;   // typed in the Save dialog, which must open in the folder
    } cases[] = {
        {"Café crème", "intrf5tr", "élève.png"},
        {"снимки", "intrf5tr", "снимок.png"},
        {"图片", "intrf5tr", "图.bmp"},
        {"Überblick", "узор", "узор.png"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.folder) + " " + row.program + " " + row.chosen);
        const std::string in = dir + "/" + row.folder, name = row.program;
        ASSERT_TRUE(std::filesystem::create_directory(in));
        std::string exe = INTRF5TR_EXE;
        if (name != "intrf5tr") {
            exe = in + "/" + name + ".exe";
            std::filesystem::copy_file(INTRF5TR_EXE, exe);
        }
        start_in(in, exe);
        ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
        size_t before = program->err.size();
        screen.press_ctrl(window, 's');
        const std::string saved = in + "/" + name + "-1.png";
        EXPECT_EQ(said_since(before), name + ": saved " + dos_path(saved) + "\r\n");
        EXPECT_EQ(file_difference(saved), "");
        before = program->err.size();
        EXPECT_EQ(drive({"save-as", row.chosen}, in), "proposed " + name + "-2.png\r\n");
        const std::string chosen = in + "/" + row.chosen;
        EXPECT_EQ(said_since(before), name + ": saved " + dos_path(chosen) + "\r\n");
        EXPECT_EQ(file_difference(chosen), "");
        program->write("\n");
        expect_normal_end("status = 0\r\n");
    }
}

// Replacing is all or nothing: the picture goes to a new file beside the old one, which then
// takes the old one's place; on a full disk the old file stays as it was.
TEST_F(wine_save, save_as_over_a_file_replaces_it_whole_or_leaves_it_and_shows_why) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
    const std::string room = dir + "/room", full = dir + "/full";
    ASSERT_TRUE(std::filesystem::create_directory(room));
    ASSERT_TRUE(std::filesystem::create_directory(full));
    // Room for the old file, not for the new BMP of 300 KB beside it. Mounted for every process,
    // wineserver's included, and taken away again whatever the test does.
    ASSERT_EQ(mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k,mode=0777"), 0)
        << std::strerror(errno);
    const struct Unmount {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{full};
    const std::string old(40000, 'o');
    for (const auto& in : {room, full}) std::ofstream(in + "/old.bmp") << old;
    start();
    ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
    // The system's own words for the error a full disk gives.
    const std::string disk_full = drive({"reason", "112"});
    ASSERT_EQ(disk_full.rfind("reason ", 0), 0u) << disk_full;
    const std::string reason = disk_full.substr(7, disk_full.size() - 9);
    for (const auto& in : {room, full}) {
        SCOPED_TRACE(in);
        const std::string path   = in + "/old.bmp";
        const size_t      before = program->err.size();
        EXPECT_EQ(drive({"save-as", dos_path(path)}), "proposed intrf5tr-1.png\r\n");
        const std::string said = said_since(before);
        if (in == room) {
            EXPECT_EQ(said, "intrf5tr: saved " + dos_path(path) + "\r\n");
            EXPECT_EQ(file_difference(path), "");
        } else {
            const std::string why = "save old.bmp in " + dos_path(in) + ": " + reason + "\r\n";
            EXPECT_EQ(said, "intrf5tr: cannot " + why);
            // Success showed no box: this is the only one, a sentence of its own.
            EXPECT_EQ(drive({"alert"}), "alert intrf5tr: Cannot " + why);
            EXPECT_TRUE(contents(path) == old) << "the old file changed";
        }
        EXPECT_EQ(names_in(in), std::vector<std::string>{"old.bmp"});
    }
    program->write("\n");
    expect_normal_end("status = 0\r\n");
}

// Names that Windows treats its own way, said as they are: a device's name refused as such, a name
// ending in a dot made without it, a read-only file left read-only.
TEST_F(wine_save, save_as_says_what_windows_makes_of_device_names_final_dots_and_read_only_files) {
    const std::string kept = dir + "/kept.png";
    std::ofstream(kept) << "keep";
    ASSERT_EQ(chmod(kept.c_str(), 0444), 0);
    start();
    ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
    const std::string device = "a name Windows reserves for a device";
    const struct {
        const char* typed;
        std::string says;  // after "intrf5tr: "
    } cases[] = {
        {"con.png", "cannot save con.png in DIR: " + device},
        {"aux.bmp", "cannot save aux.bmp in DIR: " + device},
        {"Com9.tar.png", "cannot save Com9.tar.png in DIR: " + device},
        {"name.", "saved DIR\\name"},
        {"kept.png", "cannot save kept.png in DIR: the file there is read-only"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.typed);
        std::string says = "intrf5tr: " + row.says + "\r\n";
        says.replace(says.find("DIR"), 3, dos_path(dir));
        const size_t before = program->err.size();
        EXPECT_EQ(drive({"save-as", row.typed}), "proposed intrf5tr-1.png\r\n");
        EXPECT_EQ(said_since(before), says);
        if (row.says.rfind("cannot", 0) == 0) {
            EXPECT_EQ(drive({"alert"}), "alert intrf5tr: C" + says.substr(11));
        }
    }
    EXPECT_EQ(file_difference(dir + "/name"), "");
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"kept.png", "name"}));
    EXPECT_EQ(contents(kept), "keep");
    struct stat st {};
    ASSERT_EQ(stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    program->write("\n");
    expect_normal_end("status = 0\r\n");
}

}  // namespace
