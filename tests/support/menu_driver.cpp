// Runs a command of a running intrf5tr.exe's system menu as a user would, from inside Wine: the
// program started last in this Wine, whatever an earlier test left running.
//   menu_driver close       Close, as the menu entry, Alt+F4 and the close button send it.
//   menu_driver save-as [NAME]
//       "Save image as...": prints the name its Save dialog proposes ("proposed <name>"), then
//       types NAME there and presses Save (and Yes when asked whether to replace the file there),
//       or with no NAME leaves the dialog open.
//   menu_driver print HUNDREDTHS [ok | cancel | leave]
//       "Print N inches wide...": prints the printer its Print dialog has chosen ("printer
//       <name>"), or, with no printer installed, the text of the box Windows shows instead ("no
//       printer <text>"; the kit shows the failure in a box of the window's), then presses OK (the
//       default) or Cancel, or leaves it open beside the window.
//   menu_driver answer ok | cancel
//       Presses OK or Cancel in the Print dialog (or the box in its place) left open before.
//   menu_driver entry save | copy | 2 | 4.5 | 7 | 2... | 4.5... | 7...
//       Picks "Save image", "Copy image", "Print N inches wide" or "Print N inches wide..." in the
//       window's system menu, and returns at once.
//   menu_driver clipboard PATH
//       Writes what the clipboard holds as a device-independent bitmap to PATH.bmp (with the
//       header of a BMP file before it) and in the "PNG" format to PATH.png, prints the names of
//       the formats it offers ("formats <name> <name>..."), then empties it.
//   menu_driver hold-clipboard
//       Opens the clipboard and keeps it open, as a program reading it does, until its standard
//       input ends; prints "held" once it has it.
//   menu_driver console [LINE]
//       Reads the console of the window's process: prints its title ("title <text>") and each
//       line it shows ("line <text>"), then, with LINE, types it there and Enter.
//   menu_driver system-menu
//       Opens the window's system menu, as Alt+Space does, and leaves it open.
//   menu_driver menu-key KEY [NAME]
//       Opens the window's system menu and types KEY there, as a menu's access key; with NAME,
//       then answers the Save dialog that KEY opened as save-as does.
//   menu_driver put-text TEXT
//       Puts TEXT on the clipboard, as another program's copy does.
//   menu_driver places
//       Prints where the window's process's console and the window are on the screen
//       ("console LEFT TOP RIGHT BOTTOM", "window LEFT TOP RIGHT BOTTOM").
//   menu_driver alert [leave]
//       Waits for the message box the window shows, prints its title and text ("alert <title>:
//       <text>") and presses its OK; the same for each other message box it shows then. With
//       "leave", prints the first and leaves it open.
//   menu_driver keys KEY...
//       Presses (+) or releases (-) each key in turn, as the keyboard does (SendInput), once the
//       window has the keys: KEY is +VK,SCAN or -VK,SCAN, in hex, with ",e" after an extended
//       one (+e4,38,e is AltGr as Wine gives it on French, German and Polish layouts).
//   menu_driver reason CODE
//       Prints the system's description of error CODE ("reason <text>"), as FormatMessage gives it.
// Names and texts are UTF-8 on the command line and in what it prints. Exits 0 once the command
// is done; says what failed on stderr and exits 1 otherwise.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// The kit's own entries, the Save dialog's file name field and its combo-box form, the Print
// dialog's list of printers, and a message box's text.
constexpr WPARAM save_as_command = 0x0010;
constexpr int    name_edit       = 0x480;
constexpr int    name_combo      = 0x47c;
constexpr int    printer_combo   = 0x473;
constexpr int    message_text    = 0xFFFF;
constexpr struct {
    const wchar_t* hundredths;
    WPARAM         command;
} print_commands[] = {{L"200", 0x0020}, {L"450", 0x0030}, {L"700", 0x0040}};
constexpr struct {
    const wchar_t* name;
    WPARAM         command;
} entries[] = {{L"save", 0x0060}, {L"copy", 0x0050}, {L"2", 0x0070},      {L"4.5", 0x0080},
               {L"7", 0x0090},    {L"2...", 0x0020}, {L"4.5...", 0x0030}, {L"7...", 0x0040}};

