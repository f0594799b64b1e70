/*
 * What namecase reaches of SETUP.DAT's path against what a DOS program
 * reaches under DOSBox, which is the judge: dosopen (dosopen.asm) opens
 * the path by INT 21h, as the board does, and copies the file it reads.
 * Each case is a tree that DOSBox mounts as drive C:, with folder sets
 * beside one another (the host's spelling alone, DOS's reading alone,
 * both, neither, another case), each folder a board of its own whose
 * USER.LST says which it is.  The preview must name exactly the folder
 * the DOS program read, or refuse; never another, never one where DOS
 * reads none.  The refusals where DOS does read a folder are listed.
 *
 * DOSBox runs headless (SDL's dummy video driver), from a configuration
 * whose [autoexec] mounts each tree in turn, enters the board's root and
 * runs the program; it is given two minutes.  Without dosbox on PATH, or
 * without the program (nasm builds it), the test is skipped and says so.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "board.h"

namespace {

namespace fs = std::filesystem;

struct spelling {
	std::string datadir;	/* as SETUP.DAT holds it */
	std::string cwd;	/* the board's root below C:\, as DOS and the host name it ('/' between) */
	std::string parent;	/* the host directory below C: that holds the folders */
	std::string spelled;	/* the last folder as a host user reads the text */
	std::string read;	/* and as DOS reads it, "" for none */
};

const std::string deep = "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF";	/* 53 below C:\ */
const std::string deepdos = "AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF";

const spelling spellings[] = {
	{ "C:\\BBS\\DATAFILES\\", "BBS", "BBS", "DATAFILES", "DATAFILE" },
	{ "c:\\bbs\\datafiles\\", "BBS", "BBS", "datafiles", "DATAFILE" },
	{ "DATAFILES\\", "BBS", "BBS", "DATAFILES", "DATAFILE" },
	{ "C:DATAFILES\\", "BBS", "BBS", "DATAFILES", "DATAFILE" },
	{ "C:\\BBS\\USER DATA\\", "BBS", "BBS", "USER DATA", "USERDATA" },
	{ "C:\\BBS\\DATA.FILES\\", "BBS", "BBS", "DATA.FILES", "DATA.FIL" },
	{ "C:\\BBS\\USERDATA2024\\", "BBS", "BBS", "USERDATA2024", "USERDATA" },
	{ "C:\\BBS\\ABCDEFGHIJ.TXTX\\", "BBS", "BBS", "ABCDEFGHIJ.TXTX", "ABCDEFGH.TXT" },
	{ "C:\\BBS\\.DATA\\", "BBS", "BBS", ".DATA", ".DAT" },
	{ "C:\\BBS\\DATA.\\", "BBS", "BBS", "DATA.", "DATA" },
	/* a host name's closing dot: DOS takes it only after a short extension */
	{ "C:\\BBS\\DATA.DIR\\", "BBS", "BBS", "data.dir.", "" },
	{ "C:\\BBS\\A.BC\\", "BBS", "BBS", "a.bc.", "a.bc." },
	{ "C: \\BBS\\DATA\\", "BBS", "BBS", "DATA", "DATA" },
	{ "C:\\BBS\\A+B\\", "BBS", "BBS", "A+B", "A+B" },
	{ "C:\\BBS\\USERDA~1\\", "BBS", "BBS", "user data", "user data" },
	{ "C:\\BBS\\USERDA~10\\", "BBS", "BBS", "user data", "user data" },
	/* DOSBox gives the second of two twins a short name of its stem */
	{ "C:\\BBS\\DATAFI~1\\", "BBS", "BBS", "datafiles", "datafiles" },
	/* what DOS finds nothing for */
	{ "C:\\BBS\\A=B\\", "BBS", "BBS", "A=B", "" },
	{ "C:\\BBS\\A,B\\", "BBS", "BBS", "A,B", "" },
	{ "C:\\BBS\\A;B\\", "BBS", "BBS", "A;B", "" },
	{ "C:\\BBS\\A[B\\", "BBS", "BBS", "A[B", "" },
	{ "C:\\BBS\\A]B\\", "BBS", "BBS", "A]B", "" },
	{ "C:\\BBS\\X.Y.Z\\", "BBS", "BBS", "X.Y.Z", "" },
	{ "C:\\BBS\\DATA..\\", "BBS", "BBS", "DATA..", "" },
	{ "C:\\BBS\\A=B\\..\\DATA\\", "BBS", "BBS", "DATA", "" },
	{ " C:\\BBS\\DATA\\", "BBS", "BBS", "DATA", "" },
	/* what DOSBox finds and namecase refuses: DOS may not find it */
	{ "C:\\..\\BBS\\DATA\\", "BBS", "BBS", "DATA", "DATA" },
	{ "C:\\BBS\\X\\...\\DATA\\", "BBS", "", "DATA", "DATA" },
	{ "C:\\BBS\\DAT*\\", "BBS", "BBS", "DAT*", "DAT*" },	/* not under Wine: Windows has no such name */
	/* the whole path: 79 characters after C: with USER.LST, then 80 */
	{ "C:\\" + deepdos + "\\GGGGGG\\HHH\\DATA\\", "BBS", deep + "/GGGGGG/HHH", "DATA", "DATA" },
	{ "C:\\" + deepdos + "\\GGGGGG\\HHHH\\DATA\\", "BBS", deep + "/GGGGGG/HHHH", "DATA", "" },
	/* a closing dot counts in the path DOS makes: 79 without it, 80 with it */
	{ "GGGGGG.\\HHH\\DATA\\", deep, deep + "/GGGGGG/HHH", "DATA", "DATA" },
	{ "GGGGGG.\\HHHH\\DATA\\", deep, deep + "/GGGGGG/HHHH", "DATA", "" },
	/* and from a deep current directory: 53 + 1 + 25, then 80 */
	{ "GGGGGG\\HHHH\\DATA\\", deep, deep + "/GGGGGG/HHHH", "DATA", "DATA" },
	{ "GGGGGGG\\HHHH\\DATA\\", deep, deep + "/GGGGGGG/HHHH", "DATA", "" },
};

