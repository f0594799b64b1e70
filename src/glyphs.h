#ifndef GLYPHS_H
#define GLYPHS_H

#include <cstddef>

/* UTF-8 text of the code page 437 glyph of each byte. */
extern const char *const cp437[256];

/* Bytes of the well-formed UTF-8 character at p, of left bytes, or 0. */
size_t utf8len(const unsigned char *p, size_t left);

#endif
