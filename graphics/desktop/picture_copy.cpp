// Ctrl+C on the desktops: the picture shown to the platform's clipboard, and what became of it
// said on stderr, as a save is.
#include <string>

#include "backend.h"

extern "C" void host_copy(void) {
    core_refresh();
    char why[512] = "";
    if (backend_copy(core_picture(), why, sizeof why)) {
        core_tell("copied the picture to the clipboard");
        return;
    }
    const std::string said =
        std::string("cannot copy the picture: ") + (why[0] != '\0' ? why : "no reason given");
    core_tell(said.c_str());
    backend_alert(said.c_str());
}
