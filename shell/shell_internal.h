// Shared by the shell's own files, not part of its interface.
#pragma once

#include <string>

// Ends the program with status 1 after one line "<program>: <Reason>" on
// standard error.
[[noreturn]] void StopProgram(const std::string& Reason);
