/*
 * The path mapper's words: the names it shows (a place on the way, a
 * drive's variable) and the lines it says of a text, why it has no
 * place or what DOS reads of it another way.  Which line is said, and
 * when, is for the rules in dosdrives.cpp, dosnames.cpp and dosmap.cpp.
 */
#include "dosmapparts.h"

#include "dosmap.h"

#include "titlecase.h"

#include <algorithm>
#include <string>
#include <vector>

/* A name to show for name in the directory shown as dir. */
std::string
pjoin(const std::string &dir, const std::string &name)
{
	if (!dir.empty() && dir.back() == psep)
		return dir + name;
	return dir + psep + name;
}

std::string
shown(const spot &s)
{
	std::string n = s.base;

	for (const std::string &p : s.parts)
		n = pjoin(n, p);
	return n;
}

std::string
drivevar(char letter)
{
	return std::string("NAMECASE_DRIVE_") + letter;
}

/* The line for f, a failure in the directory shown as dir, at its entry name. */
void
failed(const std::string &dir, const std::string &name, const pfail &f, hintline &hint)
{
	hint.clear();
	if (f.kind == pgone && f.words.empty())
		return;
	if (f.kind == plink) {
		hint = { { hostname, pjoin(dir, name) },
			{ ownwords, ": " + f.words + "; namecase can't follow the link." } };
		return;
	}
	hint = { { hostname, f.kind == pnamed ? pjoin(dir, name) : dir },
		{ ownwords, ": " + f.words + "; namecase can't look inside it." } };
}

/* No place for text: its ".." goes above the root of its drive (0: the current one). */
int
above(const query &q, char drive, hintline &hint)
{
	hint = abovewords(q.text, drive, q.p);
	return -1;
}

/*
 * No place for text, which starts from the current directory cwd: a ".."
 * from it or its drive's current directory.  The shell reached it by
 * via, through a symbolic link, and DOS takes ".." by name from there,
 * the system from the directory itself.
 */
int
linked(const char *text, const std::string &via, const spot &cwd, hintline &hint)
{
	hint = { { boardtext, text }, { ownwords, ": the current directory was reached through a symbolic link (" },
		{ hostname, via }, { ownwords, " is " }, { hostname, shown(cwd) }, { ownwords, "), so where this "
			"leads is not sure; cd -P to it first, or name the path from the drive's root." } };
	return -1;
}

/* part as a line shows it: as the text spells it, and what DOS reads where that differs. */
hintline
named(const std::string &spelled, const std::string &part)
{
	if (dosreadsso(spelled, part))
		return { { boardtext, spelled.back() == '.' ? spelled.substr(0, spelled.size() - 1) : spelled } };
	return { { boardtext, spelled }, { ownwords, " (" }, { boardtext, part }, { ownwords, " to DOS)" } };
}

static void
append(hintline &to, const hintline &more)
{
	to.insert(to.end(), more.begin(), more.end());
}

void
ambiguous(const std::string &dir, const hintline &name, names &found, hintline &hint)
{
	std::sort(found.begin(), found.end());
	hint = { { ownwords, "More than one name matches " } };
	append(hint, name);
	append(hint, { { ownwords, " in " }, { hostname, dir }, { ownwords, ":" } });
	for (size_t i = 0; i < found.size(); i++) {
		hint.push_back({ ownwords, i == 0 ? " " : ", " });
		hint.push_back({ hostname, found[i] });
	}
	hint.push_back({ ownwords, ". Rename all but one; namecase will not guess." });
}

/* The line for drive letter's variable, whose value base names no directory an emulator mounts. */
void
badvalue(char letter, const std::string &base, const pfail &f, hintline &hint)
{
	const std::string why = f.relative != 0 ? std::string("a directory relative to drive ") + f.relative +
	    ":'s current directory, which an emulator does not mount: name it from the drive's root" :
	    "which names no directory on a drive or a share";

	hint = { { ownwords, drivevar(letter) + " is \"" }, { hostname, base }, { ownwords, "\", " + why + "." } };
}

/* The line for drive letter, not mapped; blank: its variable is set to nothing. */
void
notmapped(char letter, bool blank, hintline &hint)
{
	const std::string var = drivevar(letter);

	hint = { { ownwords, "Drive " + std::string(1, letter) + ": is not mapped to a host directory: " +
		(blank ? var + " is set to nothing; set it to the directory the emulator mounts as the drive" :
		"set " + var) + ", for example " + var + "=/srv/dos/drive_" + locase(letter) + " namecase" } };
}

