// Drives "Save image as..." of a running intrf5tr.exe as a user would, from inside Wine: runs
// the window's menu command, reports the name its Save dialog proposes, types NAME there and
// presses Save. Usage: save_as_driver NAME. Prints "proposed <name>" and exits 0 once Save was
// pressed; says what failed on stderr and exits 1 otherwise.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// The kit's system menu command, and the Save dialog's file name field and its combo-box form.
constexpr WPARAM save_as_command = 0x0010;
constexpr int    name_edit       = 0x480;
constexpr int    name_combo      = 0x47c;

template <typename F>
HWND wait_for(F find) {
    for (int i = 0; i < 1000; ++i) {
        if (HWND w = find()) return w;
        Sleep(10);
    }
    return nullptr;
}

struct Search {
    HWND owner;
    HWND found;
};

BOOL CALLBACK find_dialog(HWND w, LPARAM lp) {
    auto* s        = reinterpret_cast<Search*>(lp);
    char  name[64] = "";
    GetClassNameA(w, name, sizeof name);
    if (std::string(name) == "#32770" && GetWindow(w, GW_OWNER) == s->owner && IsWindowVisible(w)) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

int fail(const char* what) {
    std::fprintf(stderr, "save_as_driver: %s (error %lu)\n", what,
                 static_cast<unsigned long>(GetLastError()));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: save_as_driver NAME\n");
        return 2;
    }
    HWND window = wait_for([] { return FindWindowA("intrf5tr BGI window", "Windows BGI"); });
    if (window == nullptr) return fail("no window titled Windows BGI");
    if (!PostMessageA(window, WM_SYSCOMMAND, save_as_command, 0)) {
        return fail("cannot send the menu command");
    }
    HWND dialog = wait_for([window] {
        Search s{window, nullptr};
        EnumWindows(find_dialog, reinterpret_cast<LPARAM>(&s));
        return s.found;
    });
    if (dialog == nullptr) return fail("no Save dialog came");
    int field = name_edit;
    if (GetDlgItem(dialog, field) == nullptr) field = name_combo;
    char proposed[MAX_PATH] = "";
    GetDlgItemTextA(dialog, field, proposed, sizeof proposed);
    std::printf("proposed %s\n", proposed);
    std::fflush(stdout);
    if (!SetDlgItemTextA(dialog, field, argv[1])) return fail("cannot type the name");
    if (!PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                      reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)))) {
        return fail("cannot press Save");
    }
    return 0;
}
