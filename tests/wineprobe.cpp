/*
 * wineprobe: what the Windows program's tests can't see from a terminal.
 * Wine gives a Windows program a console on the terminal it was started
 * from, but the console's own state (its input mode, its queue of input
 * events) and a start without any standard handles are Windows matters;
 * this small Windows program shows them.
 *
 *	wineprobe keys N	report the next N key presses, and control
 *				events, with processed input off
 *	wineprobe watch [break | close] PROGRAM [ARG...]
 *				run PROGRAM on this console and report the input
 *				mode before, while it waits and after, the key
 *				presses left over, and its exit status; with
 *				break or close, hand it Ctrl-Break or the
 *				closing of the console while it waits
 *	wineprobe bare DIR PROGRAM [ARG...]
 *				run PROGRAM in DIR with no standard handles and
 *				no console, and report its exit status
 *	wineprobe env NAME=VALUE DIR PROGRAM [ARG...]
 *				run PROGRAM in DIR on these standard handles,
 *				with NAME set to VALUE in its environment (NAME
 *				may begin with '=', as =C: does; an empty VALUE
 *				takes NAME away), and report its exit status
 *	wineprobe handles FILE	write to FILE what the standard handles are
 *	wineprobe hold FILE	hold FILE open for writing, as a live board
 *				does, until standard input ends
 *	wineprobe short FILE	report "short NAME", the short name the
 *				system gives FILE's last part (none: empty)
 *
 * Reports are lines on standard output, short enough that a console
 * does not wrap them; watch reports "mode BEFORE DURING AFTER keys N
 * status S".
 */
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include <windows.h>

enum {
	pollms = 10,		/* how often watch looks at the console's mode */
	waitms = 20000,		/* how long watch gives the program */
	linesize = 256,
};

static void
say(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

static void
say(const char *fmt, ...)
{
	char line[linesize];
	va_list ap;
	DWORD n;
	int k;

	va_start(ap, fmt);
	k = vsnprintf(line, sizeof line, fmt, ap);
	va_end(ap);
	WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, (DWORD)k, &n, nullptr);
}

static BOOL WINAPI
reportctrl(DWORD event)
{
	say("ctrl %lu\r\n", event);
	return TRUE;
}

static BOOL WINAPI
ignorectrl(DWORD)
{
	return TRUE;
}

static int
keys(int want)
{
	HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
	INPUT_RECORD r;
	DWORD mode, n;
	int got = 0;

	if (!GetConsoleMode(in, &mode)) {
		say("no console\r\n");
		return 1;
	}
	SetConsoleCtrlHandler(reportctrl, TRUE);
	SetConsoleMode(in, mode & ~(DWORD)(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT));
	say("ready\r\n");
	while (got < want && ReadConsoleInputW(in, &r, 1, &n) && n == 1) {
		if (r.EventType != KEY_EVENT || !r.Event.KeyEvent.bKeyDown)
			continue;
		say("key %u char %u\r\n", r.Event.KeyEvent.wVirtualKeyCode, r.Event.KeyEvent.uChar.UnicodeChar);
		got++;
	}
	SetConsoleMode(in, mode);
	return 0;
}

/* The command line of PROGRAM ARG..., each word quoted. */
static std::string
cmdline(char **argv)
{
	std::string s;

	for (; *argv != nullptr; argv++)
		s += std::string(s.empty() ? "" : " ") + "\"" + *argv + "\"";
	return s;
}

/* Key presses waiting in the console's input. */
static DWORD
pendingkeys(HANDLE in)
{
	INPUT_RECORD r[256];
	DWORD n = 0, i, keys = 0;

	if (!PeekConsoleInputW(in, r, 256, &n))
		return 0;
	for (i = 0; i < n; i++)
		if (r[i].EventType == KEY_EVENT && r[i].Event.KeyEvent.bKeyDown)
			keys++;
	return keys;
}

/*
 * Hand a control event to a process the way the console does: a thread
 * of its own that starts in the system's CtrlRoutine (Wine's consoles on
 * a terminal can't send Ctrl-Break with GenerateConsoleCtrlEvent).
 */
