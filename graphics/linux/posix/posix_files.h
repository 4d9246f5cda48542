// Writing files on POSIX systems, for the Linux backend's saving and printing.
#ifndef POSIX_FILES_H
#define POSIX_FILES_H

#include <string>

// Writes all of `bytes` to the open file `fd`, through short writes and interruptions; returns
// why it could not, or "" once all is written. The file stays open.
std::string write_bytes(int fd, const std::string& bytes);

#endif  // POSIX_FILES_H
