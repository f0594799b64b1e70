/*
 * Short names against DOSBox itself, where it is installed: trees of long
 * host names, one directory a case, that DOSBox mounts as its drive C:.
 * Its own "dir" lists the short names it makes, and its "copy" shows
 * which folder a short name reaches (each holds a WHO.TXT that says its
 * host name).  The mapper must find the folder DOSBox reaches, or
 * nothing; and for a long name alone in its directory, its short form
 * must be the one DOSBox lists.  So too for ".." from a current
 * directory reached through a symbolic link.
 *
 * DOSBox runs headless (SDL's dummy video driver), from a configuration
 * whose [autoexec] mounts the tree, writes what it finds into files there
 * and exits; it is given a minute.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "boardpath.h"

namespace {

namespace fs = std::filesystem;

struct shortcase {
	std::vector<std::string> folders;	/* long host names, side by side */
	std::string text;		/* the component a board would name */
	std::string want;		/* the folder the mapper finds, or "" for none */
};

const shortcase cases[] = {
	{ { "user data" }, "USERDA~1", "user data" },
	{ { "data.files" }, "DATA~1.FIL", "data.files" },
	{ { "a b.c d" }, "AB~1.CD", "a b.c d" },
	{ { "user.list.file" }, "USER~1.FIL", "user.list.file" },
	{ { "abcdefgh.ijkl" }, "ABCDEF~1.IJK", "abcdefgh.ijkl" },
	{ { "trailing." }, "TRAILING", "trailing." },
	{ { "x.y" }, "X.Y", "x.y" },
	{ { "Program Files" }, "PROGRA~1", "Program Files" },
	{ { "my-dir name" }, "MY-DIR~1", "my-dir name" },
	{ { "abc.de f" }, "ABC~1.DEF", "abc.de f" },
	{ { "12345678901" }, "123456~1", "12345678901" },
	{ { "Mixed Case Name" }, "mixedc~1", "Mixed Case Name" },
	{ { "ab.cdef" }, "AB~1.CDE", "ab.cdef" },
	/* two long names with one stem, numbered in an order of DOSBox's own */
	{ { "user data", "user dat2" }, "USERDA~1", "" },
	{ { "user data", "user dat2" }, "USERDA~2", "" },
	/* a folder named like the short name beside the long one: DOSBox enters the long one */
	{ { "user data", "userda~1" }, "USERDA~1", "" },
	{ { "user data" }, "USERDA~2", "" },
	/* a long name DOSBox shortens by a rule not known here, beside one it is known to */
	{ { "userdata+c", "userdata_c" }, "USERDA~1", "" },
	{ { "userdata\xc3\xa9x", "userdata_c" }, "USERDA~1", "" },
	{ { ".userdata x", "userdata_c" }, "USERDA~1", "" },
	{ { "userdata~x", "userdata_c" }, "USERDA~1", "" },
	{ { "abcdefgh.i.j" }, "ABCDEF~1.J", "" },
};
const int ncases = sizeof cases / sizeof cases[0];

/* dosbox on PATH, or "". */
std::string
dosbox(void)
{
	const char *path = getenv("PATH");
	std::stringstream dirs(path != nullptr ? path : "");
	std::string d;

	while (std::getline(dirs, d, ':'))
		if (!d.empty() && access((d + "/dosbox").c_str(), X_OK) == 0)
			return d + "/dosbox";
	return "";
}

std::string
slurp(const std::string &name)
{
	std::ifstream f(name, std::ios::binary);
	std::stringstream s;

	s << f.rdbuf();
	return f ? s.str() : "";
}

void
spit(const std::string &name, const std::string &text)
{
	std::ofstream f(name, std::ios::binary);

	f << text;
	ASSERT_TRUE(f.good()) << name;
}

/* The short names of the folders DOSBox's dir listed in out: "STEM~1.EXT", or "NAME". */
std::vector<std::string>
listed(const std::string &out)
{
	std::vector<std::string> names;
	std::stringstream lines(out);
	std::string line, name, ext;

	while (std::getline(lines, line)) {
		std::stringstream words(line);

		if (line.find("<DIR>") == std::string::npos || !(words >> name) || name == "." || name == "..")
			continue;
		if (words >> ext && ext != "<DIR>")
			name += "." + ext;
		names.push_back(name);
	}
	return names;
}

class dosboxjudge : public ::testing::Test {
protected:
	std::string top;

	void SetUp() override
	{
		std::string t = fs::temp_directory_path().string() + "/namecase.XXXXXX";

		if (dosbox().empty())
			GTEST_SKIP() << "dosbox is not installed: short names are not checked against DOSBox here";
		ASSERT_NE(mkdtemp(t.data()), nullptr);
		top = t;
	}
	void TearDown() override
	{
		std::error_code ec;

		if (!top.empty())
			fs::remove_all(top, ec);
	}
};

