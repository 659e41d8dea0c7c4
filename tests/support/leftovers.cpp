// SPDX-License-Identifier: Zlib
#include "leftovers.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Never destroyed: the exit handler that reads it may run after this
// file's static destructors.
std::vector<std::string>& Dirs() {
    static auto* D = new std::vector<std::string>;
    return *D;
}

// The process that made the directories: a child forked by a test and
// ending through exit() must not take its parent's directories with it.
long Owner = 0;

// Removal can fail on entries a test made unreadable or unwritable: give
// the owner every right back first, as far as it is the owner.
void RemoveAll(const std::string& Dir) {
    std::error_code E;
    for (auto It = fs::recursive_directory_iterator(Dir, fs::directory_options::skip_permission_denied, E);
         !E && It != fs::recursive_directory_iterator(); It.increment(E))
        fs::permissions(It->path(), fs::perms::owner_all, fs::perm_options::add, E);
    fs::remove_all(Dir, E);
}

void RemoveAtExit() {
    if (Owner != static_cast<long>(getpid())) return;
    for (const std::string& D : Dirs()) RemoveAll(D);
    Dirs().clear();
}

}  // namespace

namespace {

// The random part of a scratch directory's name.
const size_t RandomLetters = 12;

std::string MakeDirUnder(const fs::path& Base, const std::string& Prefix) {
    if (Owner != static_cast<long>(getpid())) {
        if (Owner == 0) std::atexit(RemoveAtExit);
        Owner = static_cast<long>(getpid());
        Dirs().clear();
    }
    static const char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device R;
    std::error_code E;
    for (;;) {
        std::string Name = Prefix;
        for (size_t I = 0; I < RandomLetters; ++I) Name += Letters[R() % (sizeof Letters - 1)];
        const fs::path Dir = Base / Name;
        // Only a directory this call made is ours: an existing one is not.
        if (fs::create_directory(Dir, E)) {
            Dirs().push_back(Dir.string());
            WatchDir(Dir.string());
            return Dir.string();
        }
        // As create_directories would: a test cannot go on without it.
        if (E) throw fs::filesystem_error("cannot make a scratch directory", Dir, E);
    }
}

}  // namespace

std::string MakeScratchDir(const std::string& Prefix) { return MakeDirUnder(fs::temp_directory_path(), Prefix); }

std::string MakeSocketDir(const std::string& Prefix, size_t Room) {
    // sockaddr_un's sun_path holds 108 bytes, the last one the end mark.
    const size_t Most = 107;
    const fs::path Temp = fs::temp_directory_path();
    const size_t Length = Temp.string().size() + 1 + Prefix.size() + RandomLetters + Room;
    return MakeDirUnder(Length <= Most ? Temp : fs::path("/tmp"), Prefix);
}

void RemoveScratchDir(const std::string& Dir) {
    RemoveAll(Dir);
    auto& D = Dirs();
    for (size_t I = 0; I < D.size(); ++I)
        if (D[I] == Dir) {
            D.erase(D.begin() + static_cast<long>(I));
            ForgetDir(Dir);
            return;
        }
}
