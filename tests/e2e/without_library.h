// SPDX-License-Identifier: Zlib
// A machine without one optional library, for the tests of what the program
// does where a package is missing.
#pragma once

#include <string>

// The directory the dynamic linker takes Name from, or empty.
std::string LibraryDir(const char* Name);

// A shell script: runs the rest of its arguments in a mount namespace where
// the library directory $1 lacks $2 and its versions, as on a machine
// without that package; $3 is an empty directory to work in.
extern const char* const WithoutLibrary;
