/*
 * A fuzz target's input, taken a byte or a run of bytes at a time; past
 * its end, zeros.  And what the bytes of the run target's input choose,
 * for the target and for the program that writes its seeds:
 *
 *	byte 0		the options and the key (fzdryrun ..., the key at fzkeyshift);
 *			fzkeep: a list of handles to keep follows the board writes
 *	byte 1		the files (fzsetupcut ...)
 *	byte 2		a fault (fznone ...)
 *	byte 3		what the file system lacks (fznounnamed ...)
 *	bytes 4, 5	the fault's number, low byte first: the operation that
 *			fails, counting from 1, or which file and how
 *	bytes 6, 7	the operation before which the power fails; 0: none
 *	byte 8		which writes not yet flushed the disk keeps then
 *	byte 9		the second run: fzagainupper; and at fzfillshift, how many
 *			times fzfiller entries of no user come first in USER.IDX,
 *			so that its entries reach past the run's first block
 *	byte 10		board writes (up to fzmaxwrites), then each: the operation
 *			before which it is made (2 bytes), its kind (bwrename ...),
 *			two numbers, and for bwrename and bwrewrite a name: its
 *			length, then its bytes
 *	with fzkeep	the list (--keep): a byte, its lines (up to fzmaxkeep) and
 *			how the file is written (fzkeepcrlf ...), then each line:
 *			a byte, its kind (kphandle ...), and for one made of a
 *			record's handle a byte that chooses the record (from 1),
 *			for kpentry one that chooses the entry, for kpbytes its
 *			length (up to 31), then its bytes, each NUL written as 0x01
 *	next byte	datadir length, 0 to 162, then that many datadir bytes
 *			(a NUL follows when there is room)
 *	next byte	with fzsetupcut: SETUP.DAT's length past the datadir's offset
 *	next byte	USER.IDX entries, then 33 bytes for each
 *	next byte	bytes of a partial last USER.IDX entry, then those bytes
 *	the rest	USER.LST, 33 bytes a record: 31 of name field, the inact
 *			byte and a seed for the rest of the record; a shorter
 *			last piece makes a partial record of 50 bytes for each
 *			of its bytes
 *
 * With fzrestore in byte 0, the run is a restore, and the board the
 * bytes lay out is the copy, made before a conversion (the conversion's
 * oracle, with -u where fzupper is set) made the user files of it; then
 * the board's edits change them, and the restore runs on them.  Byte 0's
 * other bits: fzbackup, the copy is in a folder (--restore-from), not
 * the .bak files; fzkeep, an --only list follows, its lines made as
 * --keep's, of the copy's handles; -n, -y and the key as ever.  Byte 1's
 * fznocopylst and fznocopyidx: that copy is missing.  Of the faults,
 * fzmisnames makes the copy of the file the fault's number chooses a user
 * file under another name (the other one where its bit 1 is set), and
 * fzcanmake the two copies one file.  After the --only list (or after the
 * board writes, with none):
 *
 *	a byte		the edits (up to fzmaxedits), then each: its kind
 *			(edrename ...), two numbers, and for those that take a
 *			name, its length (up to 31) and its bytes
 */
#ifndef FUZZINPUT_H
#define FUZZINPUT_H

#include <cstddef>
#include <cstdint>
#include <string>

struct input {
	const uint8_t *p;
	size_t n;

	unsigned byte()
	{
		if (n == 0)
			return 0;
		n--;
		return *p++;
	}
	unsigned word()
	{
		unsigned lo = byte();

		return lo | byte() << 8;
	}
	std::string take(size_t k)
	{
		if (k > n)
			k = n;
		std::string s((const char *)p, k);
		p += k;
		n -= k;
		return s;
	}
};

