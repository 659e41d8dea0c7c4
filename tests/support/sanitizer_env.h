// SPDX-License-Identifier: Zlib
// The sanitizers' options for a program run as another user, who may reach
// nothing of ours but one directory: their reports and suppressions may lie
// anywhere, a home of mode 700 too.
#pragma once

#include <string>
#include <vector>

// Reports that a run as another user wrote in From, and where the rest of
// them are collected.
struct TReportsBack {
    std::string From, To, Prefix;
};

// Environment entries for the child that name copies in Dir/sanitizers
// (made writable for anyone) instead of the files the options name; Back
// learns where the reports go. Empty when no sanitizer options are set.
std::vector<std::string> SanitizersIn(const std::string& Dir, std::vector<TReportsBack>& Back);
// Copies the reports written under each From to its To, and forgets them.
void BringReportsBack(std::vector<TReportsBack>& Back);
