/*
 * Text on Windows: the board's code page 437 to and from the system's
 * UTF-16, UTF-8 to and from UTF-16, and the system's words for an error.
 */
#include "text.h"

#include <cstdio>
#include <cstring>

#include <windows.h>

#include "glyphs.h"

enum { wordsmax = 512 };	/* UTF-16 units of the system's words for an error */

/*
 * The UTF-16 glyph of each byte in code page 437.  Every glyph lies in
 * the Basic Multilingual Plane: one UTF-16 unit, converted without its
 * NUL (a count of -1 would ask for room for the NUL too).
 */
static const wchar_t *
glyphs(void)
{
	static wchar_t glyph[256];
	int c;

	if (glyph['A'] == 0)
		for (c = 0; c < 256; c++)
			if (MultiByteToWideChar(CP_UTF8, 0, cp437[c], (int)strlen(cp437[c]), &glyph[c], 1) != 1)
				glyph[c] = L'?';
	return glyph;
}

std::wstring
fromdos(const char *text, size_t n)
{
	const wchar_t *glyph = glyphs();
	std::wstring w;
	size_t i;

	for (i = 0; i < n; i++)
		w += glyph[(unsigned char)text[i]];
	return w;
}

std::string
todos(const std::wstring &w)
{
	const wchar_t *glyph = glyphs();
	std::string s;
	int c;

	for (wchar_t ch : w) {
		if (ch >= 0x20 && ch < 0x7f) {
			s += (char)ch;
			continue;
		}
		for (c = 1; c < 256 && glyph[c] != ch; c++)
			;
		s += c < 256 ? (char)c : '?';
	}
	return s;
}

std::string
toutf8(const std::wstring &w)
{
	std::string s;
	int n;

	n = WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), nullptr, 0, nullptr, nullptr);
	if (n <= 0)
		return s;
	s.resize((size_t)n);
	WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), &s[0], n, nullptr, nullptr);
	return s;
}

std::wstring
fromutf8(const char *text, size_t n)
{
	std::wstring w;
	int k;

	k = MultiByteToWideChar(CP_UTF8, 0, text, (int)n, nullptr, 0);
	if (k <= 0)
		return w;
	w.resize((size_t)k);
	MultiByteToWideChar(CP_UTF8, 0, text, (int)n, &w[0], k);
	return w;
}

std::string
syswords(unsigned long e)
{
	wchar_t buf[wordsmax];
	char num[32];
	DWORD n;

	n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
	    FORMAT_MESSAGE_MAX_WIDTH_MASK, nullptr, e, 0, buf, wordsmax, nullptr);
	while (n > 0 && (buf[n - 1] == L' ' || buf[n - 1] == L'\r' || buf[n - 1] == L'\n' ||
	    buf[n - 1] == L'.'))
		n--;
	if (n == 0) {
		snprintf(num, sizeof num, "error %lu", e);
		return num;
	}
	return toutf8(std::wstring(buf, n));
}

