// SPDX-License-Identifier: Zlib
#include "sanitizer_env.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

// Rewrites the sanitizer options for a child that runs as another user: each option string found
// in the environment is split at its colons, log_path and suppressions are pointed into one
// directory open to everyone, and the other items pass through unchanged. Each redirected log
// leaves an entry in Back, and once the child has ended, BringReportsBack uses those entries to
// copy the reports to where they were first meant to go.
std::vector<std::string> SanitizersIn(const std::string& Dir, std::vector<TReportsBack>& Back) {
    const fs::path Own = fs::path(Dir) / "sanitizers";
    std::vector<std::string> Env;
    for (const char* Var : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        const char* Value = std::getenv(Var);
        if (!Value) continue;
        if (!fs::exists(Own)) {
            fs::create_directory(Own);
            fs::permissions(Own, fs::perms::all | fs::perms::sticky_bit);
        }
        std::string Options, Item;
        std::istringstream In(Value);
        while (std::getline(In, Item, ':')) {
            const size_t Eq = Item.find('=');
            const std::string Key = Item.substr(0, Eq);
            if (Eq != std::string::npos && Key == "log_path" && Item.substr(Eq + 1) != "stderr" &&
                Item.substr(Eq + 1) != "stdout") {
                const fs::path Path = Item.substr(Eq + 1);
                // The sanitizer appends a dot and the process id to log_path: /tmp/r/asan gives To
                // "/tmp/r" and Prefix "asan.", which matches asan.123 later.
                Back.push_back({Own.string(), Path.parent_path().string(), Path.filename().string() + "."});
                Item = Key + "=" + (Own / Path.filename()).string();
            } else if (Eq != std::string::npos && Key == "suppressions") {
                const fs::path Path = Item.substr(Eq + 1);
                fs::copy_file(Path, Own / Path.filename(), fs::copy_options::overwrite_existing);
                Item = Key + "=" + (Own / Path.filename()).string();
            }
            Options += (Options.empty() ? "" : ":") + Item;
        }
        Env.push_back(std::string(Var) + "=" + Options);
    }
    return Env;
}

void BringReportsBack(std::vector<TReportsBack>& Back) {
    for (const TReportsBack& B : Back) {
        std::error_code Ignored;
        for (const auto& E : fs::directory_iterator(B.From, Ignored)) {
            const std::string Name = E.path().filename().string();
            if (Name.compare(0, B.Prefix.size(), B.Prefix) != 0) continue;
            // Across file systems too: copied; the directory goes with its test.
            fs::copy_file(E.path(), (B.To.empty() ? fs::path(".") : fs::path(B.To)) / Name, Ignored);
        }
    }
    // Emptied so that a second call does not copy the same reports again.
    Back.clear();
}
