// SPDX-License-Identifier: Zlib
// What a user downloads, as a user gets it: each archive is unpacked into an
// empty directory far from the build and run from there, the Linux one on a
// private Xvfb, the Windows one under Wine on another; the Debian packages
// are read with dpkg-deb and checked by lintian, the program's unpacked into
// a scratch root and run from its games/ directory. A second release made elsewhere must give
// the same bytes.
//
//   kelvor_release_test DIR [GoogleTest options]
//
// DIR holds kelvor-<version>-linux-x86_64.tar.gz,
// kelvor-<version>-windows-x86_64.zip, kelvor_<version>_amd64.deb and
// kelvor-dev_<version>_amd64.deb, as scripts/release leaves them.

// GoogleTest before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kelvor_session.h"
#include "leftovers.h"
#include "scene_pixels.h"
#include "without_library.h"
#include "xharness.h"

namespace fs = std::filesystem;

namespace {

// Empty until main sets it, before any test runs, so nothing initialised at start-up may read it.
// It is held as an absolute path because Unpack changes directory before it opens the zip.
fs::path ArchiveDir;
// The checkout the tests were compiled from; its documents and images are the reference that the
// packaged copies are compared with.
const std::string SourceDir = KELVOR_SOURCE_DIR;
// The images, in the order the program loads them, and what it says of each.
const struct {
    // File name below gfx/, the same in the checkout, in both archives and in the Debian package.
    const char* Name;
    // Compared as text, as the end of an output line: ground.tga must give
    // "<folder>/gfx/ground.tga 128 128 24".
    const char* Size;
} Images[] = {
    {"player_body.tga", "64 64 32"},
    {"player_head.tga", "64 64 32"},
    {"ground.tga", "128 128 24"},
    {"ground1.tga", "128 128 24"},
};

// System goes into the folder and archive names, Suffix also chooses the unpacking command, and
// Exe is the program's name inside the folder.
struct TArchive {
    std::string System, Suffix, Exe;
};
const TArchive LinuxArchive = {"linux-x86_64", ".tar.gz", "kelvor"};
const TArchive WindowsArchive = {"windows-x86_64", ".zip", "kelvor.exe"};

// Both the archive's name without its suffix and the one folder inside it, so for System
// "linux-x86_64" the folder is "kelvor-<version>-linux-x86_64" and the file adds ".tar.gz".
std::string FolderName(const TArchive& A) { return std::string("kelvor-") + KELVOR_VERSION + "-" + A.System; }

// A file that cannot be opened reads as an empty string, just like an empty file. Where two
// missing files could pass as equal, the caller has to check for content as well.
std::string ReadFile(const fs::path& Path) {
    std::ifstream In(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// Standard output of a shell command, and its exit status in Code.
std::string RunCommand(const std::string& Command, int& Code) {
    // Only standard output is captured; a command that should have its errors in the result must
    // carry its own 2>&1. Code is the wait status from pclose, in which an exit status of 1
    // appears as 256, so compare it with 0 and nothing else. It is -1 when the pipe cannot be
    // opened.
    std::string Out;
    FILE* P = popen(Command.c_str(), "r");
    if (!P) {
        Code = -1;
        return Out;
    }
    char Buf[4096];
    // Appends by count, not as a C string, so zero bytes in the output survive; a count of 0 ends
    // the loop.
    for (size_t N; (N = fread(Buf, 1, sizeof Buf, P)) > 0;) Out.append(Buf, N);
    // Waits for the command to end, so it comes after the pipe has been read to its end; closing
    // earlier could cut off a command that is still writing.
    Code = pclose(P);
    return Out;
}

// Inside single quotes the shell leaves spaces and dollar signs alone. The path itself must
// contain no single quote.
std::string Quoted(const fs::path& P) { return "'" + P.string() + "'"; }

// Unpacks A into the empty directory Into with the tools a user has (tar;
// for the zip any unzipper, here CMake's), giving Into/Folder; false, with
// a failure noted, when it cannot.
bool Unpack(const TArchive& A, const fs::path& Into, fs::path& Folder) {
    const fs::path Archive = ArchiveDir / (FolderName(A) + A.Suffix);
    if (!fs::is_regular_file(Archive)) {
        ADD_FAILURE() << Archive << " is missing: run scripts/release";
        return false;
    }
    // Does nothing when Into already exists, so callers may pass the scratch directory itself or a
    // subdirectory still to be made.
    fs::create_directories(Into);
    // The zip branch enters Into first and extracts into the current directory, while tar is told
    // the target with -C.
    const std::string Command =
        A.Suffix == ".zip" ? "cd " + Quoted(Into) + " && " + Quoted(CMAKE_COMMAND_PATH) + " -E tar xf " + Quoted(Archive)
                           : "tar -xzf " + Quoted(Archive) + " -C " + Quoted(Into);
    const int Code = std::system(Command.c_str());
    EXPECT_EQ(Code, 0) << Command;
    // Set even when the command failed, so callers may use Folder only after a true result.
    Folder = Into / FolderName(A);
    return Code == 0;
}

// Everything under Dir, relative to it, directories ending in "/".
std::vector<std::string> Entries(const fs::path& Dir) {
    std::vector<std::string> All;
    for (const auto& E : fs::recursive_directory_iterator(Dir))
        All.push_back(fs::relative(E.path(), Dir).generic_string() + (E.is_directory() ? "/" : ""));
    // Directory iteration has no defined order; sorting makes the list comparable with a sorted
    // expectation.
    std::sort(All.begin(), All.end());
    return All;
}

const std::string DebName = std::string("kelvor_") + KELVOR_VERSION + "_amd64.deb";
const std::string DevDebName = std::string("kelvor-dev_") + KELVOR_VERSION + "_amd64.deb";

// What kelvor-dev holds below /usr: the dev component in Debian's multiarch
// library directory, and its Debian documents.
std::vector<std::string> DevFiles() {
    // The package test compares the complete list, so a header, library or CMake file added to the
    // dev package must be added here too.
    const std::string Lib = "lib/x86_64-linux-gnu/";
    return {"include/kelvor/Textures.h",
            "include/kelvor/l_math.h",
            "include/kelvor/opengl15.h",
            "include/kelvor/wnd_util.h",
            Lib + "cmake/kelvor/kelvorConfig.cmake",
            Lib + "cmake/kelvor/kelvorConfigVersion.cmake",
            Lib + "cmake/kelvor/kelvorTargets-release.cmake",
            Lib + "cmake/kelvor/kelvorTargets.cmake",
            Lib + "libkelvor_l_math.a",
            Lib + "libkelvor_textures.a",
            Lib + "libkelvor_wnd_util.a",
            Lib + "pkgconfig/kelvor.pc",
            "share/doc/kelvor-dev/changelog.gz",
            "share/doc/kelvor-dev/copyright"};
}

// Both packages: the file, the files below /usr, the one executable, the
// one link and where it leads ("" for none).
struct TDeb {
    std::string File;
    std::vector<std::string> Files;
    // Program and Link are relative to /usr, as Files is. LinkTarget is the link's literal text;
    // being relative, it still leads to the program when the package is unpacked below another
    // root.
    std::string Program, Link, LinkTarget;
};
// The dev package has neither executable nor link, so each of its files is expected with plain
// read and write modes.
std::vector<TDeb> Debs() {
    return {{DebName, SystemFiles(), SystemProgram, SystemLink, "../lib/kelvor/kelvor"},
            {DevDebName, DevFiles(), "", "", ""}};
}

// Line by line.
std::vector<std::string> Lines(const std::string& Text) {
    // The newline is dropped, and a final one adds no empty line: "a\nb\n" gives two lines and an
    // empty text gives none.
    std::vector<std::string> All;
    std::istringstream In(Text);
    for (std::string Line; std::getline(In, Line);) All.push_back(Line);
    return All;
}

// Whitespace-separated words of Line.
std::vector<std::string> Words(const std::string& Line) {
    // Runs of blanks count as one separator, so the padding in tar and dpkg-deb listings does not
    // shift the columns.
    std::istringstream In(Line);
    std::vector<std::string> All;
    for (std::string W; In >> W;) All.push_back(W);
    return All;
}

// One field of the package's control file, without its final newline.
std::string ControlField(const fs::path& Deb, const std::string& Field) {
    int Code;
    // Asked for a single field, dpkg-deb prints its value without the field's name. Inner newlines
    // stay, which lets the tests count the lines of a Description.
    std::string Value = RunCommand("dpkg-deb -f " + Quoted(Deb) + " " + Field, Code);
    EXPECT_EQ(Code, 0) << "dpkg-deb -f " << Field;
    while (!Value.empty() && Value.back() == '\n') Value.pop_back();
    return Value;
}

// A list field split at its commas.
std::vector<std::string> Relations(const std::string& Field) {
    // Alternatives stay together: "libgl1, libglu1-mesa | libglu1" gives "libgl1" and
    // "libglu1-mesa | libglu1". An empty field gives an empty list.
    std::vector<std::string> All;
    std::istringstream In(Field);
    for (std::string R; std::getline(In, R, ',');) {
        // Removes the blank after the comma. For a part of blanks only, the search returns npos
        // and the whole part is erased.
        R.erase(0, R.find_first_not_of(' '));
        All.push_back(R);
    }
    return All;
}

// Width and height from a PNG's header, or 0 x 0 when it is none.
std::pair<int, int> PngSize(const std::string& Png) {
    // The 24 bytes are the 8-byte signature, the first chunk's 4-byte length and 4-byte type, then
    // width and height. Testing the size first keeps the reads below inside the string.
    if (Png.size() < 24 || Png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || Png.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    // PNG stores numbers with the highest byte first: the bytes 0, 0, 0, 128 give 128, and 0, 0,
    // 1, 0 give 256.
    auto Be32 = [&Png](size_t At) {
        int V = 0;
        // The cast matters where char is signed: a byte of 128 would otherwise be -128 and set all
        // the higher bits of V.
        for (size_t I = 0; I < 4; ++I) V = V << 8 | static_cast<unsigned char>(Png[At + I]);
        return V;
    };
    return {Be32(16), Be32(20)};
}

// The run fixtures compare the window with what the repository's own images
// predict, so wrong images in an archive show as a wrong picture.
void LoadSourceArt() { ASSERT_TRUE(LoadArt(SourceDir + "/gfx/")) << "cannot read " << SourceDir << "/gfx/"; }

// Gives each test a scratch directory of its own. GoogleTest calls TearDown after a failed test
// too, so the directory does not outlive it.
class Archives : public ::testing::Test {
  protected:
    fs::path Temp;
    void SetUp() override { Temp = MakeTempDir("kelvor-release-"); }
    void TearDown() override { RemoveScratchDir(Temp.string()); }
};

TEST_F(Archives, EachIsOneFolderWithTheProgramItsImagesAndTheReadmeAndNoPathOfTheBuild) {
    for (const TArchive& A : {LinuxArchive, WindowsArchive}) {
        SCOPED_TRACE(FolderName(A) + A.Suffix);
        const fs::path Into = Temp / A.System;
        fs::path Folder;
        // An if, not an ASSERT: when one archive cannot be unpacked, the failure is already noted
        // and the other is still checked.
        if (Unpack(A, Into, Folder)) {
            const std::string F = FolderName(A) + "/";
            std::vector<std::string> Expected = {F, F + "LICENSE", F + "README.md", F + "gfx/", F + A.Exe};
            for (const auto& I : Images) Expected.push_back(F + "gfx/" + I.Name);
            std::sort(Expected.begin(), Expected.end());
            // Equality of the full lists, so a stray file fails the test just as a missing one
            // does.
            EXPECT_EQ(Entries(Into), Expected);

            // The contents are compared inside EXPECT_TRUE, so a difference prints the short
            // message and not two whole files.
            for (const char* Doc : {"README.md", "LICENSE"})
                EXPECT_TRUE(ReadFile(Folder / Doc) == ReadFile(SourceDir + "/" + Doc)) << Doc << " differs";
            for (const auto& I : Images)
                EXPECT_TRUE(ReadFile(Folder / "gfx" / I.Name) == ReadFile(SourceDir + "/gfx/" + I.Name))
                    << "gfx/" << I.Name << " differs";

            const std::string Program = ReadFile(Folder / A.Exe);
            // Rules out a missing or stub program, for which the path search below would find
            // nothing and pass.
            EXPECT_GT(Program.size(), 10000u);
            EXPECT_NE(fs::status(Folder / A.Exe).permissions() & fs::perms::owner_exec, fs::perms::none);
            // Searches the raw bytes of the program, so a path in debug information or an
            // assertion string counts as well. The archive directory is resolved through symbolic
            // links first, which main does not do.
            for (const std::string& Path : {SourceDir, fs::canonical(ArchiveDir).string()})
                EXPECT_EQ(Program.find(Path), std::string::npos) << A.Exe << " names " << Path;
        }
    }
}

TEST_F(Archives, TheTarballsEntriesAreRootsWithOneTimeAndFixedModes) {
    const fs::path Archive = ArchiveDir / (FolderName(LinuxArchive) + LinuxArchive.Suffix);
    int Code;
    // Numeric owners show the stored ids as 0/0, whatever names this machine gives them. The words
    // of a line are mode, owner/group, size, date, time and name, W[0] to W[5].
    const std::string Listing = RunCommand("tar --numeric-owner -tvzf " + Quoted(Archive), Code);
    ASSERT_EQ(Code, 0) << Listing;
    std::set<std::string> Times;
    for (const std::string& Line : Lines(Listing)) {
        SCOPED_TRACE(Line);
        const std::vector<std::string> W = Words(Line);
        // Fatal, because the lines below index up to W[5].
        ASSERT_GE(W.size(), 6u);
        EXPECT_EQ(W[1], "0/0");
        const bool Dir = W[0][0] == 'd', Program = W[5] == FolderName(LinuxArchive) + "/kelvor";
        EXPECT_EQ(W[0], Dir ? "drwxr-xr-x" : (Program ? "-rwxr-xr-x" : "-rw-r--r--"));
        Times.insert(W[3] + " " + W[4]);
    }
    // Equal times collapse into one element. An empty listing would leave the set empty, so it
    // fails here too.
    EXPECT_EQ(Times.size(), 1u) << "entries carry different times";
}

TEST_F(Archives, TheLinuxProgramNeedsOnlyLibX11AndTheCAndCxxRuntimes) {
    fs::path Folder;
    ASSERT_TRUE(Unpack(LinuxArchive, Temp, Folder));
    const fs::path Program = Folder / "kelvor";
    int Code;
    // readelf only reads the dynamic section, so this shows what the file itself asks for; ldd
    // below shows what the loader makes of it on this machine.
    const std::string Dynamic = RunCommand("readelf -d " + Quoted(Program), Code);
    ASSERT_EQ(Code, 0) << Dynamic;
    // libc6, libstdc++6 and libgcc-s1 are on every Debian; libx11-6 is
    // what the README asks for. GL and GLU are opened by name.
    const std::set<std::string> Allowed = {"libX11.so.6",   "libc.so.6",     "libm.so.6",
                                           "libstdc++.so.6", "libgcc_s.so.1", "libdl.so.2",
                                           "libpthread.so.0", "librt.so.1"};
    std::istringstream Lines(Dynamic);
    std::vector<std::string> Needed;
    for (std::string Line; std::getline(Lines, Line);) {
        // The text searched for is 17 characters long, so a line ending in "Shared library:
        // [libc.so.6]" gives "libc.so.6", from Open + 17 up to the last bracket.
        const size_t Open = Line.find("Shared library: ["), Close = Line.rfind(']');
        if (Line.find("(NEEDED)") != std::string::npos && Open != std::string::npos && Close > Open)
            Needed.push_back(Line.substr(Open + 17, Close - Open - 17));
        // A search path would point into the build machine.
        EXPECT_EQ(Line.find("PATH)"), std::string::npos) << Line;
    }
    std::printf("NEEDED:");
    for (const std::string& N : Needed) std::printf(" %s", N.c_str());
    std::printf("\n");
    // Also shows that the parsing found something; with an empty list the loop below would pass
    // without checking anything.
    EXPECT_NE(std::find(Needed.begin(), Needed.end(), "libX11.so.6"), Needed.end());
    for (const std::string& N : Needed) EXPECT_TRUE(Allowed.count(N)) << "kelvor needs " << N;

    const std::string Ldd = RunCommand("ldd " + Quoted(Program) + " 2>&1", Code);
    EXPECT_EQ(Code, 0) << Ldd;
    // ldd can exit with 0 although a library is missing, so its text is searched as well.
    EXPECT_EQ(Ldd.find("not found"), std::string::npos) << Ldd;
}

TEST_F(Archives, TheWindowsProgramNeedsNoMinGWRuntimeDLLs) {
    fs::path Folder;
    ASSERT_TRUE(Unpack(WindowsArchive, Temp, Folder));
    int Code;
    // CMake runs the import check as a script; the -D definitions have to stand before -P for the
    // script to see them.
    const std::string Out = RunCommand(Quoted(CMAKE_COMMAND_PATH) + " -DOBJDUMP=" + MINGW_OBJDUMP + " -DEXE=" +
                                           Quoted(Folder / "kelvor.exe") + " -P " + Quoted(CHECK_IMPORTS) + " 2>&1",
                                       Code);
    std::printf("%s", Out.c_str());
    EXPECT_EQ(Code, 0) << Out;
}

class LinuxRelease : public KelvorSessionTest {
  protected:
    fs::path Folder;
    void SetUp() override {
        // An ASSERT inside a called function returns from that function only. The wrapper makes
        // its failure end SetUp as well, and GoogleTest then skips the test body.
        ASSERT_NO_FATAL_FAILURE(LoadSourceArt());
        S.Temp = MakeTempDir("kelvor-release-");
        ASSERT_TRUE(Unpack(LinuxArchive, S.Temp, Folder));
        ASSERT_NO_FATAL_FAILURE(StartServer());
    }
};

TEST_F(LinuxRelease, UnpackedElsewhereItReadsItsOwnImagesAndDrawsTheGroundAndThePlayer) {
    // Started from its folder, as ./kelvor.
    ASSERT_TRUE(StartIn(S, Child, {(Folder / "kelvor").string()}, Folder.string()));
    MovePointer(Server.Dpy, 630, 470);
    ASSERT_TRUE(WaitForFrames(S, 3)) << Child.Err;

    std::string Lines;
    for (const auto& I : Images) Lines += Folder.string() + "/gfx/" + I.Name + " " + I.Size + "\n";
    // Only the start of the output is fixed; the program may print more after the images. The full
    // paths show that the images came from the unpacked folder and not from the checkout.
    EXPECT_EQ(Child.Out.compare(0, Lines.size(), Lines), 0) << Child.Out.substr(0, 400);

    const TPixels Screen = Screenshot(S);
    ExpectGroundAroundThePlayer(Screen);
    ExpectCentredPlayer(Screen);
    EndWithEscape(S);
    // Read after the program was told to end, so a complaint made while closing counts too.
    EXPECT_EQ(Child.Err, "");
}


TEST_F(LinuxRelease, WithoutGLOrGLUOrADisplayItSaysWhatIsMissingInOneLineAndFails) {
    // The dynamic loader's own wording, which the program is expected to repeat after the
    // library's name.
    const std::string NoSuchFile = ": cannot open shared object file: No such file or directory\n";
    const struct {
        const char* Hidden;  // a library to take away, or none
        // When false, the child gets an empty server name.
        bool Display;
        // The whole of standard error with its newline, so a second line of complaint fails the
        // case.
        std::string Line;
    } Cases[] = {
        {"libGL.so.1", true, "kelvor: cannot load the GL library libGL.so.1: libGL.so.1" + NoSuchFile},
        {"libGLU.so.1", true, "kelvor: cannot load the GLU library libGLU.so.1: libGLU.so.1" + NoSuchFile},
        {nullptr, false, "kelvor: no X display could be opened (DISPLAY is not set)\n"},
    };
    int Code;
    // Taking a library away needs a private mount namespace, and an ordinary user gets one only
    // together with a user namespace. Some systems forbid that, so a trial run decides whether the
    // GL and GLU cases can run.
    const std::string Probe = RunCommand("unshare -rm true 2>&1", Code);
    const bool Namespaces = Code == 0;
    if (!Namespaces)
        std::printf("no user and mount namespaces here (unshare -rm: %s): GL and GLU cannot be taken away\n",
                    Probe.c_str());

    const std::string Program = (Folder / "kelvor").string();
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Line);
        std::vector<std::string> Argv = {Program};
        if (C.Hidden) {
            // Leaves out only this case; the one without a display needs no namespace and still
            // runs.
            if (!Namespaces) continue;
            const std::string Lib = LibraryDir(C.Hidden);
            ASSERT_FALSE(Lib.empty()) << C.Hidden << " is not installed here";
            const fs::path Work = fs::path(S.Temp) / (std::string("without-") + C.Hidden);
            fs::create_directory(Work);
            // sh takes the word after the script as $0, here "without"; the library's directory,
            // its name, the work directory and the program become $1 to $4. What the script mounts
            // disappears with the namespace, so the machine's own libraries stay as they are.
            Argv = {"unshare", "-rm", "sh", "-c", WithoutLibrary, "without", Lib, C.Hidden, Work.string(), Program};
        }
        // A fresh child for each case, so the output of one cannot be taken for that of the next.
        TChild Run;
        ASSERT_TRUE(StartChild(Run, Argv, C.Display ? Server.Name : "", {}, Folder.string()));
        ASSERT_TRUE(WaitChild(Run, 10000)) << "still running";
        EXPECT_EQ(Run.ExitCode, 1);
        EXPECT_EQ(Run.Err, C.Line);
        // A normal start lists the images here, so an empty output means that the program gave up
        // before reporting any of them.
        EXPECT_EQ(Run.Out, "");
    }
}

class DebianPackage : public Archives {
  protected:
    fs::path Deb;
    void SetUp() override {
        // This override replaces the base's SetUp, which creates Temp, so it has to be called
        // explicitly.
        Archives::SetUp();
        Deb = ArchiveDir / DebName;
        // Checks the program's package only; the test that reads the dev package's control file
        // checks for that one itself.
        ASSERT_TRUE(fs::is_regular_file(Deb)) << Deb << " is missing: run scripts/release";
    }
};

TEST_F(DebianPackage, ItsControlNamesTheGameSectionAndEveryLibraryTheProgramLinksOrOpensByName) {
    EXPECT_EQ(ControlField(Deb, "Package"), "kelvor");
    EXPECT_EQ(ControlField(Deb, "Version"), KELVOR_VERSION);
    EXPECT_EQ(ControlField(Deb, "Architecture"), "amd64");
    EXPECT_EQ(ControlField(Deb, "Section"), "games");
    const std::string Depends = ControlField(Deb, "Depends");
    std::printf("Depends: %s\n", Depends.c_str());
    // The libraries opened by name must match whole entries, including the order of alternatives.
    // The linked ones are matched by their beginning, since dpkg-shlibdeps adds a minimum version
    // that depends on the build system.
    const std::vector<std::string> D = Relations(Depends);
    // Opened by name, so dpkg-shlibdeps cannot know them.
    for (const char* Needed : {"libgl1", "libglx-mesa0 | libglx-vendor", "libglu1-mesa | libglu1", "libgl1-mesa-dri"})
        EXPECT_NE(std::find(D.begin(), D.end(), Needed), D.end()) << Needed;
    // Linked, so dpkg-shlibdeps found them.
    for (const char* Linked : {"libx11-6", "libc6 (>= ", "libstdc++6 (>= "})
        EXPECT_TRUE(std::any_of(D.begin(), D.end(), [&](const std::string& R) { return R.rfind(Linked, 0) == 0; }))
            << Linked;
    const std::vector<std::string> R = Relations(ControlField(Deb, "Recommends"));
    // Compared as sets: the order is free, but nothing may be missing or added. Depends above may
    // hold further entries.
    EXPECT_EQ(std::set<std::string>(R.begin(), R.end()),
              (std::set<std::string>{"libwayland-client0", "libwayland-egl1", "libegl1", "libxkbcommon0", "libdecor-0-0",
                                     "libdecor-0-plugin-1-cairo"}));
    const std::vector<std::string> Description = Lines(ControlField(Deb, "Description"));
    EXPECT_GE(Description.size(), 3u) << "a synopsis and a long description";
}

TEST_F(DebianPackage, EachHoldsItsLayoutOwnedByRootWithFixedModesAndOneTime) {
    for (const TDeb& P : Debs()) {
        SCOPED_TRACE(P.File);
        int Code;
        // The columns are those of a tar listing, and a link's line goes on with "->" and its
        // target.
        const std::string Listing = RunCommand("dpkg-deb -c " + Quoted(ArchiveDir / P.File), Code);
        ASSERT_EQ(Code, 0) << Listing;
        std::vector<std::string> Files;
        std::set<std::string> Times;
        for (const std::string& Line : Lines(Listing)) {
            SCOPED_TRACE(Line);
            const std::vector<std::string> W = Words(Line);
            ASSERT_GE(W.size(), 6u);
            EXPECT_EQ(W[1], "root/root");
            Times.insert(W[3] + " " + W[4]);
            // A prefix test: rfind from position 0 can only match at the start. Even an entry for
            // the package root "./" fails it, so the listing has to begin at ./usr/.
            ASSERT_EQ(W[5].rfind("./usr/", 0), 0u) << "outside /usr";
            // Drops the 6 characters of "./usr/", so "./usr/share/doc/" becomes "share/doc/".
            const std::string Path = W[5].substr(6);
            // Directories leave the loop here. The entry "./usr/" has an empty Path, which would
            // otherwise equal the dev package's empty Link and be checked as a link.
            if (W[0][0] == 'd') {
                EXPECT_EQ(W[0], "drwxr-xr-x");
                continue;
            }
            Files.push_back(Path);
            if (Path == P.Link) {
                EXPECT_EQ(W[0], "lrwxrwxrwx");
                // Six columns, the arrow and the target; fatal because W[7] is read next.
                ASSERT_EQ(W.size(), 8u);
                EXPECT_EQ(W[7], P.LinkTarget) << "a relative link to the program";
            } else {
                // With an empty P.Program no path matches, so any executable file in the dev
                // package fails.
                EXPECT_EQ(W[0], Path == P.Program ? "-rwxr-xr-x" : "-rw-r--r--");
            }
        }
        std::sort(Files.begin(), Files.end());
        std::vector<std::string> Expected = P.Files;
        std::sort(Expected.begin(), Expected.end());
        EXPECT_EQ(Files, Expected);
        EXPECT_EQ(Times.size(), 1u) << "entries carry different times";
    }
}

TEST_F(DebianPackage, TheDevPackagesControlNamesWhatLinkingAndRunningAProgramOnItNeed) {
    const fs::path Dev = ArchiveDir / DevDebName;
    ASSERT_TRUE(fs::is_regular_file(Dev)) << Dev << " is missing: run scripts/release";
    EXPECT_EQ(ControlField(Dev, "Package"), "kelvor-dev");
    EXPECT_EQ(ControlField(Dev, "Version"), KELVOR_VERSION);
    EXPECT_EQ(ControlField(Dev, "Architecture"), "amd64");
    EXPECT_EQ(ControlField(Dev, "Section"), "libdevel");
    const std::string Depends = ControlField(Dev, "Depends");
    std::printf("kelvor-dev Depends: %s\n", Depends.c_str());
    // kelvor.pc requires x11 and the CMake package finds X11: libx11-dev
    // gives both. A program on the libraries opens GL and GLU by name, as
    // the game does, so it needs the same libraries to run.
    const std::vector<std::string> D = Relations(Depends);
    // An exact set, stricter than for the game's package: a dependency added to the dev package
    // must be added here on purpose.
    EXPECT_EQ(std::set<std::string>(D.begin(), D.end()),
              (std::set<std::string>{"libx11-dev", "libgl1", "libglx-mesa0 | libglx-vendor", "libglu1-mesa | libglu1",
                                     "libgl1-mesa-dri"}));
    const std::vector<std::string> R = Relations(ControlField(Dev, "Recommends"));
    EXPECT_EQ(std::set<std::string>(R.begin(), R.end()),
              (std::set<std::string>{"libwayland-client0", "libwayland-egl1", "libegl1", "libxkbcommon0",
                                     "libdecor-0-0", "libdecor-0-plugin-1-cairo"}));
    EXPECT_GE(Lines(ControlField(Dev, "Description")).size(), 3u) << "a synopsis and a long description";
}

TEST_F(DebianPackage, LintianFindsNoErrorInEither) {
    for (const TDeb& P : Debs()) {
        SCOPED_TRACE(P.File);
        int Code;
        // lintian leaves a scratch file of its own in TMPDIR; give it one that goes.
        const std::string Scratch = MakeTempDir("kelvor-lintian-");
        // The assignment before the command sets TMPDIR for lintian alone. With --fail-on error
        // only errors change the exit status; warnings are just printed below.
        const std::string Out = RunCommand(
            "TMPDIR=" + Quoted(Scratch) + " lintian --fail-on error " + Quoted(ArchiveDir / P.File) + " 2>&1", Code);
        RemoveScratchDir(Scratch);
        std::printf("lintian %s: %s\n", P.File.c_str(), Out.empty() ? "nothing to say" : Out.c_str());
        EXPECT_EQ(Code, 0) << Out;
        // Repeats the verdict line by line, so each error lintian reports shows up as a failure of
        // its own.
        for (const std::string& Line : Lines(Out)) EXPECT_NE(Line.rfind("E: ", 0), 0u) << Line;
    }
}

TEST_F(DebianPackage, ItsDocumentsAreTheLicenceAValidDesktopEntryIconsOfBothSizesAndAManualPageGroffAccepts) {
    int Code;
    // dpkg -x only extracts the files: it needs no root rights, runs no maintainer scripts and
    // leaves the package database alone.
    const std::string Unpack = RunCommand("dpkg -x " + Quoted(Deb) + " " + Quoted(Temp) + " 2>&1", Code);
    ASSERT_EQ(Code, 0) << Unpack;
    const fs::path Usr = Temp / "usr";
    EXPECT_TRUE(ReadFile(Usr / "share/doc/kelvor/LICENSE") == ReadFile(SourceDir + "/LICENSE"));
    const std::string Copyright = ReadFile(Usr / "share/doc/kelvor/copyright");
    EXPECT_EQ(Copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0), 0u);
    EXPECT_NE(Copyright.find("\nLicense: Zlib\n This software is provided 'as-is'"), std::string::npos) << Copyright;

    const fs::path Desktop = Usr / "share/applications/kelvor.desktop";
    const std::string Validate = RunCommand("desktop-file-validate " + Quoted(Desktop) + " 2>&1", Code);
    EXPECT_EQ(Code, 0) << Validate;
    // The validator can give warnings and still exit with 0, so it must also be silent.
    EXPECT_EQ(Validate, "");
    // Whole lines are compared, so "Exec=kelvor" with an argument added would not match. Icon is a
    // bare name, which a desktop looks up in the icon theme directories checked below.
    const std::vector<std::string> Entry = Lines(ReadFile(Desktop));
    for (const char* Key : {"Exec=kelvor", "Icon=kelvor", "Terminal=true", "Categories=Game;"})
        EXPECT_NE(std::find(Entry.begin(), Entry.end(), Key), Entry.end()) << Key;
    for (int Size : {64, 128}) {
        const std::string Dir = std::to_string(Size) + "x" + std::to_string(Size);
        // A missing icon reads as empty, gives 0 x 0 and fails here.
        EXPECT_EQ(PngSize(ReadFile(Usr / "share/icons/hicolor" / Dir / "apps/kelvor.png")), std::make_pair(Size, Size))
            << Dir;
    }

    const fs::path Manual = Usr / "share/man/man6/kelvor.6.gz";
    // groff formats without output (-z) and with all warnings on (-ww), so a good page leaves only
    // the echoed status. The echo ends the command, so Code would tell nothing about groff; the
    // status is compared in the text instead.
    const std::string Warnings =
        RunCommand("gzip -dc " + Quoted(Manual) + " | groff -ww -man -Tutf8 -z 2>&1; echo status $?", Code);
    EXPECT_EQ(Warnings, "status 0\n");
}

// The package unpacked into a scratch root, as dpkg would install it there.
class InstalledPackage : public KelvorSessionTest {
  protected:
    fs::path Root;
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LoadSourceArt());
        S.Temp = MakeTempDir("kelvor-release-deb-");
        // A level below S.Temp, because the program is started in S.Temp, which must not be the
        // directory its images are in.
        Root = fs::path(S.Temp) / "root";
        int Code;
        const std::string Out =
            RunCommand("dpkg -x " + Quoted(ArchiveDir / DebName) + " " + Quoted(Root) + " 2>&1", Code);
        ASSERT_EQ(Code, 0) << Out;
        ASSERT_NO_FATAL_FAILURE(StartServer());
    }
};