static bool
sendctrl(HANDLE process, DWORD event)
{
	FARPROC routine = GetProcAddress(GetModuleHandleA("kernelbase.dll"), "CtrlRoutine");
	HANDLE t;

	if (routine == nullptr)
		return false;
	t = CreateRemoteThread(process, nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(
	    reinterpret_cast<void *>(routine)), reinterpret_cast<void *>((uintptr_t)event), 0, nullptr);
	if (t == nullptr)
		return false;
	CloseHandle(t);
	return true;
}

enum { noevent = 0xffff };

static int
watch(DWORD event, char **argv)
{
	HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
	STARTUPINFOA si;
	PROCESS_INFORMATION pi;
	std::string cmd = cmdline(argv);
	DWORD before, mode, during = 0, after = 0, status = 0, t;
	bool sent = false;

	if (!GetConsoleMode(in, &before)) {
		say("no console\r\n");
		return 1;
	}
	SetConsoleCtrlHandler(ignorectrl, TRUE);
	memset(&si, 0, sizeof si);
	si.cb = sizeof si;
	if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
		say("cannot run %s: %lu\r\n", argv[0], GetLastError());
		return 1;
	}
	for (t = 0; t < waitms; t += pollms) {
		if (WaitForSingleObject(pi.hProcess, pollms) == WAIT_OBJECT_0)
			break;
		if (during == 0 && GetConsoleMode(in, &mode) && mode != before)
			during = mode;
		if (event != noevent && during != 0 && !sent)
			sent = sendctrl(pi.hProcess, event);
	}
	if (t >= waitms)
		TerminateProcess(pi.hProcess, 255);
	WaitForSingleObject(pi.hProcess, INFINITE);
	GetExitCodeProcess(pi.hProcess, &status);
	GetConsoleMode(in, &after);
	say("mode %#lx %#lx %#lx keys %lu status %#lx\r\n", before, during, after, pendingkeys(in),
	    status);
	return 0;
}

static int
bare(const char *dir, char **argv)
{
	STARTUPINFOA si;
	PROCESS_INFORMATION pi;
	std::string cmd = cmdline(argv);
	DWORD status = 0;

	memset(&si, 0, sizeof si);
	si.cb = sizeof si;
	si.dwFlags = STARTF_USESTDHANDLES;
	si.hStdInput = si.hStdOutput = si.hStdError = nullptr;
	if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, dir,
	    &si, &pi)) {
		say("cannot run %s: %lu\r\n", argv[0], GetLastError());
		return 1;
	}
	if (WaitForSingleObject(pi.hProcess, waitms) != WAIT_OBJECT_0)
		TerminateProcess(pi.hProcess, 255);
	WaitForSingleObject(pi.hProcess, INFINITE);
	GetExitCodeProcess(pi.hProcess, &status);
	say("status %lu\r\n", status);
	return 0;
}

/* This process's environment block with the setting set (NAME=VALUE) put in place of NAME's. */
static std::wstring
environment(const char *setting)
{
	std::wstring set, name, block;
	wchar_t *env, *e;
	size_t eq;
	int n;

	n = MultiByteToWideChar(CP_UTF8, 0, setting, -1, nullptr, 0);
	set.resize(n > 0 ? (size_t)n - 1 : 0);
	if (n > 1)
		MultiByteToWideChar(CP_UTF8, 0, setting, -1, &set[0], n);
	eq = set.find(L'=', 1);
	name = set.substr(0, eq + 1);
	env = GetEnvironmentStringsW();
	for (e = env; e != nullptr && *e != L'\0'; e += wcslen(e) + 1)
		if (_wcsnicmp(e, name.c_str(), name.size()) != 0)
			block.append(e, wcslen(e) + 1);
	if (env != nullptr)
		FreeEnvironmentStringsW(env);
	if (eq != std::wstring::npos && eq + 1 < set.size())
		block.append(set.c_str(), set.size() + 1);
	block += L'\0';
	return block;
}

