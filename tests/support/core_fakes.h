// What the core calls of the layers around it (the backend's and the host's calls), faked for the
// tests that link the core alone: each call recorded, nothing drawn, no thread started.
#ifndef CORE_FAKES_H
#define CORE_FAKES_H

#include <cstdint>
#include <string>
#include <vector>

namespace core_fakes {

// backend_program_name's answer.
extern std::string program_name;

// What the host was asked, in order: "save", "print 450", "print 200 choosing", "copy".
extern std::vector<std::string> asked;

// The last picture given to backend_present, and how many presents and wakes were asked.
std::vector<std::uint8_t> presented();
int                       presents();
int                       wakes();

}  // namespace core_fakes

#endif  // CORE_FAKES_H
