// SPDX-License-Identifier: Zlib
#include "without_library.h"

#include <dlfcn.h>
#include <link.h>

#include <filesystem>

// Loads the library to read its path from the link map; symlinks are resolved, giving the real
// file's directory.
std::string LibraryDir(const char* Name) {
    void* Handle = dlopen(Name, RTLD_LAZY | RTLD_LOCAL);
    if (!Handle) return "";
    link_map* Map = nullptr;
    std::string Dir;
    if (dlinfo(Handle, RTLD_DI_LINKMAP, &Map) == 0 && Map && Map->l_name)
        Dir = std::filesystem::canonical(Map->l_name).parent_path().string();
    dlclose(Handle);
    return Dir;
}

// $1 is bound to keep first, so the farm's links still resolve once the farm is mounted over $1.
const char* const WithoutLibrary = R"(set -eu
Lib=$1 Name=$2 Work=$3
shift 3
mkdir "$Work/keep" "$Work/farm"
mount --bind "$Lib" "$Work/keep"
ln -s "$Work/keep"/* "$Work/farm/"
rm -f "$Work/farm/$Name" "$Work/farm/$Name".*
mount --bind "$Work/farm" "$Lib"
exec "$@")";
