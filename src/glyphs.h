#ifndef GLYPHS_H
#define GLYPHS_H

/* UTF-8 text of the code page 437 glyph of each byte. */
extern const char *const cp437[256];

#endif
