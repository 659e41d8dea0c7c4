// SPDX-License-Identifier: Zlib
// Nothing a test makes outlives its program, however the program ends: a
// normal end, a failed assertion, a crash on the first failure, a timeout's
// kill, SIGKILL. Scratch directories are removed at exit; on Linux a watcher
// process, which outlives the test program by design, also ends the servers
// and process groups given to it and removes what is left once the program
// has gone, since a killed program can clean up nothing itself.
#pragma once

#include <cstddef>
#include <string>

// A fresh directory under the system's temporary one (TMPDIR), named Prefix
// followed by random characters, so that a per-run TMPDIR holds all of them.
// Removed when the program ends unless RemoveScratchDir removed it first.
// Throws std::filesystem::filesystem_error when it cannot be made.
std::string MakeScratchDir(const std::string& Prefix);
// The same, for Unix sockets, whose paths may have 107 bytes at most: under
// TMPDIR while Room more bytes (the names below it) still fit, otherwise
// under /tmp, so that any TMPDIR will do.
std::string MakeSocketDir(const std::string& Prefix, size_t Room);
// Removes Dir and everything in it now, and forgets it.
void RemoveScratchDir(const std::string& Dir);

// The watcher's part (a no-op where there is none). Each Watch is undone by
// its Forget once the test has ended the thing itself.

// A process group to kill (SIGKILL) if the program goes first.
void WatchProcessGroup(long Group);
void ForgetProcessGroup(long Group);
// An Xvfb of display Number: asked to end (SIGTERM, then SIGKILL), and its
// socket removed if it could not remove it itself.
void WatchXServer(long Pid, int Number);
void ForgetXServer(long Pid);
// A shell command that ends something Key names (a Wine session).
void WatchCommand(const std::string& Key, const std::string& Command);
void ForgetCommand(const std::string& Key);

// Removes the socket of X display Number if no server listens on it any
// more (a server that was killed leaves it); true if it did.
bool RemoveStaleXSocket(int Number);

// For the watcher: a directory to remove if the program goes first.
void WatchDir(const std::string& Dir);
void ForgetDir(const std::string& Dir);
