/*
 * The Windows host's looks at a live board: whether a user file can be
 * written in place and a backup made beside it, and whether another
 * program holds it.
 */
#include "host.h"

#include "files.h"

#include <aclapi.h>

/*
 * Whether the file of h, opened for reading, could be opened for writing
 * too: not read-only, on a volume that can be written, and the file's
 * access control lets this process write it.  No second open for writing
 * is made to tell: a preview never opens a user file for writing, which
 * would fail beside a board that holds it and keep the board out.
 */
static int
maywrite(HANDLE f, DWORD want)
{
	const DWORD info = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
	    DACL_SECURITY_INFORMATION;
	GENERIC_MAPPING map = { FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
		FILE_ALL_ACCESS };
	PSECURITY_DESCRIPTOR sd = nullptr;
	HANDLE token = nullptr, self = nullptr;
	union {
		PRIVILEGE_SET set;
		char room[256];
	} privs;
	DWORD granted = 0, size = sizeof privs, e;
	BOOL allowed = FALSE;
	int rc = -1;

	e = GetSecurityInfo(f, SE_FILE_OBJECT, info, nullptr, nullptr, nullptr, nullptr, &sd);
	if (e != ERROR_SUCCESS) {
		setreason(e);
		return -1;
	}
	MapGenericMask(&want, &map);
	if (!OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &token) ||
	    !DuplicateToken(token, SecurityImpersonation, &self) ||
	    !AccessCheck(sd, self, want, &map, &privs.set, &size, &granted, &allowed)) {
		setreason(GetLastError());
	} else if (!allowed) {
		setreason(ERROR_ACCESS_DENIED);
		rc = 0;
	} else {
		rc = 1;
	}
	if (self != nullptr)
		CloseHandle(self);
	if (token != nullptr)
		CloseHandle(token);
	LocalFree(sd);
	return rc;
}

/*
 * Whether Wine runs this program: Wine's ntdll has calls of its own.
 * Wine gives no volume the read-only flag, a read-only mount neither.
 */
static bool
underwine(void)
{
	HMODULE nt = GetModuleHandleW(L"ntdll.dll");

	return nt != nullptr && GetProcAddress(nt, "wine_get_version") != nullptr;
}

/*
 * Whether the volume of f is read-only: 1 with the reason, 0 when the
 * system says it is not (or, under Wine, which says nothing of it, the
 * preview's note says so), -1 where it can't be asked.
 */
static int
readonlyvolume(HANDLE f)
{
	DWORD flags;

	if (!GetVolumeInformationByHandleW(f, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0)) {
		setreason(GetLastError());
		return underwine() ? 0 : -1;
	}
	if (flags & FILE_READ_ONLY_VOLUME) {
		setreason(ERROR_WRITE_PROTECT);
		return 1;
	}
	return 0;
}

int
hwritable(int h)
{
	BY_HANDLE_FILE_INFORMATION fi;

	if (badhandle(h))
		return -1;
	if (!GetFileInformationByHandle(files[h].h, &fi)) {
		setreason(GetLastError());
		return -1;
	}
	if (fi.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
		setreason(ERROR_ACCESS_DENIED);
		return 0;
	}
	switch (readonlyvolume(files[h].h)) {
	case 1:
		return 0;
	case -1:
		return -1;
	}
	return maywrite(files[h].h, GENERIC_READ | GENERIC_WRITE);
}

/*
 * The folder of h's file is opened for its security only, and asked
 * whether this process may add a file to it, on a volume that can be
 * written.
 */
int
hcanmake(int h)
{
	std::wstring dir;
	HANDLE f;
	int rc;

	if (badhandle(h))
		return -1;
	dir = files[h].name.substr(0, files[h].name.rfind(L'\\'));
	if (!dir.empty() && dir.back() == L':')
		dir += L'\\';	/* the root of a drive: its folder, not the volume */
	f = CreateFileW(dir.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
	    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
	if (f == INVALID_HANDLE_VALUE) {
		setreason(GetLastError());
		return -1;
	}
	rc = readonlyvolume(f);
	if (rc == 0)
		rc = maywrite(f, FILE_ADD_FILE);
	else
		rc = rc < 0 ? -1 : 0;
	CloseHandle(f);	/* opened for its security only: nothing to lose */
	return rc;
}

/*
 * A program that holds a user file and denies others writing shows only
 * when the file is opened for writing: a preview can't see it.
 */
int
hpreviewblind(void)
{
	return hblindholder | (underwine() ? hblindmount : 0);
}

/*
 * For a run, the share mode keeps out a program that holds the file open
 * for writing, and keeps it out for the run.  No byte-range lock is
 * taken: Windows enforces those, and the board's own reads would fail.
 * A preview's handle lets others write; a writer is told by a second
 * open for reading that lets others only read, closed at once: it fails
 * for a sharing violation while another handle has the file open for
 * writing (or deleting).
 */
int
hclaim(int h, hholder *who)
{
	HANDLE f;
	DWORD e;

	if (badhandle(h))
		return -1;
	*who = hholder{};
	if (!handles[h].readonly)
		return hunheld;
	f = openshared(files[h].name, GENERIC_READ, FILE_SHARE_READ);
	if (f == INVALID_HANDLE_VALUE) {
		e = GetLastError();
		if (e == ERROR_SHARING_VIOLATION)
			return hwriter;
		setreason(e);
		return -1;
	}
	if (!CloseHandle(f)) {
		setreason(GetLastError());
		return -1;
	}
	return hunheld;
}

/* Windows breaks an opportunistic lock for an open that needs it, and the open waits for that: no refusal. */
int
hleaseheld(int h, hholder *who)
{
	*who = hholder{};
	return badhandle(h) ? -1 : 0;
}