template <typename F>
HWND wait_for(F find) {
    for (int i = 0; i < 3000; ++i) {
        if (HWND w = find()) return w;
        Sleep(10);
    }
    return nullptr;
}

std::string utf8(const std::wstring& text) {
    const int size = static_cast<int>(text.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring text_of(HWND dialog, int item) {
    wchar_t text[1024] = L"";
    GetDlgItemTextW(dialog, item, text, 1024);
    return text;
}

void say(const std::string& what, const std::wstring& text) {
    const std::string line = what + " " + utf8(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

struct Search {
    HWND owner;
    HWND found;
};

bool is_dialog(HWND w) {
    wchar_t name[64] = L"";
    GetClassNameW(w, name, 64);
    return std::wstring(name) == L"#32770" && IsWindowVisible(w);
}

BOOL CALLBACK find_dialog(HWND w, LPARAM lp) {
    auto* s = reinterpret_cast<Search*>(lp);
    if (is_dialog(w) && GetWindow(w, GW_OWNER) == s->owner) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

// A message box: a dialog of the window's that holds a message text and no file name field.
BOOL CALLBACK find_message_box(HWND w, LPARAM lp) {
    auto* s = reinterpret_cast<Search*>(lp);
    if (is_dialog(w) && GetWindow(w, GW_OWNER) == s->owner &&
        GetDlgItem(w, message_text) != nullptr) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

bool of_the_same_process(HWND w, HWND other) {
    DWORD ours = 0, its = 0;
    GetWindowThreadProcessId(other, &ours);
    GetWindowThreadProcessId(w, &its);
    return its == ours;
}

// The Print dialog has no owner: it is the dialog of the window's process that lists printers.
// With no printer installed it stays hidden under a box of its own that says so.
BOOL CALLBACK find_print_dialog(HWND w, LPARAM lp) {
    auto* s = reinterpret_cast<Search*>(lp);
    if (!is_dialog(w) || !of_the_same_process(w, s->owner)) return TRUE;
    HWND owner = GetWindow(w, GW_OWNER);
    if (GetDlgItem(w, printer_combo) != nullptr ||
        (owner != nullptr && GetDlgItem(owner, printer_combo) != nullptr &&
         GetDlgItem(w, message_text) != nullptr)) {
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

HWND find(HWND window, WNDENUMPROC how) {
    Search s{window, nullptr};
    EnumWindows(how, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

// Waits for the dialog that `how` picks among the top-level windows; nullptr, said on stderr,
// if none comes.
HWND wait_for_dialog(HWND window, WNDENUMPROC how, const char* what) {
    HWND dialog = wait_for([window, how] { return find(window, how); });
    if (dialog == nullptr) fail(("no " + std::string(what) + " came").c_str());
    return dialog;
}

// Sends the system menu command `command` to `window` and waits for the dialog it opens.
HWND open_dialog(HWND window, WPARAM command, WNDENUMPROC how, const char* what) {
    if (!PostMessageW(window, WM_SYSCOMMAND, command, 0)) {
        fail("cannot send the menu command");
        return nullptr;
    }
    return wait_for_dialog(window, how, what);
}

// Clicks `button` of `dialog` as the mouse does.
bool click(HWND dialog, int button) {
    return PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                        reinterpret_cast<LPARAM>(GetDlgItem(dialog, button))) != 0;
}

// Answers the Save dialog `dialog`: prints the name it proposes, then types `name` and presses
// Save (and Yes when asked whether to replace the file), or with no name leaves it open.
int answer_save(HWND dialog, const wchar_t* name) {
    if (dialog == nullptr) return 1;
    const int field = GetDlgItem(dialog, name_edit) != nullptr ? name_edit : name_combo;
    say("proposed", text_of(dialog, field));
    if (name == nullptr) return 0;
    if (!SetDlgItemTextW(dialog, field, name)) return fail("cannot type the name");
    const bool there = GetFileAttributesW(name) != INVALID_FILE_ATTRIBUTES;
    if (!click(dialog, IDOK)) return fail("cannot press Save");
    // Returns once the dialog has taken the click and is being taken down (hidden first).
    if (!there) {
        for (int i = 0; i < 3000 && IsWindowVisible(dialog); ++i) Sleep(10);
        return 0;
    }
    // The dialog asks in a message box of its own.
    HWND ask = wait_for_dialog(dialog, find_dialog, "question whether to replace the file");
    if (ask == nullptr) return 1;
    if (!click(ask, IDYES)) return fail("cannot press Yes");
    for (int i = 0; i < 3000 && IsWindowVisible(dialog); ++i) Sleep(10);
    return 0;
}

int save_as(HWND window, const wchar_t* name) {
    return answer_save(open_dialog(window, save_as_command, find_dialog, "Save dialog"), name);
}

// Presses OK or Cancel in the Print dialog, or in the box in its place.
int answer(HWND dialog, const std::wstring& press) {
    if (press != L"ok" && press != L"cancel") return fail("no such button");
    if (!click(dialog, press == L"ok" ? IDOK : IDCANCEL)) return fail("cannot press the button");
    return 0;
}

// The Print dialog, the box in its place, or the window's box that says why nothing was printed.
HWND wait_for_print_dialog(HWND window) {
    HWND dialog = wait_for([window] {
        HWND d = find(window, find_print_dialog);
        return d != nullptr ? d : find(window, find_message_box);
    });
    if (dialog == nullptr) fail("no Print dialog came");
    return dialog;
}

int print(HWND window, const std::wstring& hundredths, const std::wstring& press) {
    WPARAM command = 0;
    for (const auto& c : print_commands) {
        if (hundredths == c.hundredths) command = c.command;
    }
    if (command == 0) return fail("no print entry of that width");
    if (press != L"ok" && press != L"cancel" && press != L"leave") return fail("no such button");
    if (!PostMessageW(window, WM_SYSCOMMAND, command, 0))
        return fail("cannot send the menu command");
    HWND dialog = wait_for_print_dialog(window);
    if (dialog == nullptr) return 1;
    if (GetDlgItem(dialog, printer_combo) != nullptr) {
        say("printer", text_of(dialog, printer_combo));
    } else {
        say("no printer", text_of(dialog, message_text));
    }
    if (press == L"leave") {
        if (!SetWindowPos(dialog, nullptr, 700, 0, 0, 0,
                          SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE)) {
            return fail("cannot move the Print dialog");
        }
        return 0;
    }
    return answer(dialog, press);
}

// Opens the system menu and waits for the window's thread to be in the menu's modal loop.
int system_menu(HWND window) {
    if (!PostMessageW(window, WM_SYSCOMMAND, SC_KEYMENU, ' ')) return fail("cannot send Alt+Space");
    const DWORD thread = GetWindowThreadProcessId(window, nullptr);
    for (int i = 0; i < 3000; ++i) {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        if (GetGUIThreadInfo(thread, &info) && (info.flags & GUI_INMENUMODE) != 0) return 0;
        Sleep(10);
    }
    return fail("the system menu did not open");
}

// The system menu's list of entries, shown by the window's thread.
BOOL CALLBACK find_menu_list(HWND w, LPARAM lp) {
    auto*   s        = reinterpret_cast<Search*>(lp);
    wchar_t name[16] = L"";
    GetClassNameW(w, name, 16);
    if (std::wstring(name) != L"#32768" || !IsWindowVisible(w) ||
        GetWindowThreadProcessId(w, nullptr) != GetWindowThreadProcessId(s->owner, nullptr)) {
        return TRUE;
    }
    s->found = w;
    return FALSE;
}

int menu_key(HWND window, wchar_t key, const wchar_t* name) {
    if (system_menu(window) != 0) return 1;
    // A key typed before the list shows goes to the menu bar, which holds the list alone.
    if (wait_for_dialog(window, find_menu_list, "list of the system menu's entries") == nullptr) {
        return 1;
    }
    if (!PostMessageW(window, WM_CHAR, key, 1)) return fail("cannot type the key");
    if (name == nullptr) return 0;
    return answer_save(wait_for_dialog(window, find_dialog, "Save dialog"), name);
}

int places(HWND window) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    FreeConsole();
    if (!AttachConsole(process)) return fail("cannot attach to the program's console");
    HWND       console = GetConsoleWindow();
    RECT       c{}, w{};
    const bool got = console != nullptr && GetWindowRect(console, &c) && GetWindowRect(window, &w);
    FreeConsole();
    if (!got) return fail("no console window");
    char line[128];
    std::snprintf(line, sizeof line, "console %ld %ld %ld %ld\nwindow %ld %ld %ld %ld\n", c.left,
                  c.top, c.right, c.bottom, w.left, w.top, w.right, w.bottom);
    std::fputs(line, stdout);
    return 0;
}

// Boxes shown one after another stand one over the other: the newest is found first, and each
// older one is already there when a newer one comes.
int alert(HWND window, bool leave) {
    HWND box = wait_for_dialog(window, find_message_box, "message box");
    for (; box != nullptr; box = find(window, find_message_box)) {
        wchar_t title[256] = L"";
        GetWindowTextW(box, title, 256);
        say("alert", std::wstring(title) + L": " + text_of(box, message_text));
        if (leave) return 0;
        if (!click(box, IDOK)) return fail("cannot press OK");
        for (int i = 0; i < 3000 && IsWindow(box); ++i) Sleep(10);
        if (IsWindow(box)) return fail("the message box stayed");
    }
    return 0;
}

int entry(HWND window, const std::wstring& name) {
    for (const auto& e : entries) {
        if (name != e.name) continue;
        if (!PostMessageW(window, WM_SYSCOMMAND, e.command, 0))
            return fail("cannot pick the entry");
        return 0;
    }
    return fail("no such entry");
}

int keys(HWND window, int count, wchar_t** key) {
    // Keyboard input goes to the window in the foreground.
    SetForegroundWindow(window);
    if (wait_for([window] { return GetForegroundWindow() == window ? window : nullptr; }) ==
        nullptr) {
        return fail("the window did not come to the foreground");
    }
    for (int i = 0; i < count; ++i) {
        unsigned  vk = 0, scan = 0;
        wchar_t   sign = 0, e = 0;
        const int n = swscanf(key[i], L"%lc%x,%x,%lc", &sign, &vk, &scan, &e);
        if (n < 3 || (sign != L'+' && sign != L'-') || (n == 4 && e != L'e')) {
            return fail("a key is +VK,SCAN or -VK,SCAN in hex, with ,e when extended");
        }
        INPUT input{};
        input.type     = INPUT_KEYBOARD;
        input.ki.wVk   = static_cast<WORD>(vk);
        input.ki.wScan = static_cast<WORD>(scan);
        input.ki.dwFlags =
            (n == 4 ? KEYEVENTF_EXTENDEDKEY : 0u) | (sign == L'-' ? KEYEVENTF_KEYUP : 0u);
        if (SendInput(1, &input, sizeof input) != 1) return fail("cannot send the key");
    }
    return 0;
}

// Opens the clipboard, which another program may hold for a moment.
bool open_clipboard() {
    for (int i = 0; i < 500; ++i) {
        if (OpenClipboard(nullptr)) return true;
        Sleep(10);
    }
    return false;
}

// Writes the clipboard's data in `format` to `path`, after `header`; false if it has none.
bool write_format(UINT format, const std::wstring& path, const std::string& header = "") {
    HANDLE data = GetClipboardData(format);
    if (data == nullptr) return false;
    const void*  bytes = GlobalLock(data);
    const SIZE_T size  = GlobalSize(data);
    FILE*        file  = _wfopen(path.c_str(), L"wb");
    bool         done  = bytes != nullptr && file != nullptr;
    if (done) {
        done = std::fwrite(header.data(), 1, header.size(), file) == header.size() &&
               std::fwrite(bytes, 1, size, file) == size;
    }
    if (file != nullptr) done = std::fclose(file) == 0 && done;
    if (bytes != nullptr) GlobalUnlock(data);
    return done;
}

// The header of a BMP file before a DIB of `size` bytes: its pixels follow the info header and
// the colours.
std::string bmp_header(UINT format) {
    HANDLE data = GetClipboardData(format);
    if (data == nullptr) return "";
    const auto* info = static_cast<const BITMAPINFOHEADER*>(GlobalLock(data));
    if (info == nullptr) return "";
    const DWORD colours = info->biClrUsed != 0 ? info->biClrUsed : 1u << info->biBitCount;
    const DWORD offset  = 14 + info->biSize + 4 * (info->biBitCount <= 8 ? colours : 0);
    const DWORD size    = 14 + static_cast<DWORD>(GlobalSize(data));
    GlobalUnlock(data);
    std::string header = "BM";
    for (const DWORD v : {size, DWORD{0}, offset}) {
        for (int i = 0; i < 4; ++i) header += static_cast<char>(v >> (8 * i) & 0xFF);
    }
    return header;
}

int put_text(const std::wstring& text) {
    if (!open_clipboard()) return fail("cannot open the clipboard");
    const size_t bytes  = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL      memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    void*        at     = memory != nullptr ? GlobalLock(memory) : nullptr;
    if (at != nullptr) {
        std::memcpy(at, text.c_str(), bytes);
        GlobalUnlock(memory);
    }
    const bool put = at != nullptr && EmptyClipboard() && SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
    return put ? 0 : fail("cannot put the text on the clipboard");
}

int clipboard(const std::wstring& path) {
    const UINT   png = RegisterClipboardFormatW(L"PNG");
    std::wstring names;
    bool         dib_written = false, png_written = false;
    // Wine's X11 driver takes the X selection for what a program copies on a thread of its own,
    // and on a busy machine a paste at once can come before it is done: a person pastes again.
    for (int attempt = 0; attempt < 100 && !(dib_written && png_written); ++attempt) {
        if (attempt > 0) Sleep(20);
        if (!open_clipboard()) return fail("cannot open the clipboard");
        names.clear();
        for (UINT f = EnumClipboardFormats(0); f != 0; f = EnumClipboardFormats(f)) {
            wchar_t name[128] = L"";
            if (f == CF_DIB) {
                wcscpy(name, L"CF_DIB");
            } else if (GetClipboardFormatNameW(f, name, 128) == 0) {
                swprintf(name, 128, L"%u", f);
            }
            names += (names.empty() ? L"" : L" ") + std::wstring(name);
        }
        dib_written = write_format(CF_DIB, path + L".bmp", bmp_header(CF_DIB));
        png_written = write_format(png, path + L".png");
        if (dib_written && png_written) EmptyClipboard();
        CloseClipboard();
    }
    say("formats", names);
    if (!dib_written) return fail("no bitmap on the clipboard");
    if (!png_written) return fail("no PNG on the clipboard");
    return 0;
}

int hold_clipboard() {
    if (!open_clipboard()) return fail("cannot open the clipboard");
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    char buffer[64];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
    CloseClipboard();
    return 0;
}

int console(HWND window, const wchar_t* line) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // What is printed goes where this program's output went, not to the console it reads.
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    FreeConsole();
    if (!AttachConsole(process)) return fail("cannot attach to the program's console");
    std::wstring said;
    wchar_t      title[256] = L"";
    GetConsoleTitleW(title, 256);
    said += L"title " + std::wstring(title) + L"\r\n";
    HANDLE screen =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (screen == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(screen, &info)) {
        return fail("cannot read the program's console");
    }
    for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
        std::wstring row(static_cast<size_t>(info.dwSize.X), L' ');
        DWORD        read = 0;
        ReadConsoleOutputCharacterW(screen, row.data(), static_cast<DWORD>(row.size()), {0, y},
                                    &read);
        row.resize(read);
        while (!row.empty() && row.back() == L' ') row.pop_back();
        if (!row.empty()) said += L"line " + row + L"\r\n";
    }
    CloseHandle(screen);
    if (line != nullptr) {
        HANDLE input =
            CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
        std::vector<INPUT_RECORD> keys;
        for (const wchar_t c : std::wstring(line) + L"\r") {
            for (const BOOL down : {TRUE, FALSE}) {
                INPUT_RECORD r{};
                r.EventType                        = KEY_EVENT;
                r.Event.KeyEvent.bKeyDown          = down;
                r.Event.KeyEvent.wRepeatCount      = 1;
                r.Event.KeyEvent.wVirtualKeyCode   = c == L'\r' ? VK_RETURN : 0;
                r.Event.KeyEvent.uChar.UnicodeChar = c;
                keys.push_back(r);
            }
        }
        DWORD      written = 0;
        const BOOL typed =
            input != INVALID_HANDLE_VALUE &&
            WriteConsoleInputW(input, keys.data(), static_cast<DWORD>(keys.size()), &written);
        if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
        if (!typed) return fail("cannot type in the program's console");
    }
    FreeConsole();
    const std::string text = utf8(said);
    DWORD             n    = 0;
    WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
    return 0;
}

int reason(const wchar_t* code) {
    wchar_t     text[512] = L"";
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(std::wcstoul(code, nullptr, 10)), 0, text, 512, nullptr);
    std::wstring s(text, n);
    while (!s.empty() && (s.back() == L'\n' || s.back() == L'\r' || s.back() == L' ')) s.pop_back();
    say("reason", s);
    return 0;
}

}  // namespace

// The window of the program started last in this Wine: every Wine process of the tests shares
// one desktop, where a program of a test before may still be ending, or may have been left
// running by one that failed.
struct Newest {
    HWND      window  = nullptr;
    ULONGLONG started = 0;
};

BOOL CALLBACK find_newest_program(HWND w, LPARAM lp) {
    wchar_t name[64] = L"", text[64] = L"";
    GetClassNameW(w, name, 64);
    GetWindowTextW(w, text, 64);
    if (std::wstring(name) != L"intrf5tr BGI window" || std::wstring(text) != L"Windows BGI") {
        return TRUE;
    }
    DWORD id = 0;
    GetWindowThreadProcessId(w, &id);
    HANDLE   process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    FILETIME created{}, ended{}, kernel{}, user{};
    if (process == nullptr) return TRUE;
    const BOOL known = GetProcessTimes(process, &created, &ended, &kernel, &user);
    CloseHandle(process);
    const ULONGLONG started = ULONGLONG{created.dwHighDateTime} << 32 | created.dwLowDateTime;
    auto*           newest  = reinterpret_cast<Newest*>(lp);
    if (known && (newest->window == nullptr || started > newest->started)) *newest = {w, started};
    return TRUE;
}

HWND newest_program_window() {
    Newest newest;
    EnumWindows(find_newest_program, reinterpret_cast<LPARAM>(&newest));
    return newest.window;
}

int wmain(int argc, wchar_t** argv) {
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (!((command == L"close" || command == L"system-menu" || command == L"alert" ||
           command == L"hold-clipboard") &&
          argc == 2) &&
        !(command == L"alert" && argc == 3 && std::wstring(argv[2]) == L"leave") &&
        !(command == L"console" && (argc == 2 || argc == 3)) &&
        !(command == L"save-as" && (argc == 2 || argc == 3)) &&
        !((command == L"reason" || command == L"answer" || command == L"entry" ||
           command == L"clipboard") &&
          argc == 3) &&
        !(command == L"print" && (argc == 3 || argc == 4)) &&
        !(command == L"menu-key" && (argc == 3 || argc == 4)) &&
        !(command == L"put-text" && argc == 3) && !(command == L"keys" && argc >= 3) &&
        !(command == L"places" && argc == 2)) {
        std::fprintf(
            stderr,
            "usage: menu_driver close | save-as [NAME] | print HUNDREDTHS [ok | cancel | "
            "leave] | answer ok | cancel | entry NAME | clipboard PATH | hold-clipboard | "
            "console [LINE] | system-menu | menu-key KEY [NAME] | put-text TEXT | places | "
            "keys KEY... | "
            "alert [leave] | reason CODE\n");
        return 2;
    }
    if (command == L"reason") return reason(argv[2]);
    if (command == L"clipboard") return clipboard(argv[2]);
    if (command == L"hold-clipboard") return hold_clipboard();
    if (command == L"put-text") return put_text(argv[2]);
    HWND window = wait_for(newest_program_window);
    if (window == nullptr) return fail("no window titled Windows BGI");
    if (command == L"save-as") return save_as(window, argc == 3 ? argv[2] : nullptr);
    if (command == L"print") return print(window, argv[2], argc == 4 ? argv[3] : L"ok");
    if (command == L"answer") {
        HWND dialog = wait_for_print_dialog(window);
        return dialog != nullptr ? answer(dialog, argv[2]) : 1;
    }
    if (command == L"entry") return entry(window, argv[2]);
    if (command == L"console") return console(window, argc == 3 ? argv[2] : nullptr);
    if (command == L"system-menu") return system_menu(window);
    if (command == L"menu-key") return menu_key(window, argv[2][0], argc == 4 ? argv[3] : nullptr);
    if (command == L"places") return places(window);
    if (command == L"keys") return keys(window, argc - 2, argv + 2);
    if (command == L"alert") return alert(window, argc == 3);
    if (!PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0)) return fail("cannot send Close");
    return 0;
}
