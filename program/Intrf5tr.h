// The interference model (intensity functions) and the display that paints it.
#ifndef INTRF5TR_H
#define INTRF5TR_H

// Colour index (0 to 14) showing, on a logarithmic scale, the intensity that five coherent
// point sources produce at pixel (x, y). Pure; exact while every squared distance to a source
// plus 160000 fits in 32 bits (both differences within about +-32000).
int intensite(int x, int y);

// Paints intensite over x 1..299 (outer) and y 1..199 (inner), one putpixel each.
void interf();

// The whole graphics run: starts graphics, paints, waits for a line on standard input and
// prints "status = 0". When graphics cannot start it prints "Erreur initgraph <code> 0x<hex>"
// instead, paints nothing and reads nothing. Returns the process exit status: 0, or 1 when
// graphics could not start.
int intrf5tr();

#endif  // INTRF5TR_H
