// A stand-in clipboard manager for the clipboard tests, on the X display DISPLAY names: it owns
// CLIPBOARD_MANAGER, and when a program that owns CLIPBOARD asks it to keep its targets
// (SAVE_TARGETS), it fetches them as desktops' managers do, takes CLIPBOARD itself and serves
// what it kept, so that a paste after the program's end still gets it.
// Usage: clipboard_manager keep|keep-multiple|refuse|silent|die
//   keep           fetches TARGETS, then each target asked for, one request each
//   keep-multiple  fetches TARGETS, then the targets asked for in one MULTIPLE request
//   refuse         answers that it keeps nothing
//   silent         never answers
//   die            ends without an answer, as a manager that crashes does
// It says "ready" on standard output once it owns CLIPBOARD_MANAGER, then a line for each step.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

Display* display = nullptr;
Window   window  = 0;

Atom atom(const char* name) { return XInternAtom(display, name, False); }

std::string name_of(Atom a) {
    if (a == None) return "None";
    char*             n = XGetAtomName(display, a);
    const std::string s = n != nullptr ? n : "?";
    if (n != nullptr) XFree(n);
    return s;
}

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The next event of `type`, waiting up to 10 s; false when none came.
bool next_event(int type, XEvent& e) {
    for (int tries = 0; tries < 1000; ++tries) {
        if (XCheckTypedEvent(display, type, &e)) return true;
        pollfd readable{ConnectionNumber(display), POLLIN, 0};
        poll(&readable, 1, 10);
    }
    return false;
}

Time server_time() {
    XChangeProperty(display, window, atom("STAND_IN_TIME"), XA_ATOM, 32, PropModeAppend, nullptr,
                    0);
    XEvent e;
    XWindowEvent(display, window, PropertyChangeMask, &e);
    return e.xproperty.time;
}

struct Property {
    Atom          type   = None;
    int           format = 0;
    std::string   bytes;  // format 8 as is; format 32 as the longs Xlib gives
    unsigned long count = 0;
};

// A property of `w`, removed from it when it is the manager's own window's.
Property read_property(Window w, Atom property) {
    Property       p;
    unsigned long  left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, w, property, 0, 1 << 24, w == window, AnyPropertyType, &p.type,
                           &p.format, &p.count, &left, &data) == Success &&
        data != nullptr) {
        const size_t unit = p.format == 32 ? sizeof(long) : p.format == 16 ? sizeof(short) : 1;
        p.bytes.assign(reinterpret_cast<const char*>(data), p.count * unit);
    }
    if (data != nullptr) XFree(data);
    return p;
}

std::vector<Atom> atoms_in(const Property& p) {
    if (p.format != 32) return {};
    const auto* a = reinterpret_cast<const Atom*>(p.bytes.data());
    return {a, a + p.count};
}

// Asks the CLIPBOARD's owner for `target` into `property` of the window; the property, or one of
// type None when it refused or did not answer.
Property fetch(Atom target, Atom property) {
    XConvertSelection(display, atom("CLIPBOARD"), target, property, window, CurrentTime);
    XEvent e;
    if (!next_event(SelectionNotify, e) || e.xselection.property == None) return {};
    return read_property(window, property);
}

std::map<Atom, Property> kept;

