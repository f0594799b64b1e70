/*
 * The backup on the real binary: exact copies beside the user files,
 * none written over, a copy that can't be made changing nothing, and what
 * would stop a backup run, in a preview; and in a careless or hostile
 * world: file systems that can't name a backup safely or durably, or keep
 * no permissions (the preloaded library refusing them), Wine without
 * links, a /proc that is not the kernel's, backup runs ended by a signal
 * and run again, and a .bak there beside a user file that is a link.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "board.h"
#include "envboard.h"
#include "expect.h"
#include "optionboard.h"
#include "records.h"
#include "snapshot.h"

namespace {

const std::string nothing = "Nothing was changed.\r\n";

/* The backup from the command line, on the options' small board, every file of the tree looked at after. */
class backupoption : public optionboard {};

/*
 * What would stop a backup run, in a preview with -b: a data directory
 * in which this user may not create files (as nobody, in root's
 * directory), and a file system mounted read-only (as root, a read-only
 * bind mount), where the preview warns of the user files too.  Wine says
 * nothing of a read-only mount, and the preview's note says so instead.
 * The run then refuses, having changed nothing.
 */
TEST_F(backupoption, previewseeswhatabackuprunrefuses)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root: a directory of root's, a mount";
	const auto bak = [&](const char *f) { return realname(at("DATA")) + (onwine() ? "\\" : "/") + f + ".bak"; };

	/* A directory this user may not create files in. */
	aged(smalllst, smallidx);
	giveaway(root);
	ASSERT_EQ(chown(at("DATA").c_str(), 0, 0), 0);
	ASSERT_EQ(chmod(at("DATA").c_str(), 0755), 0);
	const snapshot before = snap();
	runopts o;
	o.unprivileged = true;
	o.args = { "-n", "-b" };
	outcome p = runwith(root, "", o);
	EXPECT_EQ(p.status, 1);
	EXPECT_NE(p.out.find("(a .bak file that exists already stops it).\r\n"
			     "Warning: a run with --backup could not make " + bak("USER.LST") + ": " +
			     sysword("Permission denied") + ".\r\nWarning: a run with --backup could not make " +
			     bak("USER.IDX") + ": " + sysword("Permission denied") + ".\r\n"), std::string::npos) << p.out;
	o.args = { "-b" };
	outcome r = runwith(root, "y", o);
	EXPECT_EQ(r.status, 1);
	EXPECT_NE(r.out.find("Could not back up DATA\\USER.LST to a .bak file beside it: " + sysword("Permission denied")),
	    std::string::npos) << r.out;
	EXPECT_EQ(differ(before, snap()), "");

	/* A read-only mount, of root's files. */
#ifndef __linux__
	GTEST_SKIP() << "a read-only bind mount is Linux's";
#else
	std::filesystem::remove_all(at("DATA"));
	aged(smalllst, smallidx);
	ASSERT_EQ(chown(at("SETUP.DAT").c_str(), 0, 0), 0);
	ASSERT_EQ(chown(root.c_str(), 0, 0), 0);
	if (mount(at("DATA").c_str(), at("DATA").c_str(), nullptr, MS_BIND, nullptr) < 0 ||
	    mount(nullptr, at("DATA").c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) < 0) {
		umount2(at("DATA").c_str(), MNT_DETACH);
		GTEST_SKIP() << "no read-only bind mount can be made here";
	}
	const snapshot mounted = snap();
	p = with({ "-n", "-b" });
	const std::string rofs = sysword("Read-only file system");
	EXPECT_EQ(p.status, onwine() ? 0 : 1) << "Wine can't tell a read-only mount";
	if (onwine()) {
		EXPECT_NE(p.out.find(blindnote()), std::string::npos) << p.out;
		EXPECT_EQ(p.out.find("Warning: a run"), std::string::npos) << p.out;
	} else {
		EXPECT_NE(p.out.find("USER.IDX is " + realname(at("DATA/USER.IDX")) +
				     "\r\nWarning: a run could not open DATA\\USER.IDX for writing: " + rofs + ".\r\n"),
		    std::string::npos) << p.out;
		EXPECT_NE(p.out.find("Warning: a run could not open DATA\\USER.LST for writing: " + rofs + ".\r\n"),
		    std::string::npos) << p.out;
		EXPECT_NE(p.out.find("Warning: a run with --backup could not make " + bak("USER.LST") + ": " + rofs + ".\r\n"),
		    std::string::npos) << p.out;
	}
	r = with({ "-b" }, "y");
	EXPECT_EQ(r.status, 1) << r.out;
	EXPECT_EQ(differ(mounted, snap()), "");
	umount2(at("DATA").c_str(), MNT_DETACH);
#endif
}

/*
 * The backup: exact copies beside the user files, named as the host
 * names them with ".bak" added, with their read, write and execute
 * permissions (not set-user-ID or the like), before the run converts.
 * The copies hold the files as they were.
 */