std::string
lower(std::string s)
{
	for (char &c : s)
		if (c >= 'A' && c <= 'Z')
			c = (char)(c - 'A' + 'a');
	return s;
}

/* More folder sets for a spelling: twins that fit 8.3 beside a long name of their stem. */
const struct {
	const char *datadir;
	std::vector<std::string> set;
} moresets[] = {
	{ "C:\\BBS\\DATAFI~1\\", { "DATAFI", "datafi", "datafiles" } },
	{ "C:\\BBS\\USERDA~1\\", { "USERDATA", "userdata", "user data" } },
};

/* The folder sets beside one another for s: its spelling, DOS's reading, both, neither, in other cases. */
std::vector<std::vector<std::string>>
foldersets(const spelling &s)
{
	std::vector<std::vector<std::string>> sets = { { s.spelled }, {} };

	if (!s.read.empty() && s.read != s.spelled) {
		sets.push_back({ s.read });
		if (lower(s.read) != lower(s.spelled) || s.read.back() == '.' || s.spelled.back() == '.')
			sets.push_back({ s.spelled, s.read });
		sets.push_back({ lower(s.read) });
	}
	if (lower(s.spelled) != s.spelled)
		sets.push_back({ lower(s.spelled) });
	for (const auto &m : moresets)
		if (s.datadir == m.datadir)
			sets.push_back(m.set);
	return sets;
}

/* Which board a file read is: its handle "BOARD N K", or what DOS said ("!0003": path not found). */
std::string
boardof(const std::string &bytes)
{
	size_t at = bytes.find("BOARD ");

	if (bytes.empty() || bytes[0] == '!')
		return bytes.empty() ? "nothing" : bytes;
	return at == std::string::npos ? "another file" : bytes.substr(at, bytes.find('\0', at) - at);
}

struct trial {
	const spelling *s;
	std::vector<std::string> folders;
	std::string dir;	/* the tree DOSBox mounts as C: */
};

class dosjudge : public run {};

