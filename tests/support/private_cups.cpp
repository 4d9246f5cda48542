// A private cupsd: its own configuration, spool, state and logs under a temporary folder.
#include "private_cups.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "child_process.h"

namespace {

// The first folder on the way to `path` that other users cannot pass through, or "".
std::string closed_to_others(const std::string& path) {
    for (size_t end = path.find('/', 1); end != std::string::npos; end = path.find('/', end + 1)) {
        const std::string folder = path.substr(0, end);
        struct stat       s {};
        if (stat(folder.c_str(), &s) == 0 && (s.st_mode & S_IXOTH) == 0) return folder;
    }
    return "";
}

bool accepts(const std::string& socket_path) {
    const int   fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socket_path.copy(address.sun_path, sizeof address.sun_path - 1);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

// The finished PDFs the daemon's backend has logged, oldest first.
std::vector<std::string> logged_pdfs(const std::string& dir) {
    std::ifstream            log(dir + "/pdf.log");
    std::vector<std::string> made;
    const std::string        finished = "PDF creation successfully finished: ";
    for (std::string line; std::getline(log, line);) {
        if (line.rfind(finished, 0) == 0) made.push_back(line.substr(finished.size()));
    }
    return made;
}

// A copy of the tests' PDF backend as cupsd runs it as root: owned by root, 0700.
bool install_backend(const std::string& to) {
    std::ifstream in(PDF_BACKEND_PATH, std::ios::binary);
    {
        std::ofstream out(to, std::ios::binary);
        out << in.rdbuf();
        if (!in || !out) return false;
    }
    return chmod(to.c_str(), 0700) == 0;
}

}  // namespace

PrivateCups::PrivateCups(const std::string& page_size)
    : queue_("intrf5tr_test_" + std::to_string(getpid())) {
    if (geteuid() != 0) {
        error_ = "the private cupsd needs root, to run its PDF backend as root";
        return;
    }
    std::string pattern = ::testing::TempDir() + "intrf5tr-cups-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        error_ = "mkdtemp";
        return;
    }
    dir_ = pattern;
    // The filters run as the lp user: behind a closed folder they read every job as empty.
    const std::string closed = closed_to_others(dir_);
    if (!closed.empty()) {
        error_ = "the print filters (user lp) cannot pass through " + closed;
        return;
    }
    const std::string sock = dir_ + "/cups.sock";
    for (const char* sub : {"/spool", "/cache", "/state", "/log", "/tmp", "/bin", "/bin/backend"}) {
        mkdir((dir_ + sub).c_str(), 0755);
    }
    // The daemon's programs are the system's, but for its one backend, which writes the PDFs
    // into this folder.
    bool linked = true;
    for (const char* sub : {"filter", "daemon", "driver", "cgi-bin", "monitor", "notifier"}) {
        const std::string from = std::string("/usr/lib/cups/") + sub, to = dir_ + "/bin/" + sub;
        linked = symlink(from.c_str(), to.c_str()) == 0 && linked;
    }
    if (!linked || !install_backend(dir_ + "/bin/backend/intrf5tr-pdf")) {
        error_ = "could not lay out the daemon's programs in " + dir_;
        return;
    }
    // The filters run as the lp user and need a temporary folder they can write in.
    chmod((dir_ + "/tmp").c_str(), 01777);
    std::ofstream(dir_ + "/cupsd.conf") << "Listen " << sock << "\nBrowsing No\nWebInterface No\n"
                                        << "<Policy default>\n<Limit All>\nOrder allow,deny\n"
                                        << "Allow all\n</Limit>\n</Policy>\n";
    std::ofstream(dir_ + "/cups-files.conf")
        << "ServerRoot " << dir_ << "\nServerBin " << dir_ << "/bin\nRequestRoot " << dir_
        << "/spool\nTempDir " << dir_ << "/tmp\nCacheDir " << dir_ << "/cache\nStateDir " << dir_
        << "/state\nAccessLog " << dir_ << "/log/access_log\nErrorLog " << dir_
        << "/log/error_log\nPageLog " << dir_ << "/log/page_log\n";
    // Job numbers far from the first one of every fresh daemon: a program that reports a number
    // of its own, not the daemon's, fails the tests.
    first_job_ = 1000 * (getpid() % 1000000) + 1;
    std::ofstream(dir_ + "/cache/job.cache") << "NextJobId " << first_job_ << "\n";
    pid_ = fork();
    if (pid_ == 0) {
        // A test process that crashes takes its daemon with it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const std::string conf = dir_ + "/cupsd.conf", files = dir_ + "/cups-files.conf";
        execlp("cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!accepts(sock) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    setenv("CUPS_SERVER", sock.c_str(), 1);
    // cups-pdf's PPD, as a user's PDF printer has it, in front of the backend above.
    const std::string admin = "lpadmin -p " + queue_ +
                              " -E -v intrf5tr-pdf:/ -m lsb/usr/cups-pdf/CUPS-PDF_opt.ppd " +
                              (page_size.empty() ? "" : "-o PageSize=" + page_size + " ") +
                              "2>/dev/null && lpadmin -d " + queue_;
    if (!accepts(sock)) {
        error_ = "cupsd did not start (is cups installed?)";
    } else if (std::system(admin.c_str()) != 0) {
        error_ = "lpadmin could not make the PDF queue (is printer-driver-cups-pdf installed?)";
    }
}

PrivateCups::~PrivateCups() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    unsetenv("CUPS_SERVER");
    if (!dir_.empty()) remove_folder(dir_);
}

bool PrivateCups::pause(bool paused) {
    ChildProcess tool(paused ? "/usr/sbin/cupsdisable" : "/usr/sbin/cupsenable", {}, {queue_});
    const int    status = tool.wait(10);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> PrivateCups::pdfs(size_t count, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::vector<std::string> made;
    for (;;) {
        made = logged_pdfs(dir_);
        if (made.size() >= count || std::chrono::steady_clock::now() > end) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return made;
}

ChildOptions with_stand_in_lp(const std::string& dir) {
    mkdir((dir + "/bin").c_str(), 0755);
    std::ofstream(dir + "/bin/lp")
        << "#!/bin/sh\nn=$(cat '" << dir << "/jobs' 2>/dev/null || echo 0); n=$((n + 1))\n"
        << "echo $n > '" << dir << "/jobs'; cat > /dev/null\n"
        << "echo \"request id is q-$n (1 file(s))\"\n";
    chmod((dir + "/bin/lp").c_str(), 0755);
    return {{{"PATH", dir + "/bin:" + std::getenv("PATH")}}, {}, dir};
}