TEST_F(InstalledPackage, TheDesktopEntrysCommandFoundOnThePathRunsTheProgramWithTheImagesBesideIt) {
    // Exec's command through a shell whose PATH has the package's games/,
    // from a directory of its own: the link must lead to the images.
    std::string Exec;
    // Takes what follows the 5 characters of "Exec=", so "Exec=kelvor" gives "kelvor".
    for (const std::string& Line : Lines(ReadFile(Root / "usr/share/applications/kelvor.desktop")))
        if (Line.rfind("Exec=", 0) == 0) Exec = Line.substr(5);
    ASSERT_FALSE(Exec.empty());
    // The system's own games directory is left out, so a kelvor installed on this machine cannot
    // be started by mistake; the other two directories are for sh.
    const std::string Path = "PATH=" + (Root / "usr/games").string() + ":/usr/bin:/bin";
    // exec replaces the shell with the program, so Child is the program itself and its exit status
    // is seen directly.
    ASSERT_TRUE(StartChild(Child, {"sh", "-c", "exec " + Exec}, Server.Name, {Path}, S.Temp));
    MovePointer(Server.Dpy, 630, 470);
    ASSERT_TRUE(WaitForFrames(S, 3)) << Child.Err;

    // The images lie beside the real program, not beside the link in games/, so these paths appear
    // only if the program follows the link before it looks for gfx/.
    const fs::path Gfx = Root / "usr/lib/kelvor/gfx";
    std::string Loaded;
    for (const auto& I : Images) Loaded += (Gfx / I.Name).string() + " " + I.Size + "\n";
    EXPECT_EQ(Child.Out.compare(0, Loaded.size(), Loaded), 0) << Child.Out.substr(0, 400);

    const TPixels Screen = Screenshot(S);
    ExpectGroundAroundThePlayer(Screen);
    ExpectCentredPlayer(Screen);
    EndWithEscape(S);
    EXPECT_EQ(Child.Err, "");
}

