// The core's surroundings as fakes: see core_fakes.h.
#include "core_fakes.h"

#include <atomic>
#include <mutex>

#include "backend.h"

namespace core_fakes {

// Stands in for the backend and the host so that tests can see what the core asked of them. The C
// functions at the end change the state declared here, and the accessors let a test read it back.
// A mutex keeps a picture and its count together when presenting and reading happen on different
// threads; wakes need just an atomic counter. Nothing here resets the counters.
std::string              program_name = "core";
std::vector<std::string> asked;

namespace {
std::mutex                mutex;
std::vector<std::uint8_t> last_presented;
int                       present_count = 0;
std::atomic<int>          wake_count{0};
}  // namespace

std::vector<std::uint8_t> presented() {
    std::lock_guard<std::mutex> lock(mutex);
    return last_presented;
}

int presents() {
    std::lock_guard<std::mutex> lock(mutex);
    return present_count;
}

int wakes() { return wake_count.load(); }

}  // namespace core_fakes

extern "C" const char* backend_program_name(void) { return core_fakes::program_name.c_str(); }
extern "C" void        backend_prepare(void) {}
extern "C" bool        host_start(void) { return true; }
extern "C" void        backend_wake(void) { ++core_fakes::wake_count; }

extern "C" bool backend_present(const uint8_t* picture, char* /*reason*/, size_t /*size*/) {
    std::lock_guard<std::mutex> lock(core_fakes::mutex);
    // One byte a pixel: `picture` must hold KIT_WIDTH * KIT_HEIGHT bytes, copied here.
    core_fakes::last_presented.assign(picture, picture + KIT_WIDTH * KIT_HEIGHT);
    ++core_fakes::present_count;
    return true;
}

extern "C" void host_save(void) { core_fakes::asked.push_back("save"); }
extern "C" void host_copy(void) { core_fakes::asked.push_back("copy"); }
extern "C" void host_print(int hundredths, bool choose) {
    core_fakes::asked.push_back("print " + std::to_string(hundredths) +
                                (choose ? " choosing" : ""));
}
