// Saved pictures as files, on the desktops: Ctrl+S under the first free name, never overwriting,
// and "save as" a chosen name, replacing what is there all or nothing. The platform's own file
// calls are linux/posix_files.cpp's and windows/win32_files.cpp's (save_files.h).
#include <exception>
#include <string>

#include "backend.h"
#include "picture_file.h"
#include "save_files.h"

namespace {

// What desktop_free_name last returned; never destroyed, for a Save dialog the end left open.
std::string& free_name = *new std::string;

std::string saved_name(int n) {
    char name[512];
    core_saved_name(n, name, sizeof name);
    return name;
}

// Says that `path` could not be saved and why, on stderr and in the window, naming the folder
// it was to go in: a folder removed since the program started is said to be gone, not taken for
// a missing file.
bool say_not_saved(const std::string& path, const std::string& reason) {
    const size_t      slash  = path.find_last_of("/\\");
    const std::string name   = slash != std::string::npos ? path.substr(slash + 1) : path;
    const SaveFolder  folder = folder_of(path);
    const std::string said = folder.gone ? "cannot save in " + folder.name + ": it no longer exists"
                                         : "cannot save " + name + " in " + folder.name + ": " +
                                               (reason.empty() ? "no reason given" : reason);
    core_tell(said.c_str());
    backend_alert(said.c_str());
    return false;
}

std::string picture_bytes(bool bmp) {
    return bmp ? bmp_file(core_picture(), KIT_WIDTH, KIT_HEIGHT, core_palette, 16)
               : png_file(core_picture(), KIT_WIDTH, KIT_HEIGHT, core_palette, 16);
}

bool ends_in_bmp(const std::string& path) {
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return tail == ".bmp";
}

// Says where the picture went.
bool say_saved(const std::string& path) {
    const bool  relative = path.find_first_of("/\\") == std::string::npos;
    std::string where    = relative ? current_folder() : "";
    if (relative && where.empty()) where = ".";
    // Joined as the folder's own name is: Windows names folders with backslashes.
    if (relative) where += where.find('\\') != std::string::npos ? "\\" : "/";
    core_tell(("saved " + where + path).c_str());
    return true;
}

}  // namespace

extern "C" const char* desktop_free_name(void) {
    int n = 1;
    do free_name = saved_name(n);
    while (file_exists(free_name) && ++n <= 1000000);
    return free_name.c_str();
}

extern "C" void host_save(void) {
    core_refresh();
    std::string name = saved_name(1), reason;
    try {
        const std::string bytes = picture_bytes(false);
        // Exclusive creation: an existing name, a dangling link included, is never written
        // through. Only a name already there moves on to the next N, so a folder that refuses
        // files fails at once.
        bool taken = true;
        for (int n = 1; taken && n <= 1000000; ++n) {
            name   = saved_name(n);
            reason = create_file(name, bytes, taken);
        }
    } catch (const std::exception& e) {
        reason = e.what();
    }
    if (reason.empty()) {
        say_saved(name);
    } else {
        say_not_saved(name, reason);
    }
}

extern "C" bool desktop_save_as(const char* path) {
    core_refresh();
    std::string reason;
    try {
        reason = replace_file(path, picture_bytes(ends_in_bmp(path)));
    } catch (const std::exception& e) {
        reason = e.what();
    }
    return reason.empty() ? say_saved(path) : say_not_saved(path, reason);
}
