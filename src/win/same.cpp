#include "same.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

bool
fileidof(HANDLE h, fileid &id, DWORD &e)
{
	FILE_ID_INFO fi;
	BY_HANDLE_FILE_INFORMATION bh;
	uint64_t index;

	memset(&id, 0, sizeof id);
	if (GetFileInformationByHandleEx(h, FileIdInfo, &fi, sizeof fi)) {
		id.volume = fi.VolumeSerialNumber;
		memcpy(id.index, fi.FileId.Identifier, sizeof id.index);
		return true;
	}
	if (GetFileInformationByHandle(h, &bh)) {
		id.volume = bh.dwVolumeSerialNumber;
		index = (uint64_t)bh.nFileIndexHigh << 32 | bh.nFileIndexLow;
		memcpy(id.index, &index, sizeof index);
		return true;
	}
	e = GetLastError();
	return false;
}

/* The final name of the file of h, links resolved, or "" (e set). */
static std::wstring
finalof(HANDLE h, DWORD &e)
{
	std::vector<wchar_t> buf(MAX_PATH);
	DWORD n;

	for (;;) {
		n = GetFinalPathNameByHandleW(h, buf.data(), (DWORD)buf.size(), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
		if (n == 0) {
			e = GetLastError();
			return L"";
		}
		if (n < buf.size())
			return std::wstring(buf.data(), n);
		buf.resize(n + 1);
	}
}

const char winsamewords[] = "Windows gives both the volume serial 0 and one file ID but other full names, so it "
    "can't say whether they are one";

int
winsame(HANDLE a, HANDLE b, DWORD &e)
{
	fileid ia, ib;
	std::wstring na, nb;

	e = 0;
	if (!fileidof(a, ia, e) || !fileidof(b, ib, e))
		return -1;
	if (ia.volume != ib.volume || memcmp(ia.index, ib.index, sizeof ia.index) != 0)
		return 0;
	if (ia.volume != 0)
		return 1;
	na = finalof(a, e);
	nb = na.empty() ? L"" : finalof(b, e);
	if (na.empty() || nb.empty())
		return -1;
	return na == nb ? 1 : -1;	/* other names: two links to one file, or two files; no telling */
}
