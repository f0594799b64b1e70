/*
 * The run's fuzz target, without libFuzzer: every seed, as a test of its
 * own; and, for a coverage run, each input of the corpora named in
 * NAMECASE_FUZZ_CORPUS (directories, separated by colons).  An input
 * that breaks a promise aborts with the target's line.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "fuzzseeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

void
replay(const std::string &in)
{
	LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(in.data()), in.size());
}

TEST(fuzz, seeds)
{
	for (const std::string &s : runseeds())
		replay(s);
}

TEST(fuzz, corpus)
{
	const char *dirs = getenv("NAMECASE_FUZZ_CORPUS");
	std::string dir;
	long n = 0;

	if (dirs == nullptr || *dirs == '\0')
		GTEST_SKIP() << "no NAMECASE_FUZZ_CORPUS";
	std::istringstream list(dirs);
	while (std::getline(list, dir, ':')) {
		for (const auto &e : std::filesystem::directory_iterator(dir)) {
			std::ifstream f(e.path(), std::ios::binary);
			const std::string in((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());

			ASSERT_FALSE(f.bad()) << e.path();
			replay(in);
			n++;
		}
	}
	EXPECT_GT(n, 0) << "no input in " << dirs;
}

}  // namespace
