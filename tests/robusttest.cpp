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
#include "records.h"

namespace {

/* A handle of random length, up to a whole field with no NUL, from bytes a board may hold. */
std::string
randomname(std::mt19937 &g)
{
	static const std::string plain = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-'.,";
	std::string s;
	size_t len = g() % 4 == 0 ? g() % (namesize + 1) : 3 + g() % 16, i;

	for (i = 0; i < len; i++) {
		unsigned r = g() % 100;

		if (r < 60)
			s += plain[g() % plain.size()];
		else if (r < 80)
			s += ' ';
		else if (r < 90)
			s += (char)(0x80 + g() % 0x80);
		else if (r < 95)
			s += "\t\x1b\x01\x7f"[g() % 4];
		else
			s += (char)(1 + g() % 0xff);
	}
	return s;
}

struct tree {
	std::string dir, lst, idx;
};

/*
 * A random board: active and inactive users with random inact bytes, an
 * index in random order with duplicates, gaps and stale numbers, and
 * sometimes a partial last record or entry.
 */
tree
randomtree(unsigned seed)
{
	static const char *const dirs[] = { "DATA\\", "", "data/", "DATA\\\\" };
	std::mt19937 g(seed);
	tree t;
	unsigned users = g() % 40, entries = g() % 50, n;

	t.dir = dirs[g() % 4];
	for (n = 0; n <= users; n++)
		t.lst += userbytes(randomname(g), g() % 3 == 0 ? (g() % 256) | 1 : (g() % 256) & ~1u, g());
	if (g() % 5 == 0)
		t.lst += userbytes(randomname(g), 0, g()).substr(0, 1 + g() % (userrecsize - 1));
	for (n = 0; n < entries; n++) {
		unsigned number = g() % 10 == 0 ? g() % 65536 : g() % (users + 4);

		t.idx += entrybytes(randomname(g), number, g());
	}
	if (g() % 5 == 0)
		t.idx += entrybytes(randomname(g), g() % (users + 1), g()).substr(0, 1 + g() % (smalrecsize - 1));
	return t;
}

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
		ASSERT_EQ(o.out, go + e.out) << seed;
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
