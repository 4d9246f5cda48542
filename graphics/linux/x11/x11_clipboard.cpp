// The picture on X11's CLIPBOARD selection (ICCCM), and its handover to a clipboard manager at
// the end (freedesktop's CLIPBOARD_MANAGER convention). An unmapped window of its own on the
// window's connection owns the selection.
#include "x11_clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <iterator>
#include <string>
#include <vector>

#include "backend.h"
#include "picture_file.h"

// Last, for the client's range of resource ids (resource_mask); its min and max macros go.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace {

// How long the end waits for a clipboard manager to take the picture.
constexpr int hand_over_ms = 3000;

struct Atoms {
    Atom clipboard, targets, timestamp, multiple, atom_pair, png, manager, save_targets;
    Atom own;  // the kit's property on its window: a timestamp's change, the targets to keep
};

// Interned together at the first copy, in one round trip, in the order of Atoms.
Atoms intern_atoms(Display* display) {
    const char* names[]               = {"CLIPBOARD",         "TARGETS",      "TIMESTAMP",
                                         "MULTIPLE",          "ATOM_PAIR",    "image/png",
                                         "CLIPBOARD_MANAGER", "SAVE_TARGETS", "_INTRF5TR_SELECTION"};
    Atom        got[std::size(names)] = {};
    XInternAtoms(display, const_cast<char**>(names), std::size(names), False, got);
    return {got[0], got[1], got[2], got[3], got[4], got[5], got[6], got[7], got[8]};
}

struct Clipboard {
    Display*            display = nullptr;
    Window              owner   = 0;  // unmapped, of the kit's own: made at the first copy
    Atoms               atoms{};
    Time                since = 0;  // when the kit took the selection
    std::string         png;      // what it offers; empty while another program owns the clipboard
    std::vector<Window> fetched;  // the windows the picture went to since it was offered
};
Clipboard clip;

// A requestor may go away while it is answered: its error is no reason to end the program, which
// Xlib's default handler would do.
int ignore_error(Display*, XErrorEvent*) { return 0; }

class CatchErrors {
  public:
    explicit CatchErrors(Display* display)
        : display_(display), previous_(XSetErrorHandler(ignore_error)) {}
    ~CatchErrors() {
        // The errors of the requests made meanwhile arrive by then.
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    CatchErrors(const CatchErrors&)            = delete;
    CatchErrors& operator=(const CatchErrors&) = delete;

  private:
    Display* display_;
    int (*previous_)(Display*, XErrorEvent*);
};

// The server's time now, as ICCCM asks owners to use: a property change's event carries it.
Time server_time() {
    XChangeProperty(clip.display, clip.owner, clip.atoms.own, XA_ATOM, 32, PropModeAppend, nullptr,
                    0);
    XEvent e;
    XWindowEvent(clip.display, clip.owner, PropertyChangeMask, &e);
    return e.xproperty.time;
}

// Writes `target` as `property` of `requestor`; false for a target the kit does not offer.
bool convert(Window requestor, Atom target, Atom property) {
    Display*     d = clip.display;
    const Atoms& a = clip.atoms;
    if (target == a.targets) {
        const Atom offered[] = {a.targets, a.timestamp, a.multiple, a.png};
        XChangeProperty(d, requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered),
                        static_cast<int>(std::size(offered)));
    } else if (target == a.timestamp) {
        // Format 32 travels as C longs.
        const long since = static_cast<long>(clip.since);
        XChangeProperty(d, requestor, property, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&since), 1);
    } else if (target == a.png) {
        clip.fetched.push_back(requestor);
        XChangeProperty(d, requestor, property, a.png, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(clip.png.data()),
                        static_cast<int>(clip.png.size()));
    } else {
        return false;
    }
    return true;
}