TEST_F(backupoption, backupmakesexactcopies)
{
	const struct {
		const char *dir, *lst, *idx;
		std::vector<std::string> args;
		const char *input;
		unsigned lstmode, idxmode;
	} rows[] = {
		{ "DATA", "USER.LST", "USER.IDX", { "-b" }, "y", 0640, 0604 },
		{ "data", "user.lst", "user.idx", { "--backup" }, "y", 0755, 0711 },
		{ "Data", "User.Lst", "user.IDX", { "-by" }, "", 02775, 04600 },
	};
	const expected e = expectrun(smalllst, smallidx);

	for (const auto &r : rows) {
		const std::string lst = std::string(r.dir) + "/" + r.lst, idx = std::string(r.dir) + "/" + r.idx;

		SCOPED_TRACE(lst);
		for (const auto &d : rows)
			std::filesystem::remove_all(at(d.dir));
		put("SETUP.DAT", setupbytes("DATA\\", 7));
		put(lst, smalllst);
		put(idx, smallidx);
		ASSERT_EQ(chmod(at(lst).c_str(), r.lstmode), 0);
		ASSERT_EQ(chmod(at(idx).c_str(), r.idxmode), 0);

		outcome o = with(r.args, r.input);
		EXPECT_EQ(o.status, 0);
		EXPECT_EQ(o.out, (r.args[0] == "-by" ? yesline : go) + unseen() +
		    "Backed up DATA\\USER.LST to " + realname(at(lst)) + ".bak.\r\n" +
		    "Backed up DATA\\USER.IDX to " + realname(at(idx)) + ".bak.\r\n" + e.out);
		EXPECT_TRUE(get(lst) == e.lst);
		EXPECT_TRUE(get(idx) == e.idx);
		EXPECT_TRUE(get(lst + ".bak") == smalllst);
		EXPECT_TRUE(get(idx + ".bak") == smallidx);

		const snapshot s = snap();
		std::set<std::string> names;
		for (const auto &f : s.bytes)
			names.insert(f.first);
		EXPECT_EQ(names, (std::set<std::string>{ "SETUP.DAT", r.dir, lst, idx, lst + ".bak", idx + ".bak" }));
		if (onwine())
			continue;	/* Windows gives a new file its folder's permissions */
		EXPECT_EQ(s.mode.at(lst + ".bak") & 07777, r.lstmode & 0777);
		EXPECT_EQ(s.mode.at(idx + ".bak") & 07777, r.idxmode & 0777);
	}
}

/*
 * A backup that is there already is never overwritten, whichever it is:
 * the run stops before any write and leaves every file as it was, the
 * old backups too, and no new backup behind.  Wine shows no Windows
 * program a symbolic link whose target is gone: there the link stops
 * the run only when the copy, made already, is to take its name.
 */
TEST_F(backupoption, backupneveroverwrites)
{
	namespace fs = std::filesystem;
	const std::string other = userlist({ { "SYSOP", 0 }, { "SOMEONE ELSE", 0 } });
	const std::string otheridx = nameindex({ { "SOMEONE ELSE", 1 } });
	const struct {
		const char *what;
		bool lstbak, idxbak, link;
		const char *refused;
	} rows[] = {
		{ "both backups there", true, true, false, "LST" },
		{ "only USER.LST.bak there", true, false, false, "LST" },
		{ "only USER.IDX.bak there", false, true, false, "IDX" },
		{ "USER.IDX.bak a dangling link", false, true, true, "IDX" },
	};

	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		fs::remove_all(at("DATA"));
		fs::remove_all(at("elsewhere"));
		board(smalllst, smallidx);
		ASSERT_EQ(with({ "--backup" }, "y").status, 0);
		if (!r.lstbak)
			fs::remove(at("DATA/USER.LST.bak"));
		if (!r.idxbak || r.link)
			fs::remove(at("DATA/USER.IDX.bak"));
		if (r.link)
			fs::create_symlink("../elsewhere", at("DATA/USER.IDX.bak"));
		put("DATA/USER.LST", other);
		put("DATA/USER.IDX", otheridx);
		age();
		const snapshot before = snap();
		const std::string file = std::string("USER.") + r.refused;

		/* Each .bak there, and why it is no copy of this board: it holds the other one. */
		const auto there = [&](const std::string &head) {
			std::string t;
			int baks = 0;
			for (const char *f : { "LST", "IDX" }) {
				const bool link = r.link && *f == 'I';
				if (!(*f == 'L' ? r.lstbak : r.idxbak))
					continue;
				baks++;
				t += head + "DATA\\USER." + f + ": " + realname(at("DATA")) + (onwine() ? "\\" : "/") +
				    "USER." + f + ".bak is there already, " +
				    (link ? std::string("and could not be opened to read it: a symbolic link, not a file") :
					    std::string("and is not a copy of DATA\\USER.") + f +
						" from before a conversion: it is longer than DATA\\USER." + f) + ".\r\n";
			}
			return t + (baks > 1 ? "To make new backups, move them away first.\r\n" :
					       "To make a new backup, move it away first.\r\n");
		};
		outcome o = with({ "-b" }, "y");
		EXPECT_EQ(o.status, 1);
		if (onwine() && r.link)
			EXPECT_EQ(o.out, go + unseen() + "Could not back up DATA\\" + file + " to " + realname(at("DATA")) + "\\" +
			    file + ".bak: File exists.\r\n" + nothing);
		else
			EXPECT_EQ(o.out, go + unseen() + there("Could not back up ") + nothing);
		EXPECT_EQ(differ(before, snap()), "");
		EXPECT_FALSE(fs::exists(fs::symlink_status(at("elsewhere"))));

		/* The preview says, in the run's words, where the run would stop (Wine sees no dangling link). */
		if (onwine() && r.link)
			continue;
		outcome p = with({ "-b", "-n" });
		EXPECT_EQ(p.status, 1);
		EXPECT_NE(p.out.find("(a .bak file that exists already stops it).\r\n" +
		    there("Warning: a run with --backup would not back up ")), std::string::npos) << p.out;
		EXPECT_EQ(differ(before, snap()), "");
	}
}

