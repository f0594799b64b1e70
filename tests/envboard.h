/*
 * What the tests of the utility in a careless or hostile world share with
 * the backup's: a crowded board the test keeps and what a run may leave of
 * it, a board of two users, and the library preloaded into the utility,
 * with its file log.
 */
#ifndef ENVBOARD_H
#define ENVBOARD_H

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board.h"
#include "expect.h"
#include "records.h"

#ifndef NAMECASE_INTERPOSE
#define NAMECASE_INTERPOSE ""	/* no library can be preloaded here */
#endif

inline const std::string interposer = NAMECASE_INTERPOSE;

enum { crowdsize = 400 };	/* users: their console text outgrows any console buffer */

/* A board whose user files the test keeps (lst, idx), and what a run may leave of them. */
class envboard : public run {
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
};

/* A board of two: the sysop, and a user whose handle a run converts. */
inline const std::string pairlst = userlist({ { "SYSOP", 0 }, { "ANN LEE", 0 } });
inline const std::string pairidx = nameindex({ { "ANN LEE", 1 } });

/* One event of the preloaded library's file log. */
struct fileevent {
	std::string what;	/* "open", "write", "sync", "close", "name" or "noname" */
	long long off;		/* where a pwrite wrote, or -1 */
	long long len;		/* bytes written */
	std::string name;	/* the file's full name */
};

inline std::vector<fileevent>
fileevents(const std::string &log)
{
	std::vector<fileevent> ev;
	std::istringstream in(log);
	std::string line;

	while (std::getline(in, line)) {
		std::istringstream l(line);
		fileevent e;

		if (l >> e.what >> e.off >> e.len && l.get() == ' ' && std::getline(l, e.name))
			ev.push_back(e);
		else
			ADD_FAILURE() << "a line the file log should not hold: " << line;
	}
	return ev;
}

#endif
