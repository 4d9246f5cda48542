// The file calls of saving, each desktop platform's own: linux/posix_files.cpp (open, rename)
// and windows/win32_files.cpp (Windows' wide-character calls). Every name is UTF-8.
#ifndef SAVE_FILES_H
#define SAVE_FILES_H

#include <string>

// Makes `name` as a new file holding `bytes`; an existing name (a dangling link included) is
// never opened. Returns "" once written, otherwise the system's reason, with `taken` telling
// whether the name was already there. A file made but not wholly written is removed again. On
// Linux the bytes are on the disk, and then the folder with the new name, before it returns "".
std::string create_file(const std::string& name, const std::string& bytes, bool& taken);

// Makes `path` hold `bytes`, all or nothing: writes them to a new temporary file in the same
// folder, then puts that in the place of `path` in one step. Returns "" once done, otherwise
// the system's reason, with whatever was at `path` as it was and no temporary file left. The
// temporary file's bytes are on the disk before it takes the name; on Linux the folder after it.
std::string replace_file(const std::string& path, const std::string& bytes);

// Whether something is there under `name`.
bool file_exists(const std::string& name);

// The current folder; empty if the system cannot give it.
std::string current_folder();

// The folder a save of `path` was to go in, as its messages name it.
struct SaveFolder {
    std::string name;  // its part of `path`, or the current folder's name for a bare file name
    bool        gone;  // it has been removed since
};
SaveFolder folder_of(const std::string& path);

#endif  // SAVE_FILES_H