/*
 * A backup that can't be made whole (the file size limit stops a copy,
 * or the directory takes no new file) leaves the user files untouched
 * and no backup behind.
 */
TEST_F(backupoption, failedbackupchangesnothing)
{
	std::vector<entry> many;
	unsigned k;

	for (k = 0; k < 200; k++)
		many.push_back({ "ENTRY NUMBER " + std::to_string(k), k % 3 });
	const std::string manyidx = nameindex(many);
	const std::string lst = userlist({ { "SYSOP", 0 }, { "ANN LEE", 0 }, { "BOB", 0 } });
	const struct {
		const char *what;
		std::string idx;
		long fsize;
		bool readonlydir;
		const char *file;
		std::string reason;
	} rows[] = {
		{ "USER.LST past the limit", smallidx, (long)lst.size() - 1000, false, "USER.LST",
		    sysword("File too large") },
		{ "USER.IDX past the limit", manyidx, (long)lst.size() + 30, false, "USER.IDX",
		    sysword("File too large") },
		{ "a directory that takes no new file", smallidx, 0, true, "USER.LST",
		    sysword("Permission denied") },
	};

	ASSERT_GT(manyidx.size(), lst.size() + 30);
	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		std::filesystem::remove_all(at("DATA"));
		aged(lst, r.idx);
		if (r.readonlydir) {
			ASSERT_EQ(chmod(at("DATA").c_str(), 0555), 0);
			giveaway(root);
		}
		const snapshot before = snap();

		runopts o;
		o.args = { "--backup" };
		o.fsize = r.fsize;
		o.unprivileged = r.readonlydir;
		outcome p = runwith(root, "y", o);
		EXPECT_EQ(p.status, 1);
		/* a backup that could not be made is not named: only one made and removed is */
		const std::string to = r.readonlydir ? std::string("a .bak file beside it") :
							  realname(at("DATA/" + std::string(r.file))) + ".bak";
		EXPECT_EQ(p.out, go + unseen() + "Could not back up DATA\\" + r.file + " to " + to + ": " + r.reason + ".\r\n" +
		    nothing);
		EXPECT_EQ(differ(before, snap()), "");
		chmod(at("DATA").c_str(), 0755);
	}
}

}  // namespace

