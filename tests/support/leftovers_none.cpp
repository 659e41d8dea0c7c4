// SPDX-License-Identifier: Zlib
// Where no watcher can outlive the program (Windows): scratch directories
// are removed at exit only; a Wine session removes its own temporary files.
#include "leftovers.h"

void WatchProcessGroup(long) {}
void ForgetProcessGroup(long) {}
void WatchXServer(long, int) {}
void ForgetXServer(long) {}
void WatchCommand(const std::string&, const std::string&) {}
void ForgetCommand(const std::string&) {}
void WatchDir(const std::string&) {}
void ForgetDir(const std::string&) {}
bool RemoveStaleXSocket(int) { return false; }
