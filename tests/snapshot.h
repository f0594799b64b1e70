/*
 * Everything under a board's root, to tell that a run left it as it was:
 * each name's kind and bytes, its mode, and its modification time, which
 * agetree sets long past first so that a write shows however soon it
 * comes.
 */
#ifndef SNAPSHOT_H
#define SNAPSHOT_H

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

#include "boardfile.h"

enum { oldtime = 1000000000, oldnsec = 123456789 };

struct snapshot {
	std::map<std::string, std::string> bytes;	/* a file's bytes, a link's target, or "(directory)" */
	std::map<std::string, unsigned> mode;
	std::map<std::string, std::pair<long long, long>> mtime;	/* files and links only */
};

inline snapshot
snaptree(const std::string &root)
{
	namespace fs = std::filesystem;
	snapshot s;
	struct stat st;

	for (const auto &e : fs::recursive_directory_iterator(root)) {
		const std::string name = e.path().string().substr(root.size() + 1);

		if (lstat(e.path().c_str(), &st) < 0)
			throw std::runtime_error("lstat " + name);
		s.mode[name] = st.st_mode;
		if (S_ISDIR(st.st_mode)) {
			s.bytes[name] = "(directory)";
			continue;
		}
		s.bytes[name] = S_ISLNK(st.st_mode) ? "-> " + fs::read_symlink(e.path()).string()
						    : readfile(e.path().string());
#ifdef __APPLE__
		const timespec &mtim = st.st_mtimespec;
#else
		const timespec &mtim = st.st_mtim;
#endif
		s.mtime[name] = { (long long)mtim.tv_sec, mtim.tv_nsec };
	}
	return s;
}

/* Every file and link under the root gets a modification time long past, to the nanosecond. */
inline void
agetree(const std::string &root)
{
	namespace fs = std::filesystem;
	struct timespec t[2];
	long k = 0;

	for (const auto &e : fs::recursive_directory_iterator(root)) {
		if (e.is_directory() && !e.is_symlink())
			continue;
		t[0].tv_sec = t[1].tv_sec = oldtime + k++;
		t[0].tv_nsec = t[1].tv_nsec = oldnsec;
		if (utimensat(AT_FDCWD, e.path().c_str(), t, AT_SYMLINK_NOFOLLOW) < 0)
			throw std::runtime_error("utimensat " + e.path().string());
	}
}

/* The first difference between two snapshots, or "" when there is none. */
inline std::string
differ(const snapshot &a, const snapshot &b)
{
	for (const auto &[name, bytes] : a.bytes) {
		auto it = b.bytes.find(name);

		if (it == b.bytes.end())
			return name + " is gone";
		if (it->second != bytes)
			return name + " changed";
		if (b.mode.at(name) != a.mode.at(name))
			return name + " changed its mode";
		if (a.mtime.count(name) && b.mtime.at(name) != a.mtime.at(name))
			return name + " has a new modification time";
	}
	for (const auto &e : b.bytes)
		if (a.bytes.count(e.first) == 0)
			return e.first + " appeared";
	return "";
}

#endif
