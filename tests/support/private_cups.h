// A CUPS daemon of the test's own, with a PDF queue as its default destination.
#ifndef PRIVATE_CUPS_H
#define PRIVATE_CUPS_H

#include <sys/types.h>

#include <string>
#include <vector>

#include "child_process.h"

// Starts cupsd on a socket in a fresh folder and points CUPS_SERVER at it, so the programs the
// test starts print there. The queue has cups-pdf's PPD and a backend of the tests' own
// (pdf_backend.sh), which writes the PDFs into the daemon's folder: cups-pdf would write them
// and its logs into folders every daemon on the machine shares. Nothing outside the folder is
// made or removed; stopping removes it. Needs root.
class PrivateCups {
  public:
    // `page_size` (a name from the cups-pdf PPD, such as A5) replaces the queue's default page.
    explicit PrivateCups(const std::string& page_size = "");
    ~PrivateCups();
    PrivateCups(const PrivateCups&)            = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;

    // Empty once the daemon runs with its queue as the default; otherwise what went wrong.
    const std::string& error() const { return error_; }
    const std::string& queue() const { return queue_; }
    // The number the daemon gives its first job; each next one gets the next number.
    int first_job() const { return first_job_; }

    // Stops the queue's printer, so that it holds the jobs it takes (cupsdisable), or starts it
    // again (cupsenable); returns whether CUPS did.
    bool pause(bool paused);

    // The PDFs the queue has finished, oldest first; waits up to `seconds` for
    // there to be at least `count`.
    std::vector<std::string> pdfs(size_t count, double seconds = 20);

  private:
    std::string dir_, queue_, error_;
    pid_t       pid_       = -1;
    int         first_job_ = 1;
};

// Options that put a stand-in lp first on a program's PATH, in folder `dir` (its cwd too), which
// takes each job as the next of queue "q", counting them in `dir`/jobs.
ChildOptions with_stand_in_lp(const std::string& dir);

#endif  // PRIVATE_CUPS_H