/* The system's own drive has a current directory that can't be had, as f tells. */
void
nocwd(char drive, const pfail &f, hintline &hint)
{
	const std::string d = std::string(1, drive) + ":";

	if (f.kind == pnocwd)
		hint = { { ownwords, "The current directory of drive " + d + " can't be had: " + f.words +
			"; namecase will not guess it." } };
	else	/* only Windows keeps a current directory for each drive */
		hint = { { ownwords, "Windows gives " }, { hostname, f.words },
			{ ownwords, " as the current directory of drive " + d + ", which is not a full "
				"name on that drive; namecase will not guess it." } };
}

/* The line for a short name whose one long name DOSBox would give another number. */
void
notfirst(const std::string &dir, const hintline &shownas, const std::string &part, const std::string &name,
    hintline &hint)
{
	std::string stem, ext;
	int n;

	shortpart(part, stem, n, ext);
	hint = shownas;
	append(hint, { { ownwords, " in " }, { hostname, dir }, { ownwords, " could only be " },
		{ hostname, name }, { ownwords, ", which namecase takes only as " + stem + "~1" +
			(ext.empty() ? "" : "." + ext) + ": the number a DOS emulator gives depends on the "
			"other names; namecase will not guess." } });
}

/* The line for a short name whose one long name DOSBox may shorten so, or not. */
void
notknown(const std::string &dir, const hintline &shownas, const std::string &name, hintline &hint)
{
	hint = shownas;
	append(hint, { { ownwords, " in " }, { hostname, dir }, { ownwords, " could only be " },
		{ hostname, name }, { ownwords, ", whose short name namecase can't tell; namecase will not guess." } });
}

/* The line for a name that is not in the directory shown as dir; like are names a host user would take for it. */
void
absent(const spot &s, const std::string &spelled, const std::string &part, const names &like, hintline &hint)
{
	hint.clear();
	if (!dosreadsso(spelled, part))
		hint = { { boardtext, spelled }, { ownwords, " is " }, { boardtext, part }, { ownwords, " to DOS, and " } };
	append(hint, { { boardtext, part }, { ownwords, " is not in " }, { hostname, shown(s) } });
	if (s.drive != 0 && s.parts.empty())
		hint.push_back({ ownwords, std::string(" (drive ") + s.drive + ":, " + drivevar(s.drive) + ")" });
	for (size_t i = 0; i < like.size(); i++) {
		hint.push_back({ ownwords, i == 0 ? "; " : ", " });
		hint.push_back({ hostname, pjoin(shown(s), like[i]) });
	}
	if (!like.empty())
		hint.push_back({ ownwords, like.size() == 1 ? " is not that name to DOS" : " are not that name to DOS" });
	hint.push_back({ ownwords, "." });
}

/* What the place says of a name DOS reads another way, found as name in the directory shown as s. */
void
readother(const spot &s, const std::string &spelled, const std::string &part, const std::string &name,
    const names &like, dosplace &at)
{
	if (dosreadsso(spelled, part))
		return;
	at.notes.push_back({ { boardtext, spelled }, { ownwords, " is " }, { boardtext, part },
		{ ownwords, " to DOS: namecase reads " }, { hostname, pjoin(shown(s), name) }, { ownwords, "." } });
	for (const std::string &l : like)
		at.warnings.push_back({ { hostname, pjoin(shown(s), l) }, { ownwords, " is not the board's: DOS reads " },
			{ boardtext, spelled }, { ownwords, " as " }, { boardtext, part }, { ownwords, ", and namecase "
				"leaves that folder alone." } });
}

/* No place for the text: DOS makes a path too long of it (length characters from its drive's root). */
int
toolong(const query &q, long length, hintline &hint)
{
	const std::string n = std::to_string(length), most = std::to_string(doslongest);

	hint = { { boardtext, q.text } };
	if (q.exact)
		hint.push_back({ ownwords, ": DOS makes a path of " + n + " characters of it from the root of its "
			"drive" + (q.from.empty() ? "" : ", the current directory included") + ", more than the " +
			most + " it takes, so DOS finds no such path." });
	else
		hint.push_back({ ownwords, ": DOS makes a path of up to " + n + " characters of it from the root "
			"of its drive, the current directory included (a long name counted at the longest short "
			"name, 12), more than the " + most + " it takes; namecase will not guess." });
	return -1;
}
