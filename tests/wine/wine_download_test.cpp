// The download: the zip unpacked into a fresh folder and run from there.
#include "wine_fixture.h"

namespace {

class wine_download : public WineProgram {};

// The download as a Windows user takes it: unpacked into a fresh folder, the program runs and saves
// there. It holds the program as built, a README and the licence with Windows' line ends, each
// dated the commit's time (or the oldest a zip can say), nothing else.
TEST_F(wine_download, the_download_unpacked_into_a_fresh_folder_runs_and_saves_there) {
    const std::string unpacked = dir + "/Downloads/intrf5tr";
    std::filesystem::create_directories(unpacked);
    ChildProcess unzip("/usr/bin/python3", ChildOptions{},
                       {"-c",
                        "import sys, zipfile\n"
                        "z = zipfile.ZipFile(sys.argv[1])\n"
                        "assert z.testzip() is None\n"
                        "for i in z.infolist(): print(i.filename, '%04d-%02d-%02d %02d:%02d:%02d' "
                        "% i.date_time, i.create_system, i.external_attr)\n"
                        "z.extractall(sys.argv[2])\n",
                        INTRF5TR_ZIP, unpacked});
    ASSERT_TRUE(exited_with(unzip.wait(30), 0)) << unzip.err;
    std::istringstream       listed(unzip.out);
    std::string              name, day, time;
    int                      system = -1, attributes = -1;
    std::vector<std::string> names;
    std::string              first_date;
    while (listed >> name >> day >> time >> system >> attributes) {
        names.push_back(name);
        EXPECT_EQ(system, 0) << name << ": made on Windows (MS-DOS), no Unix owner or mode";
        EXPECT_EQ(attributes, 0x20) << name;
        if (names.size() > 1) {
            EXPECT_EQ(day + " " + time, first_date) << name;
        }
        first_date = day + " " + time;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"intrf5tr.exe", "README.txt", "LICENSE.txt"}));
    EXPECT_TRUE(contents(unpacked + "/intrf5tr.exe") == contents(INTRF5TR_EXE));
    std::string licence = contents(LICENSE_PATH);
    licence             = std::regex_replace(licence, std::regex("\n"), "\r\n");
    EXPECT_EQ(contents(unpacked + "/LICENSE.txt"), licence);
    const std::string readme = contents(unpacked + "/README.txt");
    EXPECT_EQ(readme.find("intrf5tr " INTRF5TR_VERSION " for Windows\r\n"), 0u) << readme;
    for (const char* part : {"Ctrl+S", "Ctrl+C", "Ctrl+4", "Save image as...", "Enter"}) {
        EXPECT_NE(readme.find(part), std::string::npos) << "no " << part;
    }
    EXPECT_FALSE(std::regex_search(readme, std::regex("(^|[^\r])\n")))
        << "a line end without its carriage return";
    // Notepad's word wrap breaks nothing of a line of 78 columns or fewer.
    std::istringstream readme_lines(readme);
    for (std::string line; std::getline(readme_lines, line);) {
        const auto columns = std::count_if(line.begin(), line.end(), [](char ch) {
            return (static_cast<unsigned char>(ch) & 0xC0) != 0x80 && ch != '\r';
        });
        EXPECT_LE(columns, 78) << line;
    }
    start_in(unpacked, unpacked + "/intrf5tr.exe");
    ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
    const size_t before = program->err.size();
    screen.press_ctrl(window, 's');
    EXPECT_EQ(said_since(before),
              "intrf5tr: saved " + dos_path(unpacked + "/intrf5tr-1.png") + "\r\n");
    EXPECT_EQ(file_difference(unpacked + "/intrf5tr-1.png"), "");
    program->write("\n");
    expect_normal_end("status = 0\r\n");
}

// The zip's bytes, and its entries' dates, as windows_zip.py makes them under `tz` with
// SOURCE_DATE_EPOCH `epoch`: the archive's contents, then a line of each entry's date.
std::string zip_made(const std::string& out, const std::string& tz, const std::string& epoch) {
    ChildProcess make(
        "/usr/bin/python3",
        ChildOptions{{{"TZ", tz}, {"SOURCE_DATE_EPOCH", epoch}}, {}, "", ChildOptions::as_is},
        {WINDOWS_ZIP_PY, out, INTRF5TR_VERSION, INTRF5TR_EXE, README_TXT, LICENSE_PATH});
    EXPECT_TRUE(exited_with(make.wait(60), 0)) << make.err;
    ChildProcess dates("/usr/bin/python3", ChildOptions{},
                       {"-c",
                        "import sys, zipfile\n"
                        "for i in zipfile.ZipFile(sys.argv[1]).infolist(): print(i.date_time)\n",
                        out});
    EXPECT_TRUE(exited_with(dates.wait(30), 0)) << dates.err;
    return contents(out) + "\n" + dates.out;
}

// The same commit makes the same download wherever it is built: the commit's time in UTC, however
// far the builder's time zone is from it, and 1980 (the oldest a zip can say) for a time before it.
TEST_F(wine_download, the_download_s_bytes_depend_on_the_commit_s_time_alone) {
    const struct {
        const char* epoch;
        const char* dated;
    } cases[] = {
        {"1700000000", "(2023, 11, 14, 22, 13, 20)"},
        {"0", "(1980, 1, 1, 0, 0, 0)"},
        {"315532800", "(1980, 1, 1, 0, 0, 0)"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.epoch);
        const std::string utc = zip_made(dir + "/utc.zip", "UTC", row.epoch);
        // UTC+14, the farthest from it.
        const std::string kiritimati = zip_made(dir + "/far.zip", "Pacific/Kiritimati", row.epoch);
        EXPECT_TRUE(utc == kiritimati) << "the bytes depend on the builder's time zone";
        const std::string dates = utc.substr(utc.rfind("\n(", utc.size() - 2) + 1);
        EXPECT_EQ(dates.substr(0, dates.find('\n')), row.dated) << dates;
    }
}

// A DLL of a system's name put beside the downloaded program, the classic attack on a download,
// is never loaded: the printers are listed through the system's own winspool.drv.
TEST_F(wine_download, a_dll_of_a_system_name_beside_the_program_is_never_loaded) {
    const std::string downloads = dir + "/Downloads";
    std::filesystem::create_directories(downloads);
    std::filesystem::copy_file(INTRF5TR_EXE, downloads + "/intrf5tr.exe");
    std::filesystem::copy_file(PLANTED_DLL, downloads + "/winspool.drv");
    start_in(downloads, downloads + "/intrf5tr.exe", {{"CUPS_SERVER", dir + "/no-cupsd.sock"}});
    ASSERT_EQ(wait_for_picture(screen, window, picture_due(*program), 20), "");
    for (const char* hundredths : {"450", "200"}) {
        const size_t before = program->err.size();
        drive({"print", hundredths, "leave"}, downloads);
        EXPECT_NE(said_since(before).find("no printer is installed"), std::string::npos);
        drive({"answer", "ok"}, downloads);
    }
    const size_t before = program->err.size();
    screen.press_ctrl(window, '4');
    EXPECT_EQ(said_since(before), "intrf5tr: cannot print 4.5 in wide: no default printer\r\n");
    drive({"alert"}, downloads);
    program->write("\n");
    expect_normal_end("status = 0\r\n");
    EXPECT_FALSE(std::filesystem::exists(downloads + "/planted-dll-loaded"));
}

}  // namespace
