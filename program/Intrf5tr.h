// The interference model (intensity functions) and the display that paints it.
#ifndef INTRF5TR_H
#define INTRF5TR_H

// Colour index (0 to 14) showing, on a logarithmic scale, the intensity that five coherent
// point sources produce at pixel (x, y). Pure; exact while every squared distance to a source
// plus 160000 fits in 32 bits (both differences within about +-32000).
int intensite(int x, int y);

// sin(x/20) * sin(y/20) * 16, truncated toward zero: -15 to 15, not a colour index. It can return
// negative values, which name no colour, so a caller that paints it must map them first.
int intensite0(int x, int y);

// Intensity (0 to 8, truncated) behind a disc aperture of radius 5 centred on (100, 80), sampled
// at the 69 whole pixels strictly inside it. Pure.
int intensite2(int x, int y);

// Intensity on a linear scale (0 to 8, truncated) from the first four sources of intensite,
// path lengths in single precision. Pure; same 32-bit range limit as intensite.
int intensite3(int x, int y);

// Paints intensite over x 1..299 (outer) and y 1..199 (inner), one putpixel each.
void interf();

// The whole graphics run: starts graphics, paints, waits for a line on standard input and
// prints "status = 0". When graphics cannot start it prints "Erreur initgraph <code> 0x<hex>"
// instead, paints nothing and reads nothing. Returns the process exit status: 0, or 1 when
// graphics could not start or its line could not be written to standard output (then said on
// standard error).
int intrf5tr();

#endif  // INTRF5TR_H
