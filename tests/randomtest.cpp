/*
 * The real binary on damaged and random boards, and runs cut off by
 * SIGKILL: the files must always be what the rules make of them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <random>
#include <string>
#include <vector>

#include "board.h"
#include "expect.h"
#include "randomboard.h"
#include "records.h"

namespace {

TEST_F(run, randomboards)
{
	for (unsigned seed = 1; seed <= 150; seed++) {
		tree t = randomtree(seed);
		std::string data = t.dir.empty() ? "" : "DATA/";

		std::filesystem::remove_all(at("DATA"));
		put("SETUP.DAT", setupbytes(t.dir, seed));
		put(data + "USER.LST", t.lst);
		put(data + "USER.IDX", t.idx);
		const expected e = expectrun(t.lst, t.idx);
		outcome o = yes();
		ASSERT_EQ(o.status, 0) << seed;
		ASSERT_EQ(o.out, go + unseen(t.dir) + e.out) << seed;
		ASSERT_TRUE(get(data + "USER.LST") == e.lst) << seed;
		ASSERT_TRUE(get(data + "USER.IDX") == e.idx) << seed;
		ASSERT_TRUE(get("SETUP.DAT") == setupbytes(t.dir, seed)) << seed;
	}
}

/*
 * A run on a large board killed at points all through it, then run again
 * to the end: both files as one uninterrupted run leaves them.
 */
TEST_F(run, killedrunsfinishonasecondrun)
{
	std::mt19937 g(42);
	std::vector<unsigned> order;
	std::string lst = userbytes("BOARD RECORD ZERO", 0, 0), idx;
	const unsigned users = 20000;
	unsigned n;

	for (n = 1; n <= users; n++) {
		lst += userbytes("USER NUMBER " + std::to_string(n) + " OF THE BOARD", n % 11 == 0, n);
		order.push_back(n);
	}
	std::shuffle(order.begin(), order.end(), g);
	for (unsigned k : order)
		idx += entrybytes("USER NUMBER " + std::to_string(k), k, k);

	board(lst, idx);
	ASSERT_EQ(yes().status, 0);
	const std::string wantlst = get("DATA/USER.LST"), wantidx = get("DATA/USER.IDX");
	const expected e = expectrun(lst, idx);
	ASSERT_TRUE(wantlst == e.lst && wantidx == e.idx);

	for (long point : { 1L, 9000L, 60000L, 200000L, 450000L, 700000L }) {
		std::string why;

		board(lst, idx);
		outcome o = runprog(root, "y", {}, 0, point);
		EXPECT_EQ(o.status, 128 + SIGKILL) << point;
		EXPECT_TRUE(mayfollow(lst, get("DATA/USER.LST"), userrecsize, 1, why)) << point << why;
		EXPECT_TRUE(mayfollow(idx, get("DATA/USER.IDX"), smalrecsize, 0, why)) << point << why;
		EXPECT_EQ(yes().status, 0);
		EXPECT_TRUE(get("DATA/USER.LST") == wantlst) << point;
		EXPECT_TRUE(get("DATA/USER.IDX") == wantidx) << point;
	}
}

}  // namespace