// Slow: a whole second release, built in a directory of another name.
TEST_F(Archives, ASecondReleaseBuiltElsewhereLaterGivesTheSameBytes) {
    const fs::path Again = Temp / "built-again";
    int Code;
    // BUILD_DIR sends the whole second release into the scratch directory, so the packages under
    // test are not overwritten.
    const std::string Out = RunCommand(
        "BUILD_DIR=" + Quoted(Again) + " " + Quoted(SourceDir + "/scripts/release") + " 2>&1", Code);
    ASSERT_EQ(Code, 0) << Out;
    for (const std::string& Name : {FolderName(LinuxArchive) + LinuxArchive.Suffix,
                                   FolderName(WindowsArchive) + WindowsArchive.Suffix, DebName, DevDebName}) {
        const std::string First = ReadFile(ArchiveDir / Name), Second = ReadFile(Again / Name);
        // Without this, two missing files would both read as empty and count as equal.
        EXPECT_FALSE(First.empty()) << Name;
        EXPECT_TRUE(First == Second) << Name << " differs between " << ArchiveDir << " and " << Again;
        const std::string Sum = RunCommand("sha256sum " + Quoted(Again / Name), Code);
        // A SHA-256 sum is 64 hexadecimal digits; cutting there drops the scratch path that
        // sha256sum prints after it.
        std::printf("both builds: %s", Sum.substr(0, 64).c_str());
        std::printf("  %s\n", Name.c_str());
    }
}

