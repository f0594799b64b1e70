/*
 * A board and a file of the handles to keep for it, with what a run and
 * a preview with that file must say: for the tests of the list on the
 * in-memory host and of the option on the utility.
 */
#ifndef KEEPBOARD_H
#define KEEPBOARD_H

#include <string>
#include <vector>

#include "board.h"
#include "expect.h"

/*
 * A board with a handle for each way a line can name one: in code page
 * 437 (GÜNTER, Ü the byte 0x9A), the UTF-8 bytes of other letters
 * stored as they are (JÜRGEN), a trailing space, a question mark beside
 * the byte a terminal that is not UTF-8 shows as one (¿, 0xA8), an
 * inactive user, one whose handle is GÜNTER's UTF-8 bytes, a user without
 * an entry, an entry whose text is not its user's handle, one a line
 * names in place of its user's handle, a second entry of a user, and a
 * handle the rule leaves as it is.
 */
inline const std::string keeplst = userlist({
	{ "SYSOP", 0 },
	{ "G\x9aNTER", 0 },		/* 1: GÜNTER */
	{ "J\xc3\x9cRGEN", 0 },		/* 2: J├£RGEN, the UTF-8 of JÜRGEN as bytes */
	{ "McDonald", 0 },		/* 3 */
	{ "DJ KOOL", 0 },		/* 4 */
	{ "ANN LEE ", 0 },		/* 5 */
	{ "WHO?", 0 },			/* 6 */
	{ "WHO\xa8", 0 },		/* 7: WHO¿ */
	{ "OLD TIMER", 1 },		/* 8 */
	{ "NO ENTRY", 0 },		/* 9 */
	{ "KEPT ONE", 0 },		/* 10 */
	{ "\x8fSA BERG", 0 },		/* 11: ÅSA BERG */
	{ "BJ\x99RK", 0 },		/* 12: BJÖRK */
	{ "mixed CASE", 0 },		/* 13 */
	{ "Already Fine", 0 },		/* 14 */
	{ "G\xc3\x9cNTER", 1 },		/* 15: G├£NTER, the UTF-8 of GÜNTER as bytes */
	{ "RENAMED", 0 },		/* 16 */
});
inline const std::string keepidx = nameindex({
	{ "G\x9aNTER", 1 },
	{ "MCDONALD", 3 },
	{ "J\xc3\x9cRGEN", 2 },
	{ "DJ KOOL", 4 },
	{ "ANN LEE ", 5 },
	{ "WHO?", 6 },
	{ "WHO\xa8", 7 },
	{ "OLD TIMER", 8 },
	{ "kept ONE", 10 },
	{ "\x8fSA BERG", 11 },
	{ "BJ\x99RK", 12 },
	{ "MIXED CASE", 13 },
	{ "Already Fine", 14 },
	{ "McDONALD AGAIN", 3 },
	{ "FORMER NAME", 16 },
});

/*
 * The file of handles for that board, with a UTF-8 byte-order mark, LF
 * and CR LF, a blank line, duplicates, a line of glyphs whose bytes are
 * only an inactive user's handle, a line that names an entry's text, and
 * lines that name no active user: one an inactive user's, one with a
 * space the handle lacks, one that is a handle but for its trailing
 * space, and one a user's second entry holds.
 */
inline const std::string keeptext = "\xef\xbb\xbf"
			     "G\xc3\x9cNTER\r\n"	/* 1: GÜNTER in UTF-8 */
			     "McDonald\n"		/* 2 */
			     "\r\n"			/* 3 */
			     "ANN LEE \r\n"		/* 4 */
			     "WHO?\n"			/* 5 */
			     "OLD TIMER\n"		/* 6 */
			     "McDonald\n"		/* 7 */
			     "NOBODY \n"		/* 8 */
			     "KEPT ONE\n"		/* 9 */
			     "ANN LEE\n"		/* 10 */
			     "NOBODY \n"		/* 11 */
			     "Already Fine\n"		/* 12 */
			     "FORMER NAME\n"		/* 13 */
			     "McDONALD AGAIN\r\n"	/* 14 */
			     "NO ENTRY";		/* 15, with no line end */

/* What those lines name, read by the rules of the file. */
inline const std::vector<keepname> keepnames = {
	{ 1, "G\x9aNTER", "G\xc3\x9cNTER" }, { 2, "McDonald" }, { 4, "ANN LEE " }, { 5, "WHO?" }, { 6, "OLD TIMER" },
	{ 7, "McDonald" }, { 8, "NOBODY " }, { 9, "KEPT ONE" }, { 10, "ANN LEE" }, { 11, "NOBODY " },
	{ 12, "Already Fine" }, { 13, "FORMER NAME" }, { 14, "McDONALD AGAIN" }, { 15, "NO ENTRY" },
};

inline const std::string keepwarned =
    "Warning: --keep line 6 names no active user's handle: OLD TIMER\r\n"
    "Warning: --keep line 8 names no active user's handle (it ends in a space): NOBODY \r\n"
    "Warning: --keep line 10 names no active user's handle: ANN LEE\r\n"
    "Warning: --keep line 11 names no active user's handle (it ends in a space): NOBODY \r\n"
    "Warning: --keep line 14 names no active user's handle: McDONALD AGAIN\r\n";

inline const std::string lossadvice = "-u leaves a handle that holds a lower-case letter as it is; --keep FILE leaves\r\n"
				      "any handle listed in FILE as it is.\r\n";

/* The preview's lines of the users up to 12, whom -u leaves as the list does (keepbody). */
inline const std::string keepfirst =
    "User 1: G\x9aNTER kept (--keep line 1)\r\n"
    "User 2: J\xc3\x9cRGEN -> J\xc3\x9crgen\r\n"
    "User 3: McDonald kept (--keep line 2)\r\n"
    "User 4: DJ KOOL -> Dj Kool\r\n"
    "User 5: ANN LEE  kept (--keep line 4)\r\n"
    "User 6: WHO? kept (--keep line 5)\r\n"
    "User 7: WHO\xa8 -> Who\xa8\r\n"
    "User 9: NO ENTRY kept (--keep line 15)\r\n"
    "User 10: KEPT ONE kept (--keep line 9)\r\n"
    "User 11: \x8fSA BERG -> \x8fsa Berg\r\n"
    "User 12: BJ\x99RK -> Bj\x99rk\r\n";

/*
 * What a preview with that file says between the warnings and their
 * repetition: each user whose handle would change, each the file keeps
 * with the line that keeps it (its handle's, else its entry's), whose
 * case a run would lose, and the summary.
 */
inline const std::string keepbody = keepfirst +
    "User 13: mixed CASE -> Mixed Case\r\n"
    "Entry 11 for user 13: MIXED CASE -> Mixed Case\r\n"
    "User 14: Already Fine kept (--keep line 12)\r\n"
    "User 16: RENAMED kept (--keep line 13)\r\n"
    "1 handle in mixed case would lose its capitals:\r\n"
    "  User 13: mixed CASE -> Mixed Case\r\n"
    "1 handle would keep capitals from 0x80 up beside letters made lower case:\r\n"
    "  User 12: BJ\x99RK -> Bj\x99rk\r\n" +
    lossadvice +
    "14 active users: 6 handles would change in USER.LST, 6 entries in USER.IDX; 0 users have no "
    "index entry.\r\n"
    "7 handles that would change are kept as they are.\r\n";

#endif