static int
withenv(const char *setting, const char *dir, char **argv)
{
	STARTUPINFOA si;
	PROCESS_INFORMATION pi;
	std::string cmd = cmdline(argv);
	std::wstring env = environment(setting);
	DWORD status = 0;

	memset(&si, 0, sizeof si);
	si.cb = sizeof si;
	if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
	    &env[0], dir, &si, &pi)) {
		say("cannot run %s: %lu\r\n", argv[0], GetLastError());
		return 1;
	}
	if (WaitForSingleObject(pi.hProcess, waitms) != WAIT_OBJECT_0)
		TerminateProcess(pi.hProcess, 255);
	WaitForSingleObject(pi.hProcess, INFINITE);
	GetExitCodeProcess(pi.hProcess, &status);
	say("status %lu\r\n", status);
	return 0;
}

static int
handles(const char *file)
{
	static const DWORD std[] = { STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE };
	FILE *f = fopen(file, "wb");
	DWORD mode;
	int i;

	if (f == nullptr)
		return 1;
	for (i = 0; i < 3; i++) {
		HANDLE h = GetStdHandle(std[i]);

		fprintf(f, "%d %s type %lu console %d\n", i,
		    h == nullptr ? "null" : h == INVALID_HANDLE_VALUE ? "invalid" : "handle",
		    h == nullptr || h == INVALID_HANDLE_VALUE ? 0ul : GetFileType(h),
		    GetConsoleMode(h, &mode) ? 1 : 0);
	}
	fprintf(f, "console window %d\n", GetConsoleWindow() != nullptr);
	return fclose(f) == 0 ? 0 : 1;
}

static int
hold(const char *file)
{
	HANDLE f;
	char c;
	DWORD n;

	f = CreateFileA(file, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
	    OPEN_EXISTING, 0, nullptr);
	if (f == INVALID_HANDLE_VALUE) {
		say("cannot open %s: %lu\r\n", file, GetLastError());
		return 1;
	}
	say("held\r\n");
	while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &n, nullptr) && n == 1)
		;
	CloseHandle(f);
	return 0;
}

static int
shortname(const char *file)
{
	WIN32_FIND_DATAW fd;
	std::wstring w;
	char name[64];
	HANDLE h;
	int n;

	w.assign(file, file + strlen(file));
	h = FindFirstFileExW(w.c_str(), FindExInfoStandard, &fd, FindExSearchNameMatch, nullptr, 0);
	if (h == INVALID_HANDLE_VALUE) {
		say("cannot find %s: %lu\r\n", file, GetLastError());
		return 1;
	}
	FindClose(h);
	n = WideCharToMultiByte(CP_UTF8, 0, fd.cAlternateFileName, -1, name, sizeof name, nullptr, nullptr);
	say("short %s\r\n", n > 0 ? name : "");
	return 0;
}

int
main(int argc, char **argv)
{
	if (argc == 3 && strcmp(argv[1], "keys") == 0)
		return keys(atoi(argv[2]));
	if (argc >= 4 && strcmp(argv[1], "watch") == 0 && strcmp(argv[2], "break") == 0)
		return watch(CTRL_BREAK_EVENT, argv + 3);
	if (argc >= 4 && strcmp(argv[1], "watch") == 0 && strcmp(argv[2], "close") == 0)
		return watch(CTRL_CLOSE_EVENT, argv + 3);
	if (argc >= 3 && strcmp(argv[1], "watch") == 0)
		return watch(noevent, argv + 2);
	if (argc >= 4 && strcmp(argv[1], "bare") == 0)
		return bare(argv[2], argv + 3);
	if (argc >= 5 && strcmp(argv[1], "env") == 0 && strchr(argv[2] + 1, '=') != nullptr)
		return withenv(argv[2], argv[3], argv + 4);
	if (argc == 3 && strcmp(argv[1], "handles") == 0)
		return handles(argv[2]);
	if (argc == 3 && strcmp(argv[1], "hold") == 0)
		return hold(argv[2]);
	if (argc == 3 && strcmp(argv[1], "short") == 0)
		return shortname(argv[2]);
	fprintf(stderr, "usage: wineprobe keys N | watch [break | close] PROGRAM [ARG...] | "
	    "bare DIR PROGRAM [ARG...] | env NAME=VALUE DIR PROGRAM [ARG...] | handles FILE | "
	    "hold FILE | short FILE\n");
	return 2;
}
