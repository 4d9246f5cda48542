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

}  // namespace