enum {
	/* byte 0 */
	fzdryrun = 0x01, fzbackup = 0x02, fzupper = 0x04, fzyes = 0x08,
	fzkeyshift = 4,
	fzkeep = 0x40,
	fzrestore = 0x80,
	/*
	 * The list's first byte: its lines, and the file's lines ending in
	 * CR LF, a UTF-8 byte-order mark first, a blank line before each, no
	 * end to the last.
	 */
	fzmaxkeep = 8, fzkeepmask = 0x0f,
	fzkeepcrlf = 0x10, fzkeepbom = 0x20, fzkeepblank = 0x40, fzkeepopen = 0x80,
	/* byte 1 */
	fzsetupcut = 0x01, fznoidx = 0x02, fznolst = 0x04, fznosetup = 0x08,
	fzidxreadonly = 0x10, fzlstreadonly = 0x20,
	fzlstbak = 0x40, fzidxbak = 0x80,	/* a .bak is there already: a copy of its file */
	fznocopylst = 0x40, fznocopyidx = 0x80,	/* a restore's: that copy is missing */
	/* byte 3 */
	fznounnamed = 0x01, fznolink = 0x02, fznorename = 0x04, fznomode = 0x08,
	/* byte 9 */
	fzagainupper = 0x01,
	fzfillshift = 1, fzfillmask = 3, fzfiller = 1600,
	fzmaxwrites = 8,
};

/* The key, (byte 0 >> fzkeyshift) & 3. */
enum { fzkeyy, fzkeyY, fzkeyn, fzkeyend };

/*
 * The faults.  The number's low bit chooses the file where one is
 * chosen: 0 USER.IDX, 1 USER.LST; for fzheld the bits above it what
 * holds it (hwriter, hlocked, hrival, hleased, or a claim that fails),
 * for fzblind what a preview can't see, for fzcanmake 0 or -1.
 */
enum {
	fznone,
	fzeio, fzenospc, fzshort,	/* the operation numbered fails so */
	fzsilent,			/* a write of a copy stores other bytes, and says not */
	fzsetupread, fzsetupclose,	/* that operation on SETUP.DAT fails */
	fzheld,				/* another program holds a user file */
	fzonefile,			/* the user files are one file */
	fzsetupuser,			/* SETUP.DAT is a user file */
	fzunsure,			/* which files are one can't be told */
	fzreplaced,			/* a user file was replaced during the run */
	fznamedfails,			/* whether it was can't be told */
	fzconsolefull,			/* the console's output is lost */
	fzmisnames,			/* a backup's name is given to its user file */
	fzcanmake,			/* no file can be made beside the user files */
	fzblind,			/* what a preview can't see */
	fzfaults
};

/*
 * A line of the list: a record's handle as its bytes, as the UTF-8 of its
 * glyphs in code page 437 (as a preview shows it on a UTF-8 terminal),
 * with a space after it (which names another handle), or in title case
 * (what a run makes of it); bytes of the input; or the text of an entry
 * of USER.IDX as its bytes.
 */
enum { kphandle, kpglyphs, kpspace, kptitled, kpbytes, kpentry, kpkinds };

/*
 * What the board writes: a record renamed (number a, to the name), made
 * inactive or active again (a), or a byte past its name field changed (a,
 * at b); USER.LST cut to a records and b bytes, or grown by a % 4 + 1
 * records; an entry moved (a and b trade places), rewritten (a, to the
 * name and user number b) or a byte after its name's NUL changed (a);
 * USER.IDX cut to a entries and b bytes.
 */
enum { bwrename, bwdeactivate, bwother, bwcut, bwgrow, bwmove, bwrewrite, bwentrytail, bwcutidx, bwkinds };

/*
 * What the board did to the user files between the conversion and the
 * restore: a record renamed (number a, to the name), an entry's text
 * replaced (a, by the name); a user added (the name, its record from seed
 * b), an entry added (the name, for user b); a record made inactive or
 * active again (a); a byte past a record's name field changed (a, at b),
 * or one after an entry's NUL (a, at b); a letter of a handle made the
 * other case (a record's where b is odd, else an entry's: number a, the
 * first letter from b / 2 on); the index sorted (a % 3: by the name
 * fields, by user number, the other way round); a record given its
 * copy's handle back (a), and where b is odd its first entry too; an
 * entry's user number changed (a, to b); USER.LST (a odd) or USER.IDX cut
 * short by b % 64 + 1 bytes.
 */
enum { edrename, edrenameentry, edadduser, edaddentry, edinactive, edbyte, edentrytail, edrecase, edsort, edundo,
	ednumber, edcut, edkinds };
enum { fzmaxedits = 8 };

#endif