TEST_F(dosjudge, readsthepathasdos)
{
	const std::string dosbox = onpath("dosbox"), program = DOSOPEN_COM;
	std::vector<trial> trials;
	const std::string conf = "[sdl]\noutput=surface\n[cpu]\ncycles=max\n[mixer]\nnosound=true\n"
	    "[speaker]\npcspeaker=false\n[autoexec]\nmount d \"" + at("tools") + "\"\nD:\\RUN.BAT\n";
	std::string batch;	/* too long for [autoexec] */
	std::vector<std::string> refusals;
	int st;

	if (dosbox.empty())
		GTEST_SKIP() << "dosbox is not installed: the path is not judged by DOSBox here";
	if (program.empty() || !fs::exists(program))
		GTEST_SKIP() << "nasm is not installed: the DOS program that judges the path was not built";
	fs::create_directories(at("tools"));
	fs::copy_file(program, at("tools/DOSOPEN.COM"));
	for (const spelling &s : spellings) {
		if (onwine() && (s.spelled.find_first_of("*") != std::string::npos))
			continue;
		for (const std::vector<std::string> &set : foldersets(s)) {
			const std::string n = std::to_string(trials.size()), c = "c" + n;
			std::string dosdir;

			trials.push_back({ &s, set, at(c) });
			fs::create_directories(at(c + "/" + s.cwd));
			put(c + "/" + s.cwd + "/SETUP.DAT", setupbytes(s.datadir, 1));
			for (size_t k = 0; k < set.size(); k++) {
				const std::string f = c + "/" + (s.parent.empty() ? "" : s.parent + "/") + set[k];

				put(f + "/USER.LST", userlist({ { "SYSOP", 0 }, { "BOARD " + n + " " + std::to_string(k), 0 } }));
				put(f + "/USER.IDX", nameindex({ { "BOARD " + n + " " + std::to_string(k), 1 } }));
			}
			put("tools/P" + n + ".TXT", s.datadir + "USER.LST");
			dosdir = s.cwd;
			std::replace(dosdir.begin(), dosdir.end(), '/', '\\');
			batch += "mount -u c\r\nmount c \"" + at(c) + "\"\r\nc:\r\ncd \\" + dosdir + "\r\nD:\\DOSOPEN.COM D:\\R" +
			    n + ".TXT @D:\\P" + n + ".TXT\r\n";
		}
	}
	batch += "exit\r\n";
	put("tools/RUN.BAT", batch);
	put("dosbox.conf", conf);
	const std::string cmd = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 '" + dosbox + "' -conf '" +
	    at("dosbox.conf") + "' -noconsole >'" + at("dosbox.log") + "' 2>&1";
	st = std::system(cmd.c_str());
	ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << cmd << "\n" << get("dosbox.log");
	ASSERT_TRUE(fs::exists(at("tools/R0.TXT"))) << "DOSBox ran nothing: " << get("dosbox.log");

	for (size_t i = 0; i < trials.size(); i++) {
		const trial &t = trials[i];
		const std::string n = std::to_string(i), dosread = fs::exists(at("tools/R" + n + ".TXT")) ?
		    get("tools/R" + n + ".TXT") : "";
		const std::string board = t.dir + "/" + t.s->cwd;
		runopts o;
		std::string which, line = "USER.LST is ";
		size_t from, to;

		o.args = { "-n" };
		o.env = { "NAMECASE_DRIVE_C=" + t.dir };
		outcome r = runwith(board, "", o);
		std::string folders;
		for (const std::string &f : t.folders)
			folders += " \"" + f + "\"";
		SCOPED_TRACE(t.s->datadir + " beside" + folders + ", from C:\\" + t.s->cwd);
		if (t.s->read.empty()) {
			EXPECT_TRUE(dosread.empty() || dosread[0] == '!') << "the table says DOS reads no folder here";
		}
		from = r.out.find(line);
		if (r.status != 0 || from == std::string::npos) {
			EXPECT_EQ(r.status, 1) << r.out;
			if (!dosread.empty() && dosread[0] != '!')
				refusals.push_back(t.s->datadir + " beside" + folders + ": " +
				    r.out.substr(r.out.find("not found.\r\n") + 12));
			continue;
		}
		to = r.out.find("\r\n", from);
		which = r.out.substr(from + line.size(), to - from - line.size());
		for (size_t k = 0; k < t.folders.size(); k++) {
			const std::string f = t.dir + "/" + (t.s->parent.empty() ? "" : t.s->parent + "/") + t.folders[k];

			if (which == hostshown(f + "/USER.LST")) {
				EXPECT_EQ(boardof(dosread), boardof(get(f.substr(root.size() + 1) + "/USER.LST")))
				    << "namecase reads " << which << ", DOS another folder, or none";
				which.clear();
			}
		}
		EXPECT_EQ(which, "") << "namecase reads a folder that is none of the boards";
	}
	for (const std::string &r : refusals)
		std::cout << "refused where DOS reads a folder: " << r;
}

}  // namespace
