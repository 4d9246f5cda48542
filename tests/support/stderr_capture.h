// What the kit says on standard error, from any of its threads, caught by a test in its own
// process.
#ifndef STDERR_CAPTURE_H
#define STDERR_CAPTURE_H

#include <filesystem>
#include <string>

// Standard error goes to a file of its own for as long as this lives.
class StderrCapture {
  public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&)            = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // What was said so far, each line ending in "\n", after waiting up to `seconds` for there to
    // be `lines` lines.
    std::string said(int lines = 0, double seconds = 5) const;

  private:
    std::filesystem::path path_;
    int                   saved_ = -1;
};

// How many lines `text` holds.
int count_lines(const std::string& text);

#endif  // STDERR_CAPTURE_H