// MULTIPLE: `property` of `requestor` holds pairs of a target and the property to write it in;
// each target the kit does not offer gets None in place of its property.
bool convert_each(Window requestor, Atom property) {
    Atom           type   = 0;
    int            format = 0;
    unsigned long  count = 0, left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(clip.display, requestor, property, 0, 1 << 16, False, AnyPropertyType,
                           &type, &format, &count, &left, &data) != Success ||
        data == nullptr || format != 32) {
        if (data != nullptr) XFree(data);
        return false;
    }
    const auto*       atoms = reinterpret_cast<const Atom*>(data);
    std::vector<Atom> pairs(atoms, atoms + count - count % 2);
    XFree(data);
    for (std::size_t i = 0; i < pairs.size(); i += 2) {
        if (pairs[i + 1] == None || pairs[i] == clip.atoms.multiple ||
            !convert(requestor, pairs[i], pairs[i + 1])) {
            pairs[i + 1] = None;
        }
    }
    XChangeProperty(clip.display, requestor, property, clip.atoms.atom_pair, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(pairs.data()),
                    static_cast<int>(pairs.size()));
    return true;
}

void answer(const XSelectionRequestEvent& r) {
    XEvent reply{};
    reply.xselection.type      = SelectionNotify;
    reply.xselection.display   = clip.display;
    reply.xselection.requestor = r.requestor;
    reply.xselection.selection = r.selection;
    reply.xselection.target    = r.target;
    reply.xselection.time      = r.time;
    reply.xselection.property  = None;
    // A request from before the kit took the clipboard asks for what another program held then.
    const bool ours = r.selection == clip.atoms.clipboard && !clip.png.empty() &&
                      (r.time == CurrentTime || r.time >= clip.since);
    // Requestors of before ICCCM 2 name no property: the target's own name stands in.
    const Atom        property = r.property != None ? r.property : r.target;
    const CatchErrors catching(clip.display);
    if (ours && r.target == clip.atoms.multiple) {
        if (r.property != None && convert_each(r.requestor, r.property)) {
            reply.xselection.property = r.property;
        }
    } else if (ours && convert(r.requestor, r.target, property)) {
        reply.xselection.property = property;
    }
    XSendEvent(clip.display, r.requestor, False, NoEventMask, &reply);
}

// The events of the kit's window on the clipboard, and the manager's window going.
Bool for_the_owner_or(Display*, XEvent* e, XPointer manager) {
    return e->xany.window == clip.owner ||
           (e->type == DestroyNotify &&
            e->xdestroywindow.window == *reinterpret_cast<const Window*>(manager));
}

}  // namespace

bool x11_clipboard_offer(Display* display, const std::uint8_t* picture, char* why,
                         std::size_t size) {
    std::string png;
    try {
        png = png_file(picture, KIT_WIDTH, KIT_HEIGHT, core_palette, 16);
    } catch (const std::exception& e) {
        return core_reason(why, size, "cannot make the PNG: %s", e.what());
    }
    // Data larger than one request would go in pieces (INCR). The kit's PNG never comes near:
    // of 16 values a pixel, deflate's codes take at most about 5 bits each, some 190 KB for the
    // whole picture, where every server takes 256 KiB in one request even without BIG-REQUESTS.
    long most = XExtendedMaxRequestSize(display);
    if (most == 0) most = XMaxRequestSize(display);
    if (static_cast<long>(png.size()) > most * 4 - 64) {
        return core_reason(why, size,
                           "the picture's PNG of %zu bytes is larger than the X server takes in "
                           "one request",
                           png.size());
    }
    if (clip.owner == 0) {
        clip.display = display;
        XSetWindowAttributes attributes{};
        attributes.event_mask = PropertyChangeMask;
        clip.owner =
            XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, CopyFromParent,
                          InputOnly, CopyFromParent, CWEventMask, &attributes);
        clip.atoms = intern_atoms(display);
    }
    const Time now = server_time();
    XSetSelectionOwner(display, clip.atoms.clipboard, clip.owner, now);
    if (XGetSelectionOwner(display, clip.atoms.clipboard) != clip.owner) {
        clip.png.clear();
        return core_reason(why, size, "the X server left the clipboard with another program");
    }
    clip.since = now;
    clip.png   = std::move(png);
    clip.fetched.clear();
    return true;
}

