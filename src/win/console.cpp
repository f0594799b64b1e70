/*
 * The Windows host's console: a buffered standard output, UTF-16 on a
 * console (each line written as it ends) and bytes to a file or a pipe,
 * the console gate's answers (consolesys.h), and one key from standard
 * input, with the console's input mode given back on every way out.
 * Nothing goes through the C library's text mode: "\r\n" on the console
 * stays "\r\n".
 */
#include "host.h"
#include "consolesys.h"
#include "gate.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "dospath.h"
#include "text.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_INPUT
#define ENABLE_VIRTUAL_TERMINAL_INPUT 0x0200
#endif

enum {
	outsize = 8192,		/* console bytes held before they are written */
	keyquiet = 30,		/* ms without input that ends the input after a key */
	eventbatch = 64,	/* console input events read at a time */
	ctrlc = 0x03,
};

/*
 * The console.  To a file or a pipe the output is bytes, held in out;
 * to a console it is UTF-16, held in wout, each line written as it ends.
 */
static char out[outsize];
static wchar_t wout[outsize];
static size_t outlen;
static bool outlost;		/* some console output could not be written */
static bool outgone;		/* there was no standard output when the program started */
static int console = -1;	/* standard output is a console */

/*
 * A process started without standard handles (a scheduled task, a
 * service) gets the null device in their place, so that the console is
 * simply absent; a handle value that names nothing is replaced too, so
 * that no file opened later can be taken for the console.  Messages
 * from the C library (the usage) are written as bytes, like ours.
 */
int
hstart(void)
{
	static const DWORD std[] = { STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE };
	HANDLE h;
	int i;

	SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
	for (i = 0; i < 3; i++) {
		h = GetStdHandle(std[i]);
		SetLastError(NO_ERROR);
		if (h != nullptr && h != INVALID_HANDLE_VALUE &&
		    (GetFileType(h) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR))
			continue;
		h = CreateFileW(L"NUL", i == 0 ? GENERIC_READ : GENERIC_WRITE,
		    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
		SetStdHandle(std[i], h);
		if (std[i] == STD_OUTPUT_HANDLE)
			outgone = true;
	}
	_setmode(_fileno(stdin), _O_BINARY);
	_setmode(_fileno(stdout), _O_BINARY);
	_setmode(_fileno(stderr), _O_BINARY);
	return 0;
}

static HANDLE
stdouthandle(void)
{
	DWORD mode;
	HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);

	if (console < 0)
		console = GetConsoleMode(h, &mode) ? 1 : 0;
	return h;
}

/* Write the console buffer; a failure is dropped, and remembered. */
static int
writeout(void)
{
	HANDLE h = stdouthandle();
	size_t off;
	DWORD n;
	BOOL ok;

	if (outgone && outlen > 0) {
		outlost = true;
		outlen = 0;
	}
	for (off = 0; off < outlen; off += n) {
		if (console)
			ok = WriteConsoleW(h, wout + off, (DWORD)(outlen - off), &n, nullptr);
		else
			ok = WriteFile(h, out + off, (DWORD)(outlen - off), &n, nullptr);
		if (!ok || n == 0) {
			outlost = true;
			break;
		}
	}
	outlen = 0;
	return outlost ? -1 : 0;
}

static void
putbytes(const char *p, size_t n)
{
	stdouthandle();
	while (n > 0) {
		if (outlen == outsize)
			writeout();
		out[outlen++] = *p++;
		n--;
	}
}

static void
putwide(const std::wstring &w)
{
	bool line = false;

	for (wchar_t c : w) {
		if (outlen == outsize)
			writeout();
		wout[outlen++] = c;
		line = line || c == L'\n';
	}
	if (line)
		writeout();
}

/*
 * Each kind of text as a console shows it: the program's own texts and
 * the system's words are UTF-8; text from the files shows each byte as
 * its code page 437 glyph, so that no byte can act as a control; a name
 * the host gave (a full name, a directory) is UTF-8, its controls shown
 * as '?'.  To a file or a pipe each goes as it is: the bytes as stored.
 * The kinds are those of a hint's parts (dospath.h).
 */
static std::wstring
widetext(int kind, const char *text, size_t n)
{
	std::wstring w;

	if (kind == boardtext)
		return fromdos(text, n);
	w = fromutf8(text, n);
	if (kind == hostname)
		for (wchar_t &c : w)
			if (c < 0x20 || (c >= 0x7f && c < 0xa0))
				c = L'?';
	return w;
}

/* The console gate's questions and writes (consolesys.h). */
int
cdisk(int stream)
{
	HANDLE h = GetStdHandle(stream == cstdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);

	/*
	 * No standard error: -1, and the text that stopped a run stays off it.
	 * No standard output is no file either (0): its text is lost as it
	 * goes, and none of it can reach a board file.
	 */
	if (stream != cstdout && (h == nullptr || h == INVALID_HANDLE_VALUE))
		return -1;
	return GetFileType(h) == FILE_TYPE_DISK ? 1 : 0;
}

void
cput(int kind, const char *text, size_t n)
{
	stdouthandle();
	if (console)
		putwide(widetext(kind, text, n));
	else
		putbytes(text, n);
}

int
cflushout(void)
{
	return writeout();
}

void
coutgone(void)
{
	outgone = true;
	outlen = 0;
}

