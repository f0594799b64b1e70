/*
 * The real binary in a careless world: standard descriptors closed when
 * it starts, user files it may not open, a disk that refuses to flush.
 * The files must end as one whole run leaves them, or as they were, or as
 * a run stopped part way may leave them; never with console text in them;
 * and the exit status must say which.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "board.h"
#include "expect.h"
#include "records.h"

#ifndef NAMECASE_INTERPOSE
#define NAMECASE_INTERPOSE ""	/* no library can be preloaded here */
#endif

namespace {

const std::string interposer = NAMECASE_INTERPOSE;

enum {
	crowdsize = 400,	/* users: their console text outgrows any console buffer */
	stdinbit = 1 << 0,	/* runopts.closed bits */
	stdoutbit = 1 << 1,
	stderrbit = 1 << 2,
};

/* Texts only the console gets. */
const char *const consoletexts[] = { "Processing", "BOSKAN util", "Continue [y/N]", "not found" };

/* Two files equal byte for byte, or where they first differ. */
::testing::AssertionResult
same(const std::string &got, const std::string &want)
{
	size_t i;

	if (got == want)
		return ::testing::AssertionSuccess();
	for (i = 0; i < got.size() && i < want.size() && got[i] == want[i]; i++)
		;
	return ::testing::AssertionFailure() << "sizes " << got.size() << " and " << want.size() <<
	    ", first difference at byte " << i;
}

class hostile : public run {
protected:
	std::string lst, idx;

	/*
	 * A board of crowdsize users, every seventh inactive, and an index in
	 * shuffled order: the "Processing" lines come to more than 8 KB, so
	 * console text sent into a user file would reach it during the run.
	 */
	void crowd()
	{
		std::mt19937 g(7);
		std::vector<unsigned> order;
		unsigned n;

		lst = userbytes("BOARD RECORD ZERO", 0, 0);
		for (n = 1; n <= crowdsize; n++) {
			lst += userbytes("USER NUMBER " + std::to_string(n) + " OF THE BOARD", n % 7 == 0, n);
			order.push_back(n);
		}
		std::shuffle(order.begin(), order.end(), g);
		idx.clear();
		for (unsigned k : order)
			idx += entrybytes("USER NUMBER " + std::to_string(k), k, k);
		std::filesystem::remove_all(at("DATA"));
		board(lst, idx);
	}

	void untouched(const std::string &why) const
	{
		EXPECT_TRUE(same(get("DATA/USER.LST"), lst)) << why;
		EXPECT_TRUE(same(get("DATA/USER.IDX"), idx)) << why;
		EXPECT_TRUE(same(get("SETUP.DAT"), setupbytes("DATA\\", 7))) << why;
	}

	void converted(const std::string &why) const
	{
		const expected e = expectrun(lst, idx);

		EXPECT_TRUE(same(get("DATA/USER.LST"), e.lst)) << why;
		EXPECT_TRUE(same(get("DATA/USER.IDX"), e.idx)) << why;
		EXPECT_TRUE(same(get("SETUP.DAT"), setupbytes("DATA\\", 7))) << why;
	}

	/* What a run stopped anywhere may leave. */
	void mayhavestopped(const std::string &why) const
	{
		std::string how;

		EXPECT_TRUE(mayfollow(lst, get("DATA/USER.LST"), userrecsize, 1, how)) << why << ": " << how;
		EXPECT_TRUE(mayfollow(idx, get("DATA/USER.IDX"), smalrecsize, 0, how)) << why << ": " << how;
		EXPECT_TRUE(same(get("SETUP.DAT"), setupbytes("DATA\\", 7))) << why;
	}

