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

/* A line of a file of handles to keep (--keep): its number in the file, and the bytes of the handle it names. */
struct keepname {
	long line;
	std::string name;
};

struct expected {
	std::string lst, idx;	/* the user files after one whole run */
	std::string out;	/* what the run prints after the prompt's line end */
	bool upperonly;		/* as with -u */
	std::vector<std::string> keep;	/* the handles kept (--keep): record and entry left as they are */
};

/* The handle in a name field of namesize bytes at p, title-cased. */
std::string refcase(const char *p);

/* Whether that handle holds a lower-case ASCII letter. */
bool haslower(const char *p);

/* Whether the handle in a name field of namesize bytes at p is one of keep, byte for byte. */
bool kept(const std::vector<std::string> &keep, const char *p);

/*
 * The warning, in a run and in a preview, for each line of keep, in
 * their order, that names the handle of no active user of lst.
 */
std::string keepwarnings(const std::string &lst, const std::vector<keepname> &keep);

/*
 * One whole run over these user files, with a data directory that opens;
 * with upperonly, as with -u: a handle holding a lower-case ASCII letter
 * is passed over, with its entry; and so is a handle a line of keep
 * names (--keep), whose record and entry are left exactly as they are.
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

#endif