/* Write the held pieces from the first on to h, a console or not: 0, or -1. */
static int
writeheld(HANDLE h, const std::vector<heldpiece> &held, size_t first)
{
	std::wstring w;
	std::string b;
	size_t i, off;
	DWORD mode, n;
	bool con = GetConsoleMode(h, &mode) != 0;
	BOOL ok;

	for (i = first; i < held.size(); i++) {
		if (con)
			w += widetext(held[i].kind, held[i].text.data(), held[i].text.size());
		else
			b += held[i].text;
	}
	for (off = 0; off < (con ? w.size() : b.size()); off += n) {
		if (con)
			ok = WriteConsoleW(h, w.data() + off, (DWORD)(w.size() - off), &n, nullptr);
		else
			ok = WriteFile(h, b.data() + off, (DWORD)(b.size() - off), &n, nullptr);
		if (!ok || n == 0)
			return -1;
	}
	return 0;
}

/*
 * Held pieces on standard error, or on the console the key comes from:
 * standard error when it is a console, else the console's own output.
 */
int
cwriteheld(int stream, const std::vector<heldpiece> &held, size_t first)
{
	HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
	DWORD mode;
	int rc;

	if (stream == cstderr || (h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode)))
		return writeheld(h, held, first);
	h = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
	    nullptr, OPEN_EXISTING, 0, nullptr);
	if (h == INVALID_HANDLE_VALUE)
		return -1;
	rc = writeheld(h, held, first);
	if (!CloseHandle(h))
		rc = -1;
	return rc;
}


/*
 * The key.  On a console it is one key press, read as an event: no echo,
 * no Enter, and with processed input off Ctrl-C is a key like any other.
 * A key that makes no character (an arrow, F1) ends the run as any key
 * but y does.  The console's mode comes back on every way out: after the
 * key, and from the control handler when Ctrl-Break or the closing of
 * the console window ends the program while it waits, with the status
 * Windows gives a program that Ctrl-Break ends.  Where Ctrl-C still
 * arrives as a control event (a console on a terminal, as under Wine),
 * the handler hands it in as the key.
 */
static HANDLE keyin;
static DWORD keymode;
static volatile LONG waiting;

static BOOL WINAPI
onctrl(DWORD event)
{
	INPUT_RECORD r;
	DWORD n;

	if (!waiting)
		return FALSE;	/* the system's own handling */
	if (event == CTRL_C_EVENT) {
		memset(&r, 0, sizeof r);
		r.EventType = KEY_EVENT;
		r.Event.KeyEvent.bKeyDown = TRUE;
		r.Event.KeyEvent.wRepeatCount = 1;
		r.Event.KeyEvent.wVirtualKeyCode = 'C';
		r.Event.KeyEvent.uChar.UnicodeChar = ctrlc;
		r.Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
		if (WriteConsoleInputW(keyin, &r, 1, &n) && n == 1)
			return TRUE;
	}
	if (InterlockedExchange(&waiting, 0))
		SetConsoleMode(keyin, keymode);
	ExitProcess(STATUS_CONTROL_C_EXIT);
}

static bool
modifier(WORD vk)
{
	switch (vk) {
	case VK_SHIFT: case VK_CONTROL: case VK_MENU: case VK_CAPITAL:
	case VK_NUMLOCK: case VK_SCROLL: case VK_LWIN: case VK_RWIN:
		return true;
	}
	return false;
}

/* The next key pressed: its character as a byte, 0 for a key without one, -1 when input ends. */
static int
consolekey(void)
{
	INPUT_RECORD r;
	DWORD n;
	std::string c;

	for (;;) {
		if (!ReadConsoleInputW(keyin, &r, 1, &n) || n == 0)
			return -1;
		if (r.EventType != KEY_EVENT || !r.Event.KeyEvent.bKeyDown ||
		    modifier(r.Event.KeyEvent.wVirtualKeyCode))
			continue;
		if (r.Event.KeyEvent.uChar.UnicodeChar == 0)
			return 0;
		c = todos(std::wstring(1, r.Event.KeyEvent.uChar.UnicodeChar));
		return (unsigned char)c[0];
	}
}

/* Drop what follows the key: the rest of a paste, a key's release. */
static void
discardpending(void)
{
	INPUT_RECORD r[eventbatch];
	DWORD n;

	while (WaitForSingleObject(keyin, keyquiet) == WAIT_OBJECT_0 &&
	    GetNumberOfConsoleInputEvents(keyin, &n) && n > 0)
		if (!ReadConsoleInputW(keyin, r, n < (DWORD)eventbatch ? n : (DWORD)eventbatch, &n))
			break;
	FlushConsoleInputBuffer(keyin);
}

static int
readbyte(HANDLE in)
{
	unsigned char c;
	DWORD n;

	if (!ReadFile(in, &c, 1, &n, nullptr) || n != 1)
		return -1;
	return c;
}

int
hkey(void)
{
	HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
	int c;

	if (!GetConsoleMode(in, &keymode)) {
		if (!gateholding())
			hflush();
		gatekey();
		return readbyte(in);
	}
	if (gateholding() && gateprompt() < 0)
		return -1;
	gatekey();
	keyin = in;
	SetConsoleCtrlHandler(onctrl, TRUE);
	waiting = 1;
	SetConsoleMode(in, keymode & ~(DWORD)(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
	    ENABLE_PROCESSED_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT));
	if (!gateholding())
		hflush();
	c = consolekey();
	if (c >= 0)
		discardpending();
	if (InterlockedExchange(&waiting, 0))
		SetConsoleMode(in, keymode);
	SetConsoleCtrlHandler(onctrl, FALSE);
	return c;
}