namespace {

enum { mostusers = 32767 };	/* users a board can number */

/* The backup in a careless or hostile world, on a board the test keeps. */
class backupenv : public envboard {};

/*
 * The events of the file log that the preloaded library counts for
 * NAMECASE_TEST_SIGNALAT, all but the opens, each as "what name".
 */
std::vector<std::string>
loglines(const std::string &log)
{
	std::vector<std::string> v;

	for (const fileevent &e : fileevents(log))
		if (e.what != "open")
			v.push_back(e.what + " " + e.name);
	return v;
}

/* The names in a directory. */
std::vector<std::string>
namesin(const std::string &dir)
{
	std::vector<std::string> v;

	for (const auto &e : std::filesystem::directory_iterator(dir))
		v.push_back(e.path().filename().string());
	return v;
}

/* Whether name is a copy's own name: its user file's, ".bak-incomplete-", six characters. */
bool
tempname(const std::string &name)
{
	const std::string tails[] = { "USER.LST.bak-incomplete-", "USER.IDX.bak-incomplete-" };

	for (const std::string &t : tails)
		if (name.size() == t.size() + 6 && name.compare(0, t.size(), t) == 0)
			return true;
	return false;
}

/* The file systems the preloaded library can make of this one. */
const struct {
	const char *refuse;	/* NAMECASE_TEST_REFUSE */
	const char *what;
} refusals[] = {
	{ "", "unnamed files and links" },
	{ "tmpfile", "no unnamed files" },
	{ "link", "no links" },
	{ "tmpfile link", "neither unnamed files nor links (FAT)" },
};

/*
 * Each backup gets its name only once whole, flushed after its last
 * write and before any copy is named, and the directory is
 * flushed after each name is given and before the first write to a user
 * file, on each kind of file system, and for a user without privileges
 * too, whose unnamed copies are linked all the same (through /proc;
 * AT_EMPTY_PATH needs a privilege before Linux 6.10): no byte is ever
 * written or flushed under a .bak name, and a power loss after the
 * run's first write still finds both backups.  A system without unnamed
 * files (the macOS-like build) makes each copy under a name of its own
 * on every kind, as where they are refused.
 */
TEST_F(backupenv, backupnamedwholeandflushed)
{
	namespace fs = std::filesystem;

	if (interposer.empty())
		GTEST_SKIP() << "no preloaded library on this system";
	if (onwine())
		GTEST_SKIP() << "the preloaded library sees Wine's own calls, not the Windows host's";
	for (const auto &r : refusals) {
		for (bool unprivileged : { false, true }) {
			SCOPED_TRACE(std::string(r.what) + (unprivileged ? ", unprivileged" : ""));
			runopts ro;

			crowd();
			fs::remove(at("files.log"));
			if (unprivileged)
				giveaway(root);
			ro.unprivileged = unprivileged;
			ro.preload = interposer;
			ro.args = { "-b", "-y" };
			ro.env = { "NAMECASE_TEST_FILELOG=" + at("files.log"), std::string("NAMECASE_TEST_REFUSE=") + r.refuse };
			outcome o = runwith(root, "", ro);
			EXPECT_EQ(o.status, 0);
			converted(r.what);
			EXPECT_TRUE(same(get("DATA/USER.LST.bak"), lst));
			EXPECT_TRUE(same(get("DATA/USER.IDX.bak"), idx));

			const std::string dir = fs::canonical(at("DATA")).string();
			const std::string baks[] = { dir + "/USER.LST.bak", dir + "/USER.IDX.bak" };
			const std::vector<std::string> ev = loglines(get("files.log"));
			size_t first = ev.size(), i, k;

			for (i = 0; i < ev.size() && first == ev.size(); i++)
				if (ev[i] == "write " + dir + "/USER.LST" || ev[i] == "write " + dir + "/USER.IDX")
					first = i;
			ASSERT_LT(first, ev.size()) << "no write to a user file";
			for (const std::string &b : baks) {
				size_t named = ev.size(), flushed = ev.size();

				for (i = 0; i < ev.size(); i++) {
					if (ev[i] == "name " + b)
						named = i;
					EXPECT_NE(ev[i], "write " + b) << "written under its .bak name";
				}
				ASSERT_LT(named, first) << b << " not named before the first write to a user file";
				for (k = named + 1; k < first && flushed == ev.size(); k++) {
					if (ev[k].compare(0, 5, "name ") == 0)
						break;
					if (ev[k] == "sync " + dir)
						flushed = k;
				}
				EXPECT_LT(flushed, first) << "the directory of " << b << " is not flushed after its name is given";
			}
			if (*r.refuse == '\0' && !maclike()) {
				for (const std::string &l : ev)
					EXPECT_EQ(l.find("-incomplete-"), std::string::npos) << "an unnamed copy was not linked: " << l;
			}
			if (maclike()) {
				bool named = false;
				for (const std::string &l : ev)
					named = named || l.rfind("write " + dir + "/USER.LST.bak-incomplete-", 0) == 0;
				EXPECT_TRUE(named) << "no copy of USER.LST under a name of its own";
			}

			/* Each copy (a file written that is no user file) is flushed after its last write, before any name. */
			std::map<std::string, size_t> lastwrite;
			size_t firstname = ev.size();
			for (i = 0; i < ev.size() && firstname == ev.size(); i++) {
				if (ev[i].compare(0, 5, "name ") == 0)
					firstname = i;
				else if (ev[i].compare(0, 6, "write ") == 0 && ev[i] != "write " + dir + "/USER.LST" &&
				    ev[i] != "write " + dir + "/USER.IDX" && ev[i].find(dir) != std::string::npos)
					lastwrite[ev[i].substr(6)] = i;
			}
			EXPECT_GE(lastwrite.size(), 2u) << "not two copies written before the first name";
			for (const auto &w : lastwrite) {
				bool flushed = false;
				for (k = w.second + 1; k < firstname; k++)
					flushed = flushed || ev[k] == "sync " + w.first;
				EXPECT_TRUE(flushed) << "the copy " << w.first << " is not flushed before it is named";
			}
		}
	}
}

/*
 * A backup that can't be named safely or durably changes nothing: on a
 * file system with neither links nor a rename that refuses to replace,
 * or when the directory can't be flushed after the name is given, the
 * run refuses with the system's reason, removes its copies, the one it
 * named too, and writes nothing.
 */
TEST_F(backupenv, backupnamefailurechangesnothing)
{
	namespace fs = std::filesystem;
	const struct {
		const char *refuse, *failsync, *reason;
	} rows[] = {
		{ "link rename", "", "Invalid argument" },
		{ "tmpfile link rename", "", "Invalid argument" },
		{ "", "/DATA", "Input/output error" },
		{ "tmpfile", "/DATA", "Input/output error" },
	};

	if (interposer.empty())
		GTEST_SKIP() << "no preloaded library on this system";
	if (onwine())
		GTEST_SKIP() << "the preloaded library sees Wine's own calls, not the Windows host's";
	for (const auto &r : rows) {
		SCOPED_TRACE(std::string(r.refuse) + ", flush of " + r.failsync + " fails");
		runopts ro;

		crowd();
		ro.preload = interposer;
		ro.args = { "-b", "-y" };
		ro.env = { std::string("NAMECASE_TEST_REFUSE=") + r.refuse,
			std::string("NAMECASE_TEST_FAILSYNC=") + r.failsync };
		outcome o = runwith(root, "", ro);
		EXPECT_EQ(o.status, 1);
		EXPECT_EQ(o.out, banner + "y (--yes)\r\n" + unseen() + "Could not back up DATA\\USER.LST to " +
		    fs::canonical(at("DATA")).string() + "/USER.LST.bak: " + r.reason + ".\r\nNothing was changed.\r\n");
		untouched(r.refuse);
		EXPECT_EQ(namesin(at("DATA")).size(), 2u) << "a copy or a backup was left behind";
	}
}

/*
 * A backup run ended by a signal anywhere from its first write to its
 * first write to a user file, at the most users a board can have, on a
 * file system with unnamed files and on one without them (where a copy
 * has a name of its own while it is made; in the macOS-like build, which
 * has none, both are without): at each name given, at the
 * first write to a user file, and at random points of the copies, each
 * by one of SIGTERM, SIGKILL and SIGINT in turn.  (A signal at the
 * directory's flush leaves what one at the next event does; that the
 * flush is there, backupnamedwholeandflushed shows.)  Each .bak that is there holds its file byte for byte;
 * without both the user files are untouched; anything else is a copy
 * under its own name.  Once a lone .bak is moved away, as the manual
 * says, a second backup run does the whole job beside any copy left
 * over (tried for the first lone .bak and the first leftover copy: each
 * such run copies and converts 54 MB).
 */
TEST_F(backupenv, backupendedpartway)
{
	namespace fs = std::filesystem;
	const int sigs[] = { SIGTERM, SIGKILL, SIGINT };
	enum { randompoints = 3 };

	if (interposer.empty())
		GTEST_SKIP() << "no preloaded library on this system";
	if (onwine())
		GTEST_SKIP() << "the preloaded library sees Wine's own calls, not the Windows host's";
	lst = userbytes("BOARD RECORD ZERO", 0, 0);
	idx.clear();
	for (unsigned n = 1; n <= mostusers; n++) {
		lst += userbytes("USER NUMBER " + std::to_string(n), n % 9 == 0, n);
		idx += entrybytes("USER NUMBER " + std::to_string(n), n, n);
	}
	const expected e = expectrun(lst, idx);
	std::mt19937 g(11);
	int turn = 0;

	bool dirty = true, lonemended = false, tempmended = false;

	for (const char *refuse : { "", "tmpfile" }) {
		runopts ro;

		/* The events of a whole run, as the library counts them. */
		fs::remove_all(at("DATA"));
		board(lst, idx);
		ro.preload = interposer;
		ro.args = { "-b", "-y" };
		ro.env = { "NAMECASE_TEST_FILELOG=" + at("files.log"), std::string("NAMECASE_TEST_REFUSE=") + refuse };
		fs::remove(at("files.log"));
		ASSERT_EQ(runwith(root, "", ro).status, 0);
		ASSERT_TRUE(same(get("DATA/USER.LST"), e.lst));
		dirty = true;
		const std::string dir = fs::canonical(at("DATA")).string();
		const std::vector<std::string> ev = loglines(get("files.log"));
		std::vector<size_t> points;
		size_t first = 0;

		for (size_t i = 0; i < ev.size() && first == 0; i++) {
			if (ev[i] == "write " + dir + "/USER.LST" || ev[i] == "write " + dir + "/USER.IDX")
				first = i + 1;
			else if (ev[i].compare(0, 5, "name ") == 0)
				points.push_back(i + 1);
		}
		ASSERT_GT(first, 0u);
		points.push_back(first);
		for (int k = 0; k < randompoints; k++)
			points.push_back(std::uniform_int_distribution<size_t>(1, first)(g));

		for (size_t p : points) {
			const int sig = sigs[turn++ % 3];
			const std::string why = std::string(refuse) + " signal " + std::to_string(sig) + " at event " +
			    std::to_string(p) + " of " + std::to_string(first);
			std::vector<std::string> temps;
			bool lstbak = false, idxbak = false;
			SCOPED_TRACE(why);

			for (const std::string &f : namesin(at("DATA")))
				if (f != "USER.LST" && f != "USER.IDX")
					fs::remove(at("DATA/" + f));
			fs::remove_all(at("moved"));
			if (dirty)
				board(lst, idx);
			dirty = false;
			ro.env = { "NAMECASE_TEST_SIGNALAT=" + std::to_string(sig) + ":" + std::to_string(p),
				std::string("NAMECASE_TEST_REFUSE=") + refuse };
			outcome o = runwith(root, "", ro);
			EXPECT_TRUE(o.status == 128 + sig || o.status == 1) << o.status;

			for (const std::string &f : namesin(at("DATA"))) {
				if (f == "USER.LST.bak") {
					lstbak = true;
					EXPECT_TRUE(same(get("DATA/" + f), lst)) << f;
				} else if (f == "USER.IDX.bak") {
					idxbak = true;
					EXPECT_TRUE(same(get("DATA/" + f), idx)) << f;
				} else if (tempname(f)) {
					temps.push_back(f);
				} else {
					EXPECT_TRUE(f == "USER.LST" || f == "USER.IDX") << f;
				}
			}
			if (lstbak && idxbak) {
				mayhavestopped(why);
				dirty = get("DATA/USER.LST") != lst || get("DATA/USER.IDX") != idx;
			} else {
				untouched(why);
			}
			if (*refuse == '\0' && !maclike()) {
				EXPECT_TRUE(temps.empty()) << "an unnamed copy has a name";
			}
			if (!(lstbak != idxbak && !lonemended) && !(!temps.empty() && !tempmended))
				continue;
			lonemended = lonemended || lstbak != idxbak;
			tempmended = tempmended || !temps.empty();

			/* What the manual tells the operator: move a .bak away; a leftover copy may stay. */
			dirty = true;
			fs::create_directories(at("moved"));
			for (const char *b : { "USER.LST.bak", "USER.IDX.bak" })
				if (fs::exists(at(std::string("DATA/") + b)))
					fs::rename(at(std::string("DATA/") + b), at(std::string("moved/") + b));
			std::vector<std::string> tempbytes;
			for (const std::string &f : temps)
				tempbytes.push_back(get("DATA/" + f));
			const std::string lstnow = get("DATA/USER.LST"), idxnow = get("DATA/USER.IDX");
			runopts again;
			again.args = { "-b", "-y" };
			o = runwith(root, "", again);
			EXPECT_EQ(o.status, 0);
			EXPECT_TRUE(same(get("DATA/USER.LST"), e.lst));
			EXPECT_TRUE(same(get("DATA/USER.IDX"), e.idx));
			EXPECT_TRUE(same(get("DATA/USER.LST.bak"), lstnow));
			EXPECT_TRUE(same(get("DATA/USER.IDX.bak"), idxnow));
			for (size_t k = 0; k < temps.size(); k++)
				EXPECT_TRUE(same(get("DATA/" + temps[k]), tempbytes[k])) << "a leftover copy was touched";
		}
	}
	EXPECT_TRUE(lonemended) << "no point left a lone .bak";
	EXPECT_TRUE(tempmended) << "no point left a copy under its own name";
}

/*
 * The look at a backup's name once it is given fails (the system can't
 * say where the name leads): the run stops having written nothing, and
 * takes the name it gave back, on a file system with unnamed files and
 * on one without.
 */
TEST_F(backupenv, backupnamethatcantbelookedat)
{
	if (interposer.empty())
		GTEST_SKIP() << "no preloaded library on this system";
	if (onwine())
		GTEST_SKIP() << "the preloaded library sees Wine's own calls, not the Windows host's";
	for (const char *refuse : { "", "tmpfile" }) {
		SCOPED_TRACE(refuse);
		runopts ro;

		std::filesystem::remove_all(at("DATA"));
		crowd();
		ro.preload = interposer;
		ro.args = { "-b", "-y" };
		ro.env = { "NAMECASE_TEST_FAILSTAT=USER.LST.bak:2", std::string("NAMECASE_TEST_REFUSE=") + refuse };
		outcome o = runwith(root, "", ro);
		EXPECT_EQ(o.status, 1);
		EXPECT_NE(o.out.find("Could not back up DATA\\USER.LST to " + std::filesystem::canonical(at("DATA")).string() +
		    "/USER.LST.bak: Input/output error.\r\nNothing was changed.\r\n"), std::string::npos) << o.out;
		untouched(refuse);
		EXPECT_EQ(namesin(at("DATA")).size(), 2u) << "a name was left behind";
	}
}

/*
 * A file system that keeps no permissions, as a kernel vfat mount
 * (EPERM for a mode it can't store) or a FUSE FAT one (ENOSYS) refuses
 * them: each backup is made all the same, with a note.
 */
TEST_F(backupenv, backupwherepermissionsarerefused)
{
	const struct {
		const char *refuse, *reason;
	} rows[] = {
		{ "mode", "Operation not permitted" },
		{ "modesys", "Function not implemented" },
		{ "mode tmpfile link", "Operation not permitted" },
	};

	if (interposer.empty())
		GTEST_SKIP() << "no preloaded library on this system";
	if (onwine())
		GTEST_SKIP() << "the preloaded library sees Wine's own calls, not the Windows host's";
	for (const auto &r : rows) {
		SCOPED_TRACE(r.refuse);
		runopts ro;

		std::filesystem::remove_all(at("DATA"));
		crowd();
		ro.preload = interposer;
		ro.args = { "-b", "-y" };
		ro.env = { std::string("NAMECASE_TEST_REFUSE=") + r.refuse };
		outcome o = runwith(root, "", ro);
		const std::string dir = std::filesystem::canonical(at("DATA")).string();
		EXPECT_EQ(o.status, 0);
		EXPECT_NE(o.out.find("Continue [y/N]: y (--yes)\r\n" + unseen() + "Note: " + dir + "/USER.LST.bak does not have the permissions of DATA\\USER.LST: " +
		    r.reason + ".\r\nNote: " + dir + "/USER.IDX.bak does not have the permissions of DATA\\USER.IDX: " +
		    r.reason + ".\r\nBacked up DATA\\USER.LST to " + dir + "/USER.LST.bak.\r\n"), std::string::npos) << o.out;
		converted(r.refuse);
		EXPECT_TRUE(same(get("DATA/USER.LST.bak"), lst));
		EXPECT_TRUE(same(get("DATA/USER.IDX.bak"), idx));
	}
}

/*
 * Under Wine, a file system without links (vfat's link fails with
 * EPERM, which reaches the Windows program as access denied): each copy
 * gets its name by the move that never replaces a file instead.  Wine's
 * server makes the links, so the preloaded library must be in it: the
 * run gets a prefix of its own, and so a server of its own, started with
 * the library (its registry copied from the suite's prefix, its drive C:
 * the same).
 */
TEST_F(backupenv, backupwithoutlinksunderwine)
{
	namespace fs = std::filesystem;

	if (!onwine())
		GTEST_SKIP() << "for the Windows program: backupnamedwholeandflushed refuses links on POSIX";
	if (interposer.empty())
		GTEST_SKIP() << "no preloaded library on this system";
	const char *suite = getenv("WINEPREFIX");
	if (suite == nullptr || !fs::is_directory(std::string(suite) + "/drive_c"))
		GTEST_SKIP() << "no Wine prefix named by WINEPREFIX to take the registry from";
	const std::string prefix = at("prefix");
	fs::create_directories(prefix + "/dosdevices");
	for (const char *f : { "system.reg", "user.reg", "userdef.reg", ".update-timestamp" })
		fs::copy_file(std::string(suite) + "/" + f, prefix + "/" + f);
	for (const auto &d : fs::directory_iterator(std::string(suite) + "/dosdevices"))
		fs::copy_symlink(d.path(), prefix + "/dosdevices/" + d.path().filename().string());
	fs::create_directory_symlink(fs::canonical(std::string(suite) + "/drive_c"), prefix + "/drive_c");
	runopts ro;

	crowd();
	ro.preload = interposer;
	ro.args = { "-b" };
	ro.env = { "NAMECASE_TEST_REFUSE=link", "WINEPREFIX=" + prefix };
	outcome o = runwith(root, "y", ro);
	std::system(("WINEPREFIX='" + prefix + "' wineserver -k 2>/dev/null").c_str());
	const std::string dir = hostshown(fs::canonical(at("DATA")).string());
	EXPECT_EQ(o.status, 0);
	EXPECT_NE(o.out.find(go + "Backed up DATA\\USER.LST to " + dir + "\\USER.LST.bak.\r\nBacked up DATA\\USER.IDX to " +
	    dir + "\\USER.IDX.bak.\r\n"), std::string::npos) << o.out;
	converted("links refused");
	EXPECT_TRUE(same(get("DATA/USER.LST.bak"), lst));
	EXPECT_TRUE(same(get("DATA/USER.IDX.bak"), idx));
	EXPECT_EQ(namesin(at("DATA")).size(), 4u) << "a copy was left behind";
}

/*
 * A /proc that is not the kernel's, whose entries for namecase's own
 * descriptors lead to USER.LST (a tmpfs over /proc, or over the
 * process's own fd folder, which leaves statfs saying procfs): the link
 * of an unnamed copy through it names USER.LST itself.  The run says so,
 * writes nothing to the user files, and a second run finds the name and
 * says what it is.  Made in a mount namespace of its own, as root.  A
 * system without unnamed files (the macOS-like build) links a copy by
 * its own name, which no /proc leads: the backup run does its job.
 */
TEST_F(backupenv, backupthroughafalseproc)
{
	const struct {
		const char *what, *script;
	} rows[] = {
		{ "a tmpfs over /proc", "mount -t tmpfs none /proc && mkdir -p /proc/self/fd && "
					"for i in $(seq 0 63); do ln -s \"$0\" /proc/self/fd/$i; done && exec \"$@\"" },
		{ "a tmpfs over its own fd folder", "mount -t tmpfs none /proc/$$/fd && "
						    "for i in $(seq 0 63); do ln -s \"$0\" /proc/$$/fd/$i; done && exec \"$@\"" },
	};
	const std::string unshare = onpath("unshare");

	if (onwine())
		GTEST_SKIP() << "a POSIX host's names for its open files";
	if (geteuid() != 0 || unshare.empty() || std::system((unshare + " -m true 2>/dev/null").c_str()) != 0)
		GTEST_SKIP() << "no mount namespace can be made here (it needs root and unshare)";
	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		runopts ro;

		std::filesystem::remove_all(at("DATA"));
		crowd();
		const std::string list = std::filesystem::canonical(at("DATA/USER.LST")).string();
		const std::string dir = std::filesystem::canonical(at("DATA")).string();
		ro.program = { unshare, "-m", "sh", "-c", r.script, list };
		for (const std::string &w : command())
			ro.program.push_back(w);
		ro.args = { "-b" };
		outcome o = runwith(root, "y", ro);
		if (maclike()) {
			EXPECT_EQ(o.status, 0);
			EXPECT_EQ(o.out, go + unseen() + "Backed up DATA\\USER.LST to " + dir + "/USER.LST.bak.\r\n"
			    "Backed up DATA\\USER.IDX to " + dir + "/USER.IDX.bak.\r\n" + expectrun(lst, idx).out);
			converted(r.what);
			EXPECT_TRUE(same(get("DATA/USER.LST.bak"), lst));
			EXPECT_TRUE(same(get("DATA/USER.IDX.bak"), idx));
			continue;
		}
		EXPECT_EQ(o.status, 1);
		EXPECT_EQ(o.out, go + "Could not back up DATA\\USER.LST to " + dir + "/USER.LST.bak: the system gave "
		    "that name to DATA\\USER.LST itself, not to the copy.\r\n"
		    "Remove that name; DATA\\USER.LST keeps its own.\r\n"
		    "Nothing was written to the user files.\r\n");
		untouched(r.what);
		EXPECT_FALSE(std::filesystem::exists(at("DATA/USER.IDX.bak")));

		runopts again;
		again.args = { "-b" };
		o = runwith(root, "y", again);
		EXPECT_EQ(o.status, 1);
		EXPECT_EQ(o.out, go + "Could not back up DATA\\USER.LST: " + dir + "/USER.LST.bak is there already, and "
		    "is not a copy of DATA\\USER.LST from before a conversion: it is DATA\\USER.LST itself, under "
		    "another name.\r\nTo make a new backup, move it away first.\r\nNothing was changed.\r\n");
		untouched(r.what);
	}
}

