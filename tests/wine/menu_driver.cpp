// Runs a command of a running intrf5tr.exe's system menu as a user would, from inside Wine.
//   menu_driver close       Close, as the menu entry, Alt+F4 and the close button send it.
//   menu_driver save-as NAME
//       "Save image as...": prints the name its Save dialog proposes ("proposed <name>"),
//       types NAME there and presses Save.
//   menu_driver print HUNDREDTHS [ok | cancel | leave]
//       "Print N inches wide...": prints the printer its Print dialog has chosen ("printer
//       <name>"), then presses OK (the default) or Cancel, or leaves the dialog open beside the
//       window.
// Exits 0 once the command is sent; says what failed on stderr and exits 1 otherwise.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// The kit's own entries, the Save dialog's file name field and its combo-box form, and the
// Print dialog's list of printers.
constexpr WPARAM save_as_command = 0x0010;
constexpr int    name_edit       = 0x480;
constexpr int    name_combo      = 0x47c;
constexpr int    printer_combo   = 0x473;
constexpr struct {
    const char* hundredths;
    WPARAM      command;
} print_commands[] = {{"200", 0x0020}, {"450", 0x0030}, {"700", 0x0040}};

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

bool is_dialog(HWND w) {
    char name[64] = "";
    GetClassNameA(w, name, sizeof name);
    return std::string(name) == "#32770" && IsWindowVisible(w);
}

BOOL CALLBACK find_dialog(HWND w, LPARAM lp) {
    auto* s = reinterpret_cast<Search*>(lp);
    if (is_dialog(w) && GetWindow(w, GW_OWNER) == s->owner) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

// The Print dialog has no owner: it is the dialog of the window's process that lists printers.
BOOL CALLBACK find_print_dialog(HWND w, LPARAM lp) {
    auto* s    = reinterpret_cast<Search*>(lp);
    DWORD ours = 0, its = 0;
    GetWindowThreadProcessId(s->owner, &ours);
    GetWindowThreadProcessId(w, &its);
    if (is_dialog(w) && its == ours && GetDlgItem(w, printer_combo) != nullptr) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

int fail(const char* what) {
    std::fprintf(stderr, "menu_driver: %s (error %lu)\n", what,
                 static_cast<unsigned long>(GetLastError()));
    return 1;
}

// Sends the system menu command `command` to `window` and waits for the dialog that `find`
// picks among the top-level windows; nullptr, said on stderr, if none comes.
HWND open_dialog(HWND window, WPARAM command, WNDENUMPROC find, const char* what) {
    if (!PostMessageA(window, WM_SYSCOMMAND, command, 0)) {
        fail("cannot send the menu command");
        return nullptr;
    }
    HWND dialog = wait_for([window, find] {
        Search s{window, nullptr};
        EnumWindows(find, reinterpret_cast<LPARAM>(&s));
        return s.found;
    });
    if (dialog == nullptr) fail(("no " + std::string(what) + " dialog came").c_str());
    return dialog;
}

// Clicks `button` of `dialog` as the mouse does.
bool click(HWND dialog, int button) {
    return PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                        reinterpret_cast<LPARAM>(GetDlgItem(dialog, button))) != 0;
}

int save_as(HWND window, const char* name) {
    HWND dialog = open_dialog(window, save_as_command, find_dialog, "Save");
    if (dialog == nullptr) return 1;
    const int field = GetDlgItem(dialog, name_edit) != nullptr ? name_edit : name_combo;
    char      proposed[MAX_PATH] = "";
    GetDlgItemTextA(dialog, field, proposed, sizeof proposed);
    std::printf("proposed %s\n", proposed);
    std::fflush(stdout);
    if (!SetDlgItemTextA(dialog, field, name)) return fail("cannot type the name");
    if (!click(dialog, IDOK)) return fail("cannot press Save");
    return 0;
}

int print(HWND window, const std::string& hundredths, const std::string& press) {
    WPARAM command = 0;
    for (const auto& c : print_commands) {
        if (hundredths == c.hundredths) command = c.command;
    }
    if (command == 0) return fail("no print entry of that width");
    if (press != "ok" && press != "cancel" && press != "leave") return fail("no such button");
    HWND dialog = open_dialog(window, command, find_print_dialog, "Print");
    if (dialog == nullptr) return 1;
    char printer[256] = "";
    GetDlgItemTextA(dialog, printer_combo, printer, sizeof printer);
    std::printf("printer %s\n", printer);
    std::fflush(stdout);
    if (press == "leave") {
        if (!SetWindowPos(dialog, nullptr, 700, 0, 0, 0,
                          SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE)) {
            return fail("cannot move the Print dialog");
        }
        return 0;
    }
    const int button = press == "ok" ? IDOK : IDCANCEL;
    if (!click(dialog, button)) return fail("cannot press the button");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (!(command == "close" && argc == 2) && !(command == "save-as" && argc == 3) &&
        !(command == "print" && (argc == 3 || argc == 4))) {
        std::fprintf(stderr,
                     "usage: menu_driver close | menu_driver save-as NAME | "
                     "menu_driver print HUNDREDTHS [ok | cancel | leave]\n");
        return 2;
    }
    HWND window = wait_for([] { return FindWindowA("intrf5tr BGI window", "Windows BGI"); });
    if (window == nullptr) return fail("no window titled Windows BGI");
    if (command == "save-as") return save_as(window, argv[2]);
    if (command == "print") return print(window, argv[2], argc == 4 ? argv[3] : "ok");
    if (!PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0)) return fail("cannot send Close");
    return 0;
}
