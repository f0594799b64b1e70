/*
 * From the board's DOS path text to a host file, the same rules on
 * every system; pathsys.h is what each system answers.
 *
 * The text is first read as DOS reads a path (dosparse).  Then its start
 * is found:
 *
 *	C:\BBS		the directory NAMECASE_DRIVE_C names; with no such
 *			variable, the system's own drive C: where it has
 *			drives (Windows), else not found
 *	C:BBS		the current directory, when drive C holds it; else,
 *			as DOS starts on a drive, its root (for the system's
 *			own drive, the current directory the system keeps)
 *	\BBS		the root of the drive that holds the current
 *			directory: the NAMECASE_DRIVE_ directory that holds
 *			it, the deepest if several do, else the top of the
 *			host's tree where that is a drive (Windows)
 *	BBS		the current directory
 *
 * Which drive holds the current directory is found by going up from it
 * by "..", directory by directory, until one is a drive's root: links in
 * a variable or on the way there are followed by the system, never read
 * as text.  A leading ".." never goes above a drive's root: such a path
 * is not found, and the hint says why.  Outside every mapped drive on a
 * system without drives there is no telling where the drive's root is,
 * so a leading ".." is not found either; on Windows it stops at the
 * root of the system's drive.
 *
 * The shell may have reached the current directory through a symbolic
 * link (pcwd's via): DOS would take ".." by name from the way it went,
 * the system takes it from the directory itself.  A text whose place
 * depends on where the current directory lies, a leading ".." or a
 * drive's current directory (C:DATA), is then not found, and the hint
 * says why; one that only descends from it, or starts at a root, is as
 * without the link.
 *
 * Then each component is looked up by listing its directory: every name
 * that equals it once ASCII letters are folded and closing dots dropped
 * is a candidate, whatever the spelling.  DOS upper-cases a name before
 * it looks and reads DATA. as DATA, and an emulator picks between DATA,
 * data and DATA. by rules of its own, so with more than one candidate
 * there is no telling which copy the board uses: the path is not found,
 * and nothing is opened.  A component of the form STEM~N.EXT may be a
 * short name too, the one a DOS emulator or Windows gives a long host
 * name (C:\PROGRA~1\BBS): each long name that DOSBox shortens to that
 * stem and extension, and each whose short name the system gives as the
 * component, is a candidate beside the name itself; so is each long name
 * DOSBox may shorten to that stem by a rule namecase does not know (one
 * with a character or a shape it has not been seen to shorten), which
 * is never opened.  The number DOSBox gives depends on the other names
 * in the directory, in an order of its own, so a long name is found only
 * as ~1, and only when it is the one candidate.  Each is opened relative
 * to the directory that listed it, so that the name listed is the name
 * opened, however deep.
 */
#include "dosmap.h"

#include "dosmapparts.h"

int
dosmap(const char *text, dosplace &at, hintline &hint)
{
	query q;
	spot s = {};
	long length;
	size_t i;

	hint.clear();
	at.notes.clear();
	at.warnings.clear();
	q.text = text;
	dosparse(text, q.p);
	if (!q.p.refused.empty()) {
		hint = q.p.refused;
		return -1;
	}
	if (start(q, s, hint) < 0) {
		drop(s);
		return -1;
	}
	length = doslength(q.from, q.p.walk);
	if (length > doslongest) {
		drop(s);
		return toolong(q, length, hint);
	}
	at.leaf.clear();
	for (i = 0; i < q.p.parts.size(); i++)
		if (lookup(s, q.p.parts[i], q.p.spelled[i], i + 1 == q.p.parts.size(), at, hint) < 0) {
			drop(s);
			return -1;
		}
	at.dir = s.d;
	at.shown = at.leaf.empty() ? shown(s) : pjoin(shown(s), at.leaf);
	return 0;
}