// Fetches the targets of `wanted` (all the owner offers when empty); returns whether it kept any.
bool keep(std::vector<Atom> wanted, bool multiple) {
    const Property targets = fetch(atom("TARGETS"), atom("STAND_IN_TARGETS"));
    std::string    listed;
    for (Atom a : atoms_in(targets)) listed += " " + name_of(a);
    say("TARGETS:" + listed);
    if (wanted.empty()) wanted = atoms_in(targets);
    kept.clear();
    if (!multiple) {
        for (Atom target : wanted) kept[target] = fetch(target, atom("STAND_IN_DATA"));
    } else {
        std::vector<Atom> pairs;
        for (size_t i = 0; i < wanted.size(); ++i) {
            pairs.push_back(wanted[i]);
            pairs.push_back(atom(("STAND_IN_DATA_" + std::to_string(i)).c_str()));
        }
        XChangeProperty(display, window, atom("STAND_IN_MULTIPLE"), atom("ATOM_PAIR"), 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(pairs.data()),
                        static_cast<int>(pairs.size()));
        const Property answered = fetch(atom("MULTIPLE"), atom("STAND_IN_MULTIPLE"));
        const auto     got      = atoms_in(answered);
        for (size_t i = 0; i + 1 < got.size(); i += 2) {
            if (got[i + 1] != None) kept[got[i]] = read_property(window, got[i + 1]);
        }
    }
    bool any = false;
    for (const auto& [target, p] : kept) {
        if (p.type == None) continue;
        any = true;
        say("kept " + name_of(target) + ": " + std::to_string(p.bytes.size()) + " bytes of type " +
            name_of(p.type) + (multiple ? " through MULTIPLE" : ""));
    }
    return any;
}

void reply(const XSelectionRequestEvent& r, Atom property) {
    XEvent e{};
    e.xselection.type      = SelectionNotify;
    e.xselection.requestor = r.requestor;
    e.xselection.selection = r.selection;
    e.xselection.target    = r.target;
    e.xselection.property  = property;
    e.xselection.time      = r.time;
    XSendEvent(display, r.requestor, False, NoEventMask, &e);
    XFlush(display);
}

// What the manager serves once it owns CLIPBOARD.
void serve(const XSelectionRequestEvent& r) {
    const Atom property = r.property != None ? r.property : r.target;
    if (r.target == atom("TARGETS")) {
        std::vector<Atom> targets{atom("TARGETS")};
        for (const auto& [target, p] : kept) targets.push_back(target);
        XChangeProperty(display, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(targets.data()),
                        static_cast<int>(targets.size()));
        return reply(r, property);
    }
    const auto it = kept.find(r.target);
    if (it == kept.end() || it->second.type == None || it->second.format != 8) {
        return reply(r, None);
    }
    XChangeProperty(display, r.requestor, property, it->second.type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(it->second.bytes.data()),
                    static_cast<int>(it->second.bytes.size()));
    reply(r, property);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode != "keep" && mode != "keep-multiple" && mode != "refuse" && mode != "silent" &&
        mode != "die") {
        std::fprintf(stderr, "usage: clipboard_manager keep|keep-multiple|refuse|silent|die\n");
        return 2;
    }
    display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "clipboard_manager: cannot open the display\n");
        return 1;
    }
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    window = XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, CopyFromParent,
                           InputOnly, CopyFromParent, CWEventMask, &attributes);
    XSetSelectionOwner(display, atom("CLIPBOARD_MANAGER"), window, server_time());
    if (XGetSelectionOwner(display, atom("CLIPBOARD_MANAGER")) != window) {
        std::fprintf(stderr, "clipboard_manager: another manager runs\n");
        return 1;
    }
    say("ready");
    for (;;) {
        XEvent e;
        XNextEvent(display, &e);
        if (e.type != SelectionRequest) continue;
        const XSelectionRequestEvent r = e.xselectionrequest;
        if (r.selection == atom("CLIPBOARD")) {
            serve(r);
            continue;
        }
        if (r.selection != atom("CLIPBOARD_MANAGER") || r.target != atom("SAVE_TARGETS")) {
            reply(r, None);
            continue;
        }
        std::vector<Atom> wanted;
        if (r.property != None) wanted = atoms_in(read_property(r.requestor, r.property));
        std::string listed;
        for (Atom a : wanted) listed += " " + name_of(a);
        say("asked to keep" + (wanted.empty() ? std::string(" everything") : listed));
        if (mode == "silent") continue;
        if (mode == "die") return 1;
        if (mode == "refuse") {
            reply(r, None);
            continue;
        }
        if (!keep(wanted, mode == "keep-multiple")) {
            reply(r, None);
            continue;
        }
        // As desktops' managers do: the clipboard is theirs before the owner hears it was kept.
        XSetSelectionOwner(display, atom("CLIPBOARD"), window, server_time());
        reply(r, r.property);
    }
}
