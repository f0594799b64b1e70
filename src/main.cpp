/*
 * namecase: the command line.  Without arguments it is the plain run;
 * options ask for a preview, a backup, no prompt, or only the handles in
 * upper case.
 */
#include <cstdio>
#include <cstring>

#include <getopt.h>

#include <string>

#include "host.h"
#include "keep.h"
#include "namecase.h"

static const char usage[] =
    "usage: namecase [-bnuy] [--keep FILE] [-h | -V]\n"
    "       namecase [-ny] (--restore | --restore-from DIR) [--only FILE]\n";

static const char help[] =
    "\n"
    "Title-case the handle of every active user of a BOSKAN board, in USER.LST\n"
    "and USER.IDX, in place, found through SETUP.DAT in the current directory\n"
    "(run it from the board's root).  Without options it explains itself and\n"
    "asks before it changes anything.\n"
    "\n"
    "  -n, --dry-run     show what would change; open every file for reading\n"
    "                    only and write nothing\n"
    "  -u, --upper-only  convert only handles that hold no lower-case letter\n"
    "      --keep FILE   leave as they are the handles listed in FILE, one a line\n"
    "  -y, --yes         do not ask: go on as if y had been typed\n"
    "  -b, --backup      copy USER.LST and USER.IDX to USER.LST.bak and\n"
    "                    USER.IDX.bak beside them before the first write\n"
    "      --restore     put back the handles namecase changed, from USER.LST.bak\n"
    "                    and USER.IDX.bak, where they still hold what it made\n"
    "      --restore-from DIR  the same, from the copy of USER.LST and USER.IDX\n"
    "                    in the folder DIR\n"
    "      --only FILE   with a restore: put back only the handles listed in FILE\n"
    "  -h, --help, /?    show this text\n"
    "  -V, --version     show the version\n"
    "\n"
    "The board's DOS drives are folders of this host: NAMECASE_DRIVE_C, set to a\n"
    "folder, makes it drive C:, for a SETUP.DAT path such as C:\\BBS\\DATA\\.\n"
    "\n"
    "Exit status: 0 when the run did its job or was declined at the prompt, or\n"
    "a preview found nothing a run would stop at; 1 when it could not, or would\n"
    "not; 2 for a command line it does not take.\n"
    "\n"
    "man namecase (on Windows, namecase.txt) tells the whole story.\n";

/*
 * The letters, after "+": options end at the first word that is none, so
 * that getopt never moves words about, and an unknown letter's group is
 * the word it was read from.
 */
static const char shortopts[] = "+bhnuVy";
enum { keepopt = 256, restoreopt, fromopt, onlyopt };	/* long options alone */
static const struct option longopts[] = {
	{ "backup", no_argument, nullptr, 'b' },
	{ "dry-run", no_argument, nullptr, 'n' },
	{ "help", no_argument, nullptr, 'h' },
	{ "keep", required_argument, nullptr, keepopt },
	{ "only", required_argument, nullptr, onlyopt },
	{ "restore", no_argument, nullptr, restoreopt },
	{ "restore-from", required_argument, nullptr, fromopt },
	{ "upper-only", no_argument, nullptr, 'u' },
	{ "version", no_argument, nullptr, 'V' },
	{ "yes", no_argument, nullptr, 'y' },
	{ nullptr, 0, nullptr, 0 },
};

/*
 * Text that is the whole product of the call: status 1 if it can't be
 * written.  It is no run and opens no file, so it goes where the caller
 * sent it, a file too.
 */
static int
show(const char *text, const char *more)
{
	hconsoleok();
	hputs(text);
	hputs(more);
	return hflush() < 0 ? 1 : 0;
}

static int
badusage(const char *why, const char *what, const char *within = nullptr)
{
	if (within != nullptr && strcmp(within, what) != 0)
		fprintf(stderr, "namecase: %s%s (in %s); namecase --help lists the options\n%s", why, what, within, usage);
	else
		fprintf(stderr, "namecase: %s%s; namecase --help lists the options\n%s", why, what, usage);
	fflush(stderr);
	return 2;
}

/* A file of handles (--keep, --only) can't be taken: said, with the usage, before anything is opened. */
static int
badlist(const char *option, const char *file, const std::string &why)
{
	fprintf(stderr, "namecase: %s %s: %s\n%s", option, file, why.c_str(), usage);
	fflush(stderr);
	return 2;
}

/*
 * The word of the command line getopt was in when it found an unknown
 * letter, a group of short options such as -bakup: it leaves optind on
 * the word while letters of it are left (before is optind before the
 * call), and moves it past the word with its last letter.
 */
static const char *
groupof(int argc, char **argv, int before, int c)
{
	const int k = optind > before ? optind - 1 : optind;

	if (k < 1 || k >= argc || argv[k][0] != '-' || argv[k][1] == '-' || strchr(argv[k] + 1, c) == nullptr)
		return nullptr;	/* not the word it seems: say the letter alone */
	return argv[k];
}

/*
 * Whether the long option getopt_long matched at index li is the word
 * given whole: getopt_long also takes any unambiguous start of a name
 * (--ye for --yes), and a command line for a run on the board's only
 * copy must say what it means.
 */