TEST_F(dosboxjudge, shortnames)
{
	std::string conf = "[sdl]\noutput=surface\n[cpu]\ncycles=max\n[mixer]\nnosound=true\n"
	    "[speaker]\npcspeaker=false\n[autoexec]\nmount c " + top + "/c\nc:\n";
	std::string cmd;
	int i, st;

	for (i = 0; i < ncases; i++) {
		const std::string d = top + "/c/D" + std::to_string(i);

		for (const std::string &f : cases[i].folders) {
			fs::create_directories(d + "/" + f);
			spit(d + "/" + f + "/WHO.TXT", f);
		}
		conf += "dir D" + std::to_string(i) + " > C:\\L" + std::to_string(i) + ".TXT\n";
		conf += "copy D" + std::to_string(i) + "\\" + cases[i].text + "\\WHO.TXT C:\\R" +
		    std::to_string(i) + ".TXT\n";
	}
	conf += "exit\n";
	spit(top + "/dosbox.conf", conf);
	cmd = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 '" + dosbox() + "' -conf '" + top +
	    "/dosbox.conf' -noconsole >'" + top + "/dosbox.log' 2>&1";
	st = std::system(cmd.c_str());
	ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << cmd << "\n" << slurp(top + "/dosbox.log");
	ASSERT_NE(slurp(top + "/c/L0.TXT"), "") << "DOSBox listed nothing: " << slurp(top + "/dosbox.log");

	setenv("NAMECASE_DRIVE_C", (top + "/c").c_str(), 1);
	for (i = 0; i < ncases; i++) {
		const shortcase &c = cases[i];
		const std::string n = std::to_string(i);
		const std::string reached = slurp(top + "/c/R" + n + ".TXT");
		const std::string text = "C:\\D" + n + "\\" + c.text + "\\WHO.TXT";
		std::string leaf, name;
		hintline hint;
		dosplace at;
		int dir;

		if (c.folders.size() == 1 && c.want == c.folders[0]) {
			std::string stem, ext;
			const std::vector<std::string> names = listed(slurp(top + "/c/L" + n + ".TXT"));

			if (dosboxshort(c.folders[0], stem, ext)) {
				EXPECT_EQ(names, std::vector<std::string>{ stem + "~1" + (ext.empty() ? "" : "." + ext) })
				    << c.folders[0];
			}
		}
		if (hostpath(text.c_str(), dir, leaf, name, hint, at) == 0) {
			close(dir);
			EXPECT_EQ(name, top + "/c/D" + n + "/" + c.want + "/WHO.TXT") << text;
			EXPECT_EQ(reached, c.want) << text << ": DOSBox reaches another folder, or none";
		} else {
			EXPECT_EQ(c.want, "") << text << ": not found";
		}
	}
	unsetenv("NAMECASE_DRIVE_C");
}

/*
 * ".." from a current directory reached through a symbolic link: DOSBox
 * takes it by name, from C:\BBS to C:\, where the system goes from the
 * link's target.  Run from the link with PWD naming it, the mapper must
 * reach what DOSBox reaches, or nothing.
 */
TEST_F(dosboxjudge, dotdotthroughalink)
{
	const std::string c = top + "/c";
	std::string conf = "[sdl]\noutput=surface\n[cpu]\ncycles=max\n[mixer]\nnosound=true\n"
	    "[speaker]\npcspeaker=false\n[autoexec]\nmount c " + c + "\nc:\ncd BBS\n"
	    "copy ..\\DATA\\WHO.TXT C:\\R.TXT\nexit\n";
	std::string cmd, leaf, name, here;
	hintline hint;
	dosplace at;
	char *cwd;
	int st, dir, rc;

	for (const char *d : { "DATA", "boards/DATA", "boards/one" }) {
		fs::create_directories(c + "/" + d);
		spit(c + "/" + d + "/WHO.TXT", d);
	}
	fs::create_directory_symlink("boards/one", c + "/BBS");
	spit(top + "/dosbox.conf", conf);
	cmd = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 '" + dosbox() + "' -conf '" + top +
	    "/dosbox.conf' -noconsole >'" + top + "/dosbox.log' 2>&1";
	st = std::system(cmd.c_str());
	ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << cmd << "\n" << slurp(top + "/dosbox.log");
	EXPECT_EQ(slurp(c + "/R.TXT"), "DATA") << "DOSBox reaches another folder, or none";

	cwd = getcwd(nullptr, 0);
	ASSERT_NE(cwd, nullptr);
	here = cwd;
	free(cwd);
	ASSERT_EQ(chdir((c + "/BBS").c_str()), 0);
	setenv("NAMECASE_DRIVE_C", c.c_str(), 1);
	setenv("PWD", (c + "/BBS").c_str(), 1);
	rc = hostpath("..\\DATA\\WHO.TXT", dir, leaf, name, hint, at);
	if (rc == 0) {
		close(dir);
		EXPECT_EQ(name, c + "/DATA/WHO.TXT") << "the mapper reaches another folder than DOSBox";
	}
	EXPECT_EQ(chdir(here.c_str()), 0);
	setenv("PWD", here.c_str(), 1);
	unsetenv("NAMECASE_DRIVE_C");
}

}  // namespace