/*
 * A backup run cut short once both backups are named (killed at its
 * first write to a user file; under Wine, where the preloaded library
 * can't stop the Windows program there, the files it leaves are laid
 * out by hand): the same run again stops, names both .bak files, and
 * says that they may be its copies and how to go on; the preview says
 * it in the future tense; the run without -b finishes the job and keeps
 * the .bak files as they are.
 */
TEST_F(backupenv, backedupruncutshortgoeson)
{
	crowd();
	const std::string dir = hostshown(std::filesystem::canonical(at("DATA")).string()) + (onwine() ? "\\" : "/");
	if (onwine() || interposer.empty()) {
		put("DATA/USER.LST.bak", lst);
		put("DATA/USER.IDX.bak", idx);
		put("DATA/USER.IDX", expectrun(lst, idx).idx);
	} else {
		runopts ro;

		ro.preload = interposer;
		ro.args = { "-b", "-y" };
		ro.env = { "NAMECASE_TEST_FILELOG=" + at("files.log") };
		ASSERT_EQ(runwith(root, "", ro).status, 0);
		const std::string full = std::filesystem::canonical(at("DATA")).string();
		const std::vector<std::string> ev = loglines(get("files.log"));
		size_t first = 0;
		for (size_t i = 0; i < ev.size() && first == 0; i++)
			if (ev[i] == "write " + full + "/USER.LST" || ev[i] == "write " + full + "/USER.IDX")
				first = i + 1;
		ASSERT_GT(first, 0u);
		std::filesystem::remove(at("DATA/USER.LST.bak"));
		std::filesystem::remove(at("DATA/USER.IDX.bak"));
		board(lst, idx);
		ro.env = { "NAMECASE_TEST_SIGNALAT=" + std::to_string(SIGKILL) + ":" + std::to_string(first) };
		ASSERT_EQ(runwith(root, "", ro).status, 128 + SIGKILL);
	}
	const std::string lstnow = get("DATA/USER.LST"), idxnow = get("DATA/USER.IDX");
	const std::string there = "DATA\\USER.LST: " + dir + "USER.LST.bak is there already.\r\n";
	const std::string thereidx = "DATA\\USER.IDX: " + dir + "USER.IDX.bak is there already.\r\n";

	runopts ro;
	ro.args = { "-b" };
	outcome o = runwith(root, "y", ro);
	EXPECT_EQ(o.status, 1);
	EXPECT_EQ(o.out, go + unseen() + "Could not back up " + there + "Could not back up " + thereidx +
	    "Each may be the copy made by a run that did not finish: running namecase again\r\n"
	    "without --backup goes on, and keeps them as they are.\r\n"
	    "To make new backups, move them away first.\r\nNothing was changed.\r\n");
	EXPECT_TRUE(same(get("DATA/USER.LST"), lstnow) && same(get("DATA/USER.IDX"), idxnow));

	ro.args = { "-b", "-n" };
	o = runwith(root, "", ro);
	EXPECT_EQ(o.status, 1) << "a preview of what a run would stop at";
	EXPECT_NE(o.out.find("(a .bak file that exists already stops it).\r\n"
			     "Warning: a run with --backup would not back up " + there +
			     "Warning: a run with --backup would not back up " + thereidx +
			     "Each may be the copy made by a run that did not finish: a run without --backup\r\n"
			     "would go on, and keep them as they are.\r\n"
			     "To make new backups, move them away first.\r\n"), std::string::npos) << o.out;

	ro.args = { "-y" };
	o = runwith(root, "", ro);
	EXPECT_EQ(o.status, 0);
	converted("the run without -b");
	EXPECT_TRUE(same(get("DATA/USER.LST.bak"), lst));
	EXPECT_TRUE(same(get("DATA/USER.IDX.bak"), idx));
}

/* A backup that exists is named in the refusal as the file that exists: beside the link, not its target. */
TEST_F(backupenv, backuprefusalnamesthefilethatexists)
{
	board(pairlst, pairidx);
	std::filesystem::create_directories(at("store"));
	std::filesystem::rename(at("DATA/USER.LST"), at("store/real.lst"));
	std::filesystem::create_symlink("../store/real.lst", at("DATA/USER.LST"));
	put("DATA/USER.LST.bak", "an older backup");

	runopts o;
	o.args = { "-b", "-y" };
	outcome p = runwith(root, "", o);
	const std::string want = "Could not back up DATA\\USER.LST: " + hostshown(std::filesystem::canonical(at("DATA")).string() +
	    "/USER.LST.bak") + " is there already, and is not a copy of DATA\\USER.LST from before a conversion: it "
	    "holds no user's record.\r\n";
	EXPECT_EQ(p.status, 1);
	EXPECT_NE(p.out.find(want), std::string::npos) << p.out;
}

}  // namespace