static bool
wholename(const char *word, int li)
{
	size_t n;

	if (li < 0)
		return true;
	n = strlen(longopts[li].name);
	return strncmp(word, "--", 2) == 0 && strncmp(word + 2, longopts[li].name, n) == 0 &&
	    (word[2 + n] == '\0' || (word[2 + n] == '=' && longopts[li].has_arg != no_argument));
}

/* The word an option was given in: its value may be the next word (--keep FILE). */
static const char *
optionword(char **argv)
{
	return optarg != nullptr && optind >= 2 && optarg == argv[optind - 1] ? argv[optind - 2] : argv[optind - 1];
}

/*
 * Options that do not go together: a restore puts handles back and
 * converts none, so what shapes a conversion (-u, --keep) has no place
 * in it, nor -b, whose .bak names a restore reads from or would judge
 * as a conversion's copies; --only is a restore's.  Returns 0, or 2 once
 * said.
 */
static int
badmix(const options &o, const char *keepfile, const char *onlyfile)
{
	const std::string restore = o.restore == frombak ? " --restore " : " --restore-from ";

	if (o.restore == norestore)
		return onlyfile != nullptr ? badusage("--only ", "is for a restore: --restore or --restore-from DIR") : 0;
	if (o.upperonly)
		return badusage(("-u and" + restore).c_str(), "can't be given together");
	if (o.backup)
		return badusage(("-b and" + restore).c_str(), "can't be given together");
	if (keepfile != nullptr)
		return badusage(("--keep and" + restore).c_str(), "can't be given together");
	return 0;
}

int
main(int argc, char **argv)
{
	options o = {};
	static keeplist keep, only;	/* the whole run's: not on the stack */
	const char *keepfile = nullptr, *onlyfile = nullptr;
	std::string why;
	bool hflag = false, vflag = false;
	int c, li, before;

	if (hstart() < 0)
		return 1;
	if (argc == 2 && strcmp(argv[1], "/?") == 0)
		return show(usage, help);

	opterr = 0;
	for (li = -1, before = optind, optarg = nullptr; (c = getopt_long(argc, argv, shortopts, longopts, &li)) != -1;
	     li = -1, before = optind, optarg = nullptr) {
		if (c != '?' && !wholename(optionword(argv), li))
			return badusage("unknown option ", optionword(argv));
		switch (c) {
		case 'b':
			o.backup = true;
			break;
		case 'n':
			o.dryrun = true;
			break;
		case 'u':
			o.upperonly = true;
			break;
		case 'y':
			o.yes = true;
			break;
		case 'h':
			hflag = true;
			break;
		case 'V':
			vflag = true;
			break;
		case keepopt:
			if (keepfile != nullptr)
				return badusage("--keep ", "given twice");
			keepfile = optarg;
			break;
		case onlyopt:
			if (onlyfile != nullptr)
				return badusage("--only ", "given twice");
			onlyfile = optarg;
			break;
		case restoreopt:
		case fromopt:
			if (o.restore != norestore)
				return badusage(o.restore != (c == restoreopt ? frombak : fromdir) ?
				    "--restore and --restore-from " : c == restoreopt ? "--restore " : "--restore-from ",
				    o.restore != (c == restoreopt ? frombak : fromdir) ? "can't be given together" : "given twice");
			if (c == fromopt && *optarg == '\0')
				return badusage("option needs a folder: ", "--restore-from");
			o.restore = c == restoreopt ? frombak : fromdir;
			o.restoredir = optarg;
			break;
		default:
			/*
			 * None of the short options takes a value, so a known
			 * letter here is a long option given one (--yes=1), as
			 * is a long option alone that takes none (--restore=1);
			 * a zero is a long option that does not exist.
			 */
			if (optopt == keepopt || optopt == onlyopt)
				return badusage("option needs a file: ", optopt == keepopt ? "--keep" : "--only");
			if (optopt == fromopt)
				return badusage("option needs a folder: ", "--restore-from");
			if (optopt != 0 && optopt < keepopt && strchr(shortopts + 1, optopt) == nullptr) {
				char opt[] = { '-', (char)optopt, '\0' };

				return badusage("unknown option ", opt, groupof(argc, argv, before, optopt));
			}
			if (optopt != 0)
				return badusage("option takes no value: ", argv[optind - 1]);
			return badusage("unknown option ", argv[optind - 1]);
		}
	}
	if (optind < argc)
		return badusage("unexpected argument ", argv[optind]);
	if (hflag && vflag)
		return badusage("-h and -V ", "can't be given together");
	if (hflag)
		return show(usage, help);
	if (vflag)
		return show("namecase " NAMECASE_VERSION "\n", "");
	if (badmix(o, keepfile, onlyfile) != 0)
		return 2;
	if (keepfile != nullptr) {
		if (keepread(keepfile, keep, why) < 0)
			return badlist("--keep", keepfile, why);
		o.keep = &keep;
	}
	if (onlyfile != nullptr) {
		if (keepread(onlyfile, only, why) < 0)
			return badlist("--only", onlyfile, why);
		o.only = &only;
	}
	return namecase(o);
}
