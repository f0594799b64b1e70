/* Text on Windows: code page 437, UTF-8 and the system's UTF-16. */
#ifndef WIN_TEXT_H
#define WIN_TEXT_H

#include <cstddef>
#include <string>

/* Code page 437 text as UTF-16: each byte its glyph. */
std::wstring fromdos(const char *text, size_t n);

/* UTF-16 as code page 437 text: each character that has a glyph there as its byte, else '?'. */
std::string todos(const std::wstring &w);

std::string toutf8(const std::wstring &w);
std::wstring fromutf8(const char *text, size_t n);

/* The system's words for error e, in UTF-8, without line end or closing full stop. */
std::string syswords(unsigned long e);

#endif
