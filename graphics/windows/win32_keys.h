// The window's key messages as the core's shortcut table takes them, apart from the window, so
// that tests can give it what Windows and Wine each send (Wine's AltGr, another layout's keys).
#ifndef WIN32_KEYS_H
#define WIN32_KEYS_H

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// Takes key message `message` (WM_KEYDOWN, WM_SYSKEYDOWN, WM_KEYUP, WM_SYSKEYUP or WM_KILLFOCUS)
// of virtual key `vk` and `lp`, on the window's thread: a key pressed goes to core_shortcut with
// the modifiers `held` says are down (GetKeyState's sign), Wine's AltGr among them. Whether the
// key went there; the window's own procedure handles the rest (Alt's menu keys).
bool take_key_message(UINT message, WPARAM vk, LPARAM lp, bool (*held)(int vk));

#endif  // WIN32_KEYS_H
