// Standard error redirected to a file that a test reads while the kit's threads write to it.
#include "stderr_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

std::string contents(const std::filesystem::path& path) {
    std::ostringstream s;
    s << std::ifstream(path, std::ios::binary).rdbuf();
    return s.str();
}

}  // namespace

int count_lines(const std::string& text) {
    int n = 0;
    for (const char c : text) n += c == '\n';
    return n;
}

StderrCapture::StderrCapture()
    : path_(std::filesystem::temp_directory_path() /
            ("stderr_capture." + std::to_string(getpid()))) {
    std::fflush(stderr);
    saved_       = dup(2);
    const int fd = open(path_.string().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    close(fd);
}

StderrCapture::~StderrCapture() {
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

std::string StderrCapture::said(int lines, double seconds) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Windows' C library holds back what goes to a file until it is flushed.
    const auto read = [this] {
        std::fflush(stderr);
        return contents(path_);
    };
    std::string text = read();
    while (count_lines(text) < lines && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        text = read();
    }
    // Windows' text mode ends lines in "\r\n".
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
        text.erase(at, 1);
    }
    return text;
}