class WindowsRelease : public KelvorSessionTest {
  protected:
    fs::path Folder;
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LoadSourceArt());
        // S is switched to Wine before the server starts and before any program is run in it.
        UseWineSession(S, WINE_RUN);
        S.Temp = MakeTempDir("kelvor-release-win-");
        ASSERT_TRUE(Unpack(WindowsArchive, S.Temp, Folder));
        ASSERT_NO_FATAL_FAILURE(StartServer());
    }
    void TearDown() override {
        // Ends Wine before the base class takes down the rest. GoogleTest calls this after a
        // failed SetUp too, so the session may not have got as far as a running server.
        EndWineSession(S);
        KelvorSessionTest::TearDown();
    }
};

TEST_F(WindowsRelease, UnpackedElsewhereItOpensItsWindowDrawsTheSceneAndEscapeEndsItWithStatusZero) {
    // Through the launcher that reads its exit code in Wine, when there is one.
    const std::string ExitCodeExe = EXIT_CODE_EXE;
    std::vector<std::string> Argv = {(Folder / "kelvor.exe").string()};
    // Without the launcher the program is started directly, and the rest of the test is the same.
    if (!ExitCodeExe.empty() && fs::exists(ExitCodeExe)) Argv = WithExitCode(S, ExitCodeExe, S.Temp, Argv);
    ASSERT_TRUE(StartIn(S, Child, Argv, Folder.string()));
    ASSERT_TRUE(WaitForFrames(S, 3)) << Child.Err;

    ASSERT_NO_FATAL_FAILURE(ExpectOneWindowAtTheOrigin(S));

    const TPixels Screen = Screenshot(S);
    ExpectGroundAroundThePlayer(Screen);
    ExpectCentredPlayer(Screen);
    EndWithEscape(S);
    EXPECT_EQ(Child.Err, "");
    // Looks at the X server once more after the end: no window of the program may be left on it.
    EXPECT_TRUE(ShownWindows(Server.Dpy, "kelvor").empty());
}

}  // namespace

int main(int argc, char** argv) {
    // Removes GoogleTest's own options from argv, so the count below sees only DIR. DIR is
    // required even when the tests are merely listed.
    testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR (the directory scripts/release wrote the packages to)\n", argv[0]);
        // Differs from the 1 that RUN_ALL_TESTS returns for failed tests, so a wrong call can be
        // told from a bad release.
        return 2;
    }
    ArchiveDir = fs::absolute(argv[1]);
    return RUN_ALL_TESTS();
}
