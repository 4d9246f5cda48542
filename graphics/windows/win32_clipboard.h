// The picture on Windows' clipboard, for backend_copy. Windows builds only.
#ifndef WIN32_CLIPBOARD_H
#define WIN32_CLIPBOARD_H

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstddef>
#include <cstdint>

// Puts `picture` (KIT_WIDTH x KIT_HEIGHT colour indices in core_palette, top row first) on the
// clipboard, owned by window `owner`, as a device-independent bitmap (CF_DIB, which every Windows
// program pastes) and as the registered "PNG" format (which Office and browsers prefer). On false
// writes why into `why` and leaves the clipboard as it was, unless emptying it was done.
bool put_on_clipboard(HWND owner, const std::uint8_t* picture, char* why, std::size_t size);

#endif  // WIN32_CLIPBOARD_H
