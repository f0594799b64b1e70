/*
 * The glyph of each byte in code page 437, the character set of the DOS
 * console the board ran on, in UTF-8: control bytes have glyphs of their
 * own there (0x01 is a smiling face, 0x1B a left arrow), and the upper
 * half holds accented letters and box drawing.  NUL shows as a space.
 * utf8len tells a well-formed UTF-8 character, for the glyphs a line of
 * text may hold.
 */
#include "glyphs.h"

const char *const cp437[256] = {
	/* 00 ·☺☻♥♦♣♠• */ " ", "\xe2\x98\xba", "\xe2\x98\xbb", "\xe2\x99\xa5", "\xe2\x99\xa6", "\xe2\x99\xa3", "\xe2\x99\xa0", "\xe2\x80\xa2",
	/* 08 ◘○◙♂♀♪♫☼ */ "\xe2\x97\x98", "\xe2\x97\x8b", "\xe2\x97\x99", "\xe2\x99\x82", "\xe2\x99\x80", "\xe2\x99\xaa", "\xe2\x99\xab", "\xe2\x98\xbc",
	/* 10 ►◄↕‼¶§▬↨ */ "\xe2\x96\xba", "\xe2\x97\x84", "\xe2\x86\x95", "\xe2\x80\xbc", "\xc2\xb6", "\xc2\xa7", "\xe2\x96\xac", "\xe2\x86\xa8",
	/* 18 ↑↓→←∟↔▲▼ */ "\xe2\x86\x91", "\xe2\x86\x93", "\xe2\x86\x92", "\xe2\x86\x90", "\xe2\x88\x9f", "\xe2\x86\x94", "\xe2\x96\xb2", "\xe2\x96\xbc",
	/* 20 ·!"#$%&' */ " ", "!", "\"", "#", "$", "%", "&", "'",
	/* 28 ()*+,-./ */ "(", ")", "*", "+", ",", "-", ".", "/",
	/* 30 01234567 */ "0", "1", "2", "3", "4", "5", "6", "7",
	/* 38 89:;<=>? */ "8", "9", ":", ";", "<", "=", ">", "?",
	/* 40 @ABCDEFG */ "@", "A", "B", "C", "D", "E", "F", "G",
	/* 48 HIJKLMNO */ "H", "I", "J", "K", "L", "M", "N", "O",
	/* 50 PQRSTUVW */ "P", "Q", "R", "S", "T", "U", "V", "W",
	/* 58 XYZ[\]^_ */ "X", "Y", "Z", "[", "\\", "]", "^", "_",
	/* 60 `abcdefg */ "`", "a", "b", "c", "d", "e", "f", "g",
	/* 68 hijklmno */ "h", "i", "j", "k", "l", "m", "n", "o",
	/* 70 pqrstuvw */ "p", "q", "r", "s", "t", "u", "v", "w",
	/* 78 xyz{|}~⌂ */ "x", "y", "z", "{", "|", "}", "~", "\xe2\x8c\x82",
	/* 80 Çüéâäàåç */ "\xc3\x87", "\xc3\xbc", "\xc3\xa9", "\xc3\xa2", "\xc3\xa4", "\xc3\xa0", "\xc3\xa5", "\xc3\xa7",
	/* 88 êëèïîìÄÅ */ "\xc3\xaa", "\xc3\xab", "\xc3\xa8", "\xc3\xaf", "\xc3\xae", "\xc3\xac", "\xc3\x84", "\xc3\x85",
	/* 90 ÉæÆôöòûù */ "\xc3\x89", "\xc3\xa6", "\xc3\x86", "\xc3\xb4", "\xc3\xb6", "\xc3\xb2", "\xc3\xbb", "\xc3\xb9",
	/* 98 ÿÖÜ¢£¥₧ƒ */ "\xc3\xbf", "\xc3\x96", "\xc3\x9c", "\xc2\xa2", "\xc2\xa3", "\xc2\xa5", "\xe2\x82\xa7", "\xc6\x92",
	/* a0 áíóúñÑªº */ "\xc3\xa1", "\xc3\xad", "\xc3\xb3", "\xc3\xba", "\xc3\xb1", "\xc3\x91", "\xc2\xaa", "\xc2\xba",
	/* a8 ¿⌐¬½¼¡«» */ "\xc2\xbf", "\xe2\x8c\x90", "\xc2\xac", "\xc2\xbd", "\xc2\xbc", "\xc2\xa1", "\xc2\xab", "\xc2\xbb",
	/* b0 ░▒▓│┤╡╢╖ */ "\xe2\x96\x91", "\xe2\x96\x92", "\xe2\x96\x93", "\xe2\x94\x82", "\xe2\x94\xa4", "\xe2\x95\xa1", "\xe2\x95\xa2", "\xe2\x95\x96",
	/* b8 ╕╣║╗╝╜╛┐ */ "\xe2\x95\x95", "\xe2\x95\xa3", "\xe2\x95\x91", "\xe2\x95\x97", "\xe2\x95\x9d", "\xe2\x95\x9c", "\xe2\x95\x9b", "\xe2\x94\x90",
	/* c0 └┴┬├─┼╞╟ */ "\xe2\x94\x94", "\xe2\x94\xb4", "\xe2\x94\xac", "\xe2\x94\x9c", "\xe2\x94\x80", "\xe2\x94\xbc", "\xe2\x95\x9e", "\xe2\x95\x9f",
	/* c8 ╚╔╩╦╠═╬╧ */ "\xe2\x95\x9a", "\xe2\x95\x94", "\xe2\x95\xa9", "\xe2\x95\xa6", "\xe2\x95\xa0", "\xe2\x95\x90", "\xe2\x95\xac", "\xe2\x95\xa7",
	/* d0 ╨╤╥╙╘╒╓╫ */ "\xe2\x95\xa8", "\xe2\x95\xa4", "\xe2\x95\xa5", "\xe2\x95\x99", "\xe2\x95\x98", "\xe2\x95\x92", "\xe2\x95\x93", "\xe2\x95\xab",
	/* d8 ╪┘┌█▄▌▐▀ */ "\xe2\x95\xaa", "\xe2\x94\x98", "\xe2\x94\x8c", "\xe2\x96\x88", "\xe2\x96\x84", "\xe2\x96\x8c", "\xe2\x96\x90", "\xe2\x96\x80",
	/* e0 αßΓπΣσµτ */ "\xce\xb1", "\xc3\x9f", "\xce\x93", "\xcf\x80", "\xce\xa3", "\xcf\x83", "\xc2\xb5", "\xcf\x84",
	/* e8 ΦΘΩδ∞φε∩ */ "\xce\xa6", "\xce\x98", "\xce\xa9", "\xce\xb4", "\xe2\x88\x9e", "\xcf\x86", "\xce\xb5", "\xe2\x88\xa9",
	/* f0 ≡±≥≤⌠⌡÷≈ */ "\xe2\x89\xa1", "\xc2\xb1", "\xe2\x89\xa5", "\xe2\x89\xa4", "\xe2\x8c\xa0", "\xe2\x8c\xa1", "\xc3\xb7", "\xe2\x89\x88",
	/* f8 °∙·√ⁿ²■· */ "\xc2\xb0", "\xe2\x88\x99", "\xc2\xb7", "\xe2\x88\x9a", "\xe2\x81\xbf", "\xc2\xb2", "\xe2\x96\xa0", "\xc2\xa0",
};

/* Bytes of the well-formed UTF-8 character at p, or 0. */
size_t
utf8len(const unsigned char *p, size_t left)
{
	size_t n, i;

	if (p[0] < 0x80)
		return 1;
	if (p[0] >= 0xc2 && p[0] <= 0xdf)
		n = 2;
	else if (p[0] >= 0xe0 && p[0] <= 0xef)
		n = 3;
	else if (p[0] >= 0xf0 && p[0] <= 0xf4)
		n = 4;
	else
		return 0;
	if (n > left)
		return 0;
	for (i = 1; i < n; i++)
		if ((p[i] & 0xc0) != 0x80)
			return 0;
	if ((p[0] == 0xe0 && p[1] < 0xa0) || (p[0] == 0xed && p[1] >= 0xa0) ||
	    (p[0] == 0xf0 && p[1] < 0x90) || (p[0] == 0xf4 && p[1] >= 0x90))
		return 0;
	return n;
}