	void noconsoletext(const std::string &why) const
	{
		for (const char *f : { "SETUP.DAT", "DATA/USER.LST", "DATA/USER.IDX" }) {
			const std::string bytes = get(f);

			for (const char *t : consoletexts)
				EXPECT_EQ(bytes.find(t), std::string::npos) << why << ": \"" << t << "\" in " << f;
		}
	}
};

/*
 * Descriptors 0, 1 and 2 really closed when the program starts, as a cron
 * job or a launcher may leave them.  None of them may go to a user file:
 * with standard input there the run does its whole job and says nothing;
 * without it the key can't be read and nothing is opened.
 */
TEST_F(hostile, closedstandarddescriptors)
{
	const struct {
		int closed;
		int status;
		bool keyread;
	} rows[] = {
		{ stdoutbit, 0, true },
		{ stdoutbit | stderrbit, 0, true },
		{ stderrbit, 0, true },
		{ stdinbit, 1, false },
		{ stdinbit | stdoutbit, 1, false },
		{ stdinbit | stdoutbit | stderrbit, 1, false },
	};

	for (const auto &r : rows) {
		const std::string why = "closed " + std::to_string(r.closed);
		runopts ro;

		crowd();
		ro.closed = r.closed;
		outcome o = runwith(root, "y", ro);
		EXPECT_EQ(o.status, r.status) << why;
		const std::string shown = r.keyread ? go + expectrun(lst, idx).out : banner;
		EXPECT_TRUE(o.out == (r.closed & stdoutbit ? "" : shown)) << why << ": " << o.out.size();
		EXPECT_EQ(o.err, "") << why;
		if (r.keyread)
			converted(why);
		else
			untouched(why);
		noconsoletext(why);
	}
}

/*
 * A user file that is there but may not be read and written, for the user
 * the run has (never root, who may open anything): the not-found line,
 * then the reason naming that very file, and nothing changed.  The last
 * row shows that the same user gets through the same tree when the modes
 * allow it, so that a refusal for another cause could not pass.
 */
TEST_F(hostile, userfilethatcannotbeopened)
{
	const struct {
		const char *file;	/* made unusable, or nullptr */
		mode_t mode;
		const char *dos;	/* its name as the run builds it */
	} rows[] = {
		{ "DATA/USER.LST", 0444, "DATA\\USER.LST" },
		{ "DATA/USER.LST", 0200, "DATA\\USER.LST" },
		{ "DATA/USER.IDX", 0444, "DATA\\USER.IDX" },
		{ "DATA/USER.IDX", 0000, "DATA\\USER.IDX" },
		{ nullptr, 0, nullptr },
	};
	const std::vector<user> users = { { "SYSOP", 0 }, { "ANN LEE", 0 }, { "BOB", 0 } };
	const std::vector<entry> entries = { { "BOB", 2 }, { "ANN LEE", 1 } };

	for (const auto &r : rows) {
		const std::string why = r.file != nullptr ? r.file : "every file readable and writable";
		runopts ro;

		lst = userlist(users);
		idx = nameindex(entries);
		std::filesystem::remove_all(at("DATA"));
		board(lst, idx);
		giveaway(root);
		if (r.file != nullptr) {
			ASSERT_EQ(chmod(at(r.file).c_str(), r.mode), 0);
		}
		ro.unprivileged = true;
		outcome o = runwith(root, "y", ro);
		if (r.file != nullptr) {
			ASSERT_EQ(chmod(at(r.file).c_str(), 0644), 0);
		}
		if (r.file == nullptr) {
			EXPECT_EQ(o.status, 0) << why;
			EXPECT_EQ(o.out, go + processing({ "ANN LEE", "BOB" })) << why;
			converted(why);
			continue;
		}
		EXPECT_EQ(o.status, 1) << why;
		EXPECT_EQ(o.out, go + r.dos + " not found.\r\n" + r.dos + ": " + sysword("Permission denied") +
		    "; namecase needs to read and write it.\r\n") << why;
		EXPECT_EQ(o.err, "") << why;
		untouched(why);
	}
}

/*
 * A flush the disk refuses, for either user file, through the preloaded
 * library: the file and the system's reason, the lines that say the run
 * stopped, status 1, files a stopped run may leave; and a second run on a
 * mended disk ends as one clean run.
 */
TEST_F(hostile, failedflush)
{
	const struct {
		const char *tail;	/* the flush of the file whose name ends so fails */
		const char *dos;
	} rows[] = {
		{ "/DATA/USER.LST", "DATA\\USER.LST" },
		{ "/DATA/USER.IDX", "DATA\\USER.IDX" },
	};

	if (interposer.empty())
		GTEST_SKIP() << "no preloaded library on this system";
	for (const auto &r : rows) {
		runopts ro;

		crowd();
		const expected e = expectrun(lst, idx);
		ro.preload = interposer;
		ro.env = { std::string("NAMECASE_TEST_FAILSYNC=") + r.tail };
		outcome o = runwith(root, "y", ro);
		EXPECT_EQ(o.status, 1) << r.tail;
		EXPECT_TRUE(o.out == go + e.out + "Could not flush " + r.dos + ": " + sysword("Input/output error") + ".\r\n" +
		    stopped) << r.tail << ": " << o.out.substr(o.out.size() < 300 ? 0 : o.out.size() - 300);
		EXPECT_EQ(o.err, "") << r.tail;
		mayhavestopped(r.tail);

		o = yes();
		EXPECT_EQ(o.status, 0) << r.tail;
		converted(r.tail);
	}
}

/* The events the preloaded library logged for the file of this full name. */
std::vector<std::string>
eventsof(const std::string &log, const std::string &name)
{
	std::vector<std::string> ev;
	std::istringstream in(log);
	std::string line;
	size_t sp;

	while (std::getline(in, line))
		if ((sp = line.find(' ')) != std::string::npos && line.substr(sp + 1) == name)
			ev.push_back(line.substr(0, sp));
	return ev;
}

/*
 * A clean run flushes each user file after its last write and closes it
 * just after, once; SETUP.DAT is never written.  On POSIX each file that
 * is opened for writing is first looked at through a descriptor for
 * reading only (its flags, other writers), which is closed before the
 * file is opened again: two closes in all, the first before any write.
 * The Windows program opens each file once.
 */
TEST_F(hostile, userfilesflushedbeforeclose)
{
	if (interposer.empty())
		GTEST_SKIP() << "no preloaded library on this system";
	const long closes = onwine() ? 1 : 2;
	runopts ro;

	crowd();
	ro.preload = interposer;
	ro.env = { "NAMECASE_TEST_FILELOG=" + at("files.log") };
	outcome o = runwith(root, "y", ro);
	EXPECT_EQ(o.status, 0);
	EXPECT_TRUE(o.out == go + expectrun(lst, idx).out);
	converted("with the file log");

	const std::string log = get("files.log");
	for (const char *f : { "DATA/USER.LST", "DATA/USER.IDX" }) {
		std::vector<std::string> ev = eventsof(log, std::filesystem::canonical(at(f)).string());

		ASSERT_GE(ev.size(), 3u) << f << "\n" << log;
		EXPECT_NE(std::find(ev.begin(), ev.end(), "write"), ev.end()) << f;
		EXPECT_EQ(ev[ev.size() - 2], "sync") << f;
		EXPECT_EQ(ev.back(), "close") << f;
		EXPECT_EQ(std::count(std::find(ev.begin(), ev.end(), "write"), ev.end(), "close"), 1) << f;
		EXPECT_EQ(std::count(ev.begin(), ev.end(), "close"), closes) << f;
	}
	std::vector<std::string> ev = eventsof(log, std::filesystem::canonical(at("SETUP.DAT")).string());
	EXPECT_EQ(std::count(ev.begin(), ev.end(), "write"), 0) << log;
	EXPECT_EQ(std::count(ev.begin(), ev.end(), "close"), closes) << log;
}

}  // namespace