void x11_clipboard_event(const XEvent& event) {
    // Each of these events names the owner's window where others name theirs.
    if (clip.owner == 0 || event.xany.window != clip.owner) return;
    if (event.type == SelectionRequest) {
        answer(event.xselectionrequest);
    } else if (event.type == SelectionClear &&
               event.xselectionclear.selection == clip.atoms.clipboard) {
        // Another program copied since: what it offers is the clipboard now.
        std::string().swap(clip.png);
    }
}

// Whether windows `a` and `b` are of one client: the server gives each its own range of ids.
bool same_client(Window a, Window b) {
    const XID mask = clip.display->resource_mask;
    return (a & ~mask) == (b & ~mask);
}

// How long a manager that has the picture may stay silent, neither asking for anything nor
// answering, before it is taken for one that keeps what it copies (xfce4-clipman run alone): such
// a manager never answers SAVE_TARGETS, and takes the clipboard itself once its owner lets it go.
constexpr auto silent_keeper = std::chrono::milliseconds(100);

void x11_clipboard_hand_over(bool server_answers) {
    if (clip.png.empty()) return;
    const char* not_kept = "the clipboard manager did not keep the picture";
    if (!server_answers) {
        core_say(not_kept, "the X server did not answer");
        return;
    }
    Display*          d = clip.display;
    const Atoms&      a = clip.atoms;
    const CatchErrors catching(d);
    Window            manager = XGetSelectionOwner(d, a.manager);
    if (manager == None) return;
    // Its window's end is the manager's end: heard of at once, not at the wait's end.
    XSelectInput(d, manager, StructureNotifyMask);
    const auto has_it = [&] {
        return std::any_of(clip.fetched.begin(), clip.fetched.end(),
                           [&](Window w) { return same_client(w, manager); });
    };
    // The targets to keep: the picture; TARGETS and the rest are the manager's own to answer.
    const Atom keep[] = {a.png};
    XChangeProperty(d, clip.owner, a.own, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(keep), 1);
    XConvertSelection(d, a.manager, a.save_targets, a.own, clip.owner, clip.since);
    XFlush(d);
    // The window's events are no longer served: only the clipboard's are taken from the queue.
    auto       last_heard = std::chrono::steady_clock::now();
    const auto end        = last_heard + std::chrono::milliseconds(hand_over_ms);
    bool       let_go     = false;
    for (;;) {
        XEvent e;
        while (XCheckIfEvent(d, &e, for_the_owner_or, reinterpret_cast<XPointer>(&manager))) {
            if (e.type == DestroyNotify) {
                core_say(not_kept, "it ended before it answered");
                return;
            }
            if (e.type == SelectionNotify && e.xselection.selection == a.manager) {
                if (e.xselection.property == None) core_say(not_kept, "it refused");
                return;
            }
            if (e.type == SelectionRequest && same_client(e.xselectionrequest.requestor, manager)) {
                last_heard = std::chrono::steady_clock::now();
            }
            x11_clipboard_event(e);
            // Another program's copy replaced the picture: nothing the user wants is lost.
            if (clip.png.empty()) return;
        }
        auto       now    = std::chrono::steady_clock::now();
        const bool keeper = !let_go && has_it();
        if (keeper && now >= last_heard + silent_keeper) {
            XSetSelectionOwner(d, a.clipboard, None, clip.since);
            let_go = true;
        }
        // The manager owns the clipboard with the picture: kept.
        if (let_go) {
            const Window owner = XGetSelectionOwner(d, a.clipboard);
            if (owner != None && same_client(owner, manager)) return;
            now = std::chrono::steady_clock::now();
        }
        auto left = std::chrono::ceil<std::chrono::milliseconds>(end - now).count();
        if (left <= 0) break;
        // Nothing tells the kit who owns the clipboard once it let it go: it looks again.
        if (keeper || let_go) left = std::min<long>(left, let_go ? 5 : 20);
        pollfd readable{ConnectionNumber(d), POLLIN, 0};
        poll(&readable, 1, static_cast<int>(left));
        XEventsQueued(d, QueuedAfterReading);
    }
    core_say(not_kept, ("it did not " + std::string(let_go ? "take the clipboard" : "answer") +
                        " within " + std::to_string(hand_over_ms / 1000) + " s")
                           .c_str());
}
