/*
 * What a run must leave, worked out here from the rules themselves, apart
 * from the program: the case rule, the first entry from the start of
 * USER.IDX for each user, and the bytes that may change at all.
 */
#ifndef EXPECT_H
#define EXPECT_H

#include <string>
#include <vector>

/* What follows a fault: before any write, among the entries, among the records. */
inline const std::string stoppedbefore =
    "The run stopped there, before it wrote to USER.IDX or USER.LST.  Running\r\n"
    "namecase again once the fault is mended does the job.\r\n";
inline const std::string stoppedinindex =
    "The run stopped there, before it wrote to USER.LST; entries in USER.IDX may\r\n"
    "be converted already.  Running namecase again once the fault is mended\r\n"
    "finishes the job.\r\n";
inline const std::string stopped =
    "The run stopped there.  Every USER.IDX entry it takes is converted, and the\r\n"
    "USER.LST records of the users shown before the last; running namecase again\r\n"
    "once the fault is mended finishes the job.\r\n";

/*
 * A line of a file of handles to keep (--keep): its number in the file,
 * the bytes of the handle it names, and where it was read as glyphs, its
 * own bytes (else none).
 */
struct keepname {
	long line;
	std::string name;
	std::string bytes = "";
};

struct expected {
	std::string lst, idx;	/* the user files after one whole run */
	std::string out;	/* what the run prints after the prompt's line end */
	bool upperonly;		/* as with -u */
	std::vector<long> keptby;	/* each user number: the line of the list that keeps it (--keep),
					   record and entry left as they are, or -1 */
	bool stops;		/* a line of the list names two users: the run stops before it writes */
};

/* The handle in a name field of namesize bytes at p, title-cased. */
std::string refcase(const char *p);

/* Whether that handle holds a lower-case ASCII letter. */
bool haslower(const char *p);

/* Whether the handle in a name field of namesize bytes at p is one of keep, byte for byte. */
bool kept(const std::vector<std::string> &keep, const char *p);

/*
 * For each user number of lst, the first of keep's lines (its index in
 * keep) that names the user's handle, else the first that names the text
 * of the user's first entry in idx (users numbered past what an entry
 * can hold have none); -1 for a user no line keeps, or one not active.
 */
std::vector<long> keptusers(const std::string &lst, const std::string &idx, const std::vector<keepname> &keep);

/*
 * The warning, in a run and in a preview, for each line of keep, in
 * their order, that names neither the handle of an active user of lst
 * nor the text of such a user's first entry in idx.
 */
std::string keepwarnings(const std::string &lst, const std::string &idx, const std::vector<keepname> &keep);

/*
 * The line for each line of keep, in their order, read as glyphs whose
 * own bytes are an active user's handle while the handle of its glyphs
 * names an active user too (as keepwarnings tells it): which user was
 * meant can't be told.  With warns, each a preview's warning.
 */
std::string keepdoubts(const std::string &lst, const std::string &idx, const std::vector<keepname> &keep,
    bool warns);

/*
 * One whole run over these user files, with a data directory that opens;
 * with upperonly, as with -u: a handle holding a lower-case ASCII letter
 * is passed over, with its entry; and so is a user a line of keep keeps
 * (--keep, as keptusers tells), whose record and entry are left exactly
 * as they are.  A line of keep that names two users (keepdoubts) stops
 * the run after the warnings, before it writes anything.
 */
expected expectrun(const std::string &lst, const std::string &idx, bool upperonly = false,
    const std::vector<keepname> &keep = {});

/*
 * What the case rule loses of a handle (its bytes): flattened, a handle
 * in mixed case with an ASCII capital the rule lowers (McDonald);
 * stranded, one with a capital of code page 437 from 0x80 up past the
 * first character of a word in which the rule lowers an ASCII capital
 * (GÜNTER, whose Ü stays as it is).
 */
bool flattened(const std::string &handle);
bool stranded(const std::string &handle);

/* A handle a preview shows changing: its user, the handle as it is and as it would be. */
struct change {
	long user;
	std::string was, now;
};

/*
 * The lines a preview says before its summary of the handles among
 * changes, in the users' order, whose case a run would lose, each kind
 * apart: "" when there is none.
 */
std::string caseloss(const std::vector<change> &changes);

/*
 * Whether after may have come from before by a run, stopped anywhere: the
 * same size, and every byte that differs lies in the name field of a whole
 * record (from record first on, recsize bytes each) before the field's end
 * and holds that byte of the title-cased name.  Otherwise why says where.
 */
bool mayfollow(const std::string &before, const std::string &after, size_t recsize,
    size_t first, std::string &why);

/*
 * Whether user files gotlst and gotidx, left by a run over lst and idx
 * whose own texts on the console (without the text of the files, which
 * could spell anything) were own, are as its closing lines say: nothing
 * written (the run stopped before it wrote), no record written (it
 * stopped among the entries), or every entry and the records of the users
 * shown before the last converted, as in e, one whole run.  Otherwise why
 * says how not.  Lines that are none of these claim nothing.
 */
bool toldtrue(const std::string &own, const std::string &lst, const std::string &idx,
    const std::string &gotlst, const std::string &gotidx, const expected &e, std::string &why);

/*
 * Whether copy may be a copy of user file file (USER.LST with list, else
 * USER.IDX) made before a conversion, as a restore judges its copies: no
 * longer than the file; holding a user's record (one past record 0) or
 * a whole entry where the file does; and of the handles both hold at
 * one place (a record by its place, an entry as the first with its user
 * number in each), at least half the copy's or its title case (or part
 * the one and part the other, as a write cut short leaves it).  A
 * handle that differs from the copy's in case only otherwise is one
 * recased since, counted among the rest.
 */
bool maybecopy(const std::string &file, const std::string &copy, bool list);

/*
 * Whether handle is is what the case rule makes of was, or was, or a
 * write of one over the other cut short: the first bytes the one's and
 * the rest the other's.
 */
bool madefrom(const std::string &was, const std::string &is);

/* Of those, one a write cut short left: with conversion the rule's up to a place, else was's up to a place. */
bool cutfrom(const std::string &was, const std::string &is, bool conversion);

/* What one whole restore does to user files from a copy of them made before a conversion. */
struct restored {
	bool copy;		/* both copies may be copies of their files (maybecopy): else it refuses */
	bool stops;		/* a line of --only names two users: a run stops before it writes */
	std::string lst, idx;	/* the user files after a run */
	std::string out;	/* its lines: the --only warnings, then one for each user said, in their order */
	long users, records, entries, left, done;	/* what its summary counts */
};

/*
 * One whole restore of user files lst and idx from copylst and copyidx,
 * with --only's lines (only: null for none).  Each user r from 1, a
 * whole record in the file and in the copy and active in the copy, whose
 * handle in the copy (its record's, or its first entry's text) a line
 * names if only is given, and whose record handle or first entry's text
 * in the copy the case rule changes, is: left, where it is not active
 * now, where the file has an entry for it and the copy has none, or
 * where the file's record or its first entry holds, up to its NUL,
 * neither the copy's handle nor its title case; done, where both hold
 * the copy's; else put back, the copy's handle written over what holds
 * its title case, only the handle's bytes.  A line of glyphs whose own
 * bytes are the record handle of an active user of the copy that no line
 * names stops the run before it writes.
 */
restored expectrestore(const std::string &lst, const std::string &idx, const std::string &copylst,
    const std::string &copyidx, const std::vector<keepname> *only = nullptr);

/* Its summary, as the run (or with preview, the preview) closes with it. */
std::string restoresummary(const restored &e, bool preview);

#endif
