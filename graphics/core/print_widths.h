// The widths a picture is printed at, the same on every platform: the shortcut table's print keys
// (core/keys.cpp), the Windows menu's entries and the page's print style (its thresholds made from
// these rows at build time, graphics/web/CMakeLists.txt) all follow this table.
#ifndef KIT_PRINT_WIDTHS_H
#define KIT_PRINT_WIDTHS_H

// One row a line, as the page's build reads them: {hundredths, 'key', 'other key' or 0, "words"}.
struct PrintWidth {
    int         hundredths;  // of an inch, the picture's width on paper
    char        key;         // Ctrl+key prints it on the default printer
    char        other_key;   // a second key for it, 0 for none
    const char* words;       // as a menu entry or a button names it
};

inline constexpr PrintWidth print_widths[] = {
    {200, '2', 0, "2 in"},
    {450, '4', 'p', "4.5 in"},
    {700, '7', 0, "7 in"},
};

// The width a print is made at when none is chosen (Ctrl+P, a browser's own print command).
inline constexpr int default_print_width = print_widths[1].hundredths;

#endif  // KIT_PRINT_WIDTHS_H
