// SPDX-License-Identifier: Zlib
// A program links the shell's archives beside its own code: every global
// name an archive defines is one the program may not use. The only ones
// allowed are those the public headers declare and those of the shell's own
// namespace (kelvor_shell::, or the prefix kelvor_shell_ for C linkage).
// The allowed names are read from the headers themselves, so a name that a
// header drops is caught too. Each build is a test: this one, and the
// Windows build when the configuration names it.
#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "exported_names_paths.h"

namespace {

std::vector<std::string> Split(const std::string& List) {
    std::vector<std::string> Items;
    std::stringstream In(List);
    std::string Item;
    while (std::getline(In, Item, ';'))
        if (!Item.empty()) Items.push_back(Item);
    return Items;
}

// The names a header's declarations give: of functions and variables, and
// of a pointer declared as (*Name). Comments, preprocessor lines, strings
// and every brace's body (of records, enums, inline functions) go first, so
// neither a parameter's name nor a field's nor a macro's is taken.
std::set<std::string> DeclaredNames(std::string Text) {
    Text = std::regex_replace(Text, std::regex(R"(/\*[\s\S]*?\*/)"), " ");
    Text = std::regex_replace(Text, std::regex(R"(//[^\n]*)"), "");
    std::string Code;
    std::stringstream In(Text);
    std::string Line;
    bool Continued = false;
    while (std::getline(In, Line)) {
        const size_t First = Line.find_first_not_of(" \t");
        const bool Directive = Continued || (First != std::string::npos && Line[First] == '#');
        Continued = Directive && !Line.empty() && Line.back() == '\\';
        if (!Directive) Code += Line + "\n";
    }
    Code = std::regex_replace(Code, std::regex(R"("(?:[^"\\]|\\.)*")"), "\"\"");
    const std::regex Body(R"(\{[^{}]*\})");
    for (std::string Before; Before != Code;) {
        Before = Code;
        Code = std::regex_replace(Code, Body, " ");
    }
    std::set<std::string> Names;
    for (const char* Pattern : {R"((\w+)\s*[(\[;])", R"(\(\s*\*\s*(\w+)\s*\))"}) {
        const std::regex R(Pattern);
        for (std::sregex_iterator I(Code.begin(), Code.end(), R), End; I != End; ++I) Names.insert((*I)[1]);
    }
    return Names;
}

std::set<std::string> PublicNames() {
    std::set<std::string> Names;
    for (const std::string& Header : Split(KELVOR_PUBLIC_HEADERS)) {
        std::ifstream F(Header);
        EXPECT_TRUE(F) << "cannot read " << Header;
        std::stringstream Text;
        Text << F.rdbuf();
        for (const std::string& N : DeclaredNames(Text.str())) Names.insert(N);
    }
    return Names;
}

std::string Demangled(const std::string& Symbol) {
    int Status = 0;
    char* Text = abi::__cxa_demangle(Symbol.c_str(), nullptr, nullptr, &Status);
    if (Status != 0 || !Text) return Symbol;
    std::string Result = Text;
    std::free(Text);
    return Result;
}

bool StartsWith(const std::string& S, const std::string& Prefix) { return S.compare(0, Prefix.size(), Prefix) == 0; }

// A function template's instance demangles with its return type first
// ("void std::vector<int>::push_back<int>(...)"): the name is what follows
// the last space outside angle brackets before the parameter list.
std::string WithoutReturnType(const std::string& Name) {
    int Depth = 0;
    size_t Start = 0;
    for (size_t I = 0; I < Name.size(); ++I) {
        const char C = Name[I];
        if (C == '<') ++Depth;
        else if (C == '>') --Depth;
        else if (C == '(' && Depth == 0) break;
        else if (C == ' ' && Depth == 0) Start = I + 1;
    }
    return Name.substr(Start);
}

// Whether a defined global symbol is one a program may meet: the compiler's
// and the standard library's own (instantiated templates, which every
// program shares), or a name the interface or the namespace gives.
bool Allowed(std::string Symbol, const std::set<std::string>& Public) {
    // A MinGW object's reference to a name it uses, merged across objects.
    if (StartsWith(Symbol, ".refptr.")) Symbol = Symbol.substr(8);
    if (StartsWith(Symbol, "DW.ref.")) return true;
    // AddressSanitizer's (clang 19) mark of each object it instruments, and
    // its one-definition check of each global, named after that global.
    if (Symbol == "___asan_globals_registered") return true;
    if (StartsWith(Symbol, "__odr_asan_gen_")) return Allowed(Symbol.substr(15), Public);
    // clang's own helper for a throw out of a noexcept function.
    if (Symbol == "__clang_call_terminate") return true;
    // Type information of a type that no program names: a function, pointer,
    // reference, qualified or built-in type (sanitizers emit these for every
    // function whose calls they check).
    if ((StartsWith(Symbol, "_ZTI") || StartsWith(Symbol, "_ZTS")) && Symbol.size() > 4 &&
        std::string("FPROKvbcahstijlmxyfdeDn").find(Symbol[4]) != std::string::npos)
        return true;
    std::string Name = Demangled(Symbol);
    for (const char* Kind : {"guard variable for ", "typeinfo for ", "typeinfo name for ", "vtable for ",
                             "TLS init function for ", "TLS wrapper function for "})
        if (StartsWith(Name, Kind)) Name = Name.substr(std::string(Kind).size());
    // The library's inline placement forms, emitted where not inlined.
    if (StartsWith(Name, "operator new(") || StartsWith(Name, "operator delete(")) return true;
    Name = WithoutReturnType(Name);
    if (StartsWith(Name, "std::") || StartsWith(Name, "__gnu_cxx::")) return true;
    if (StartsWith(Name, "kelvor_shell::") || StartsWith(Name, "kelvor_shell_")) return true;
    const std::string Base = Name.substr(0, Name.find_first_of("([< "));
    return Base.find("::") == std::string::npos && Public.count(Base) > 0;
}

std::string Output(const std::string& Command, int& Status) {
    std::string Text;
    FILE* P = popen(Command.c_str(), "r");
    if (!P) {
        Status = -1;
        return Text;
    }
    char Buf[4096];
    for (size_t N; (N = fread(Buf, 1, sizeof Buf, P)) > 0;) Text.append(Buf, N);
    Status = pclose(P);
    return Text;
}

// Every defined global symbol of each archive that the program's names may
// collide with, one line each, as "archive(member): name".
void ExpectOnlyInterfaceNames(const std::string& Nm, const std::string& Archives) {
    const std::set<std::string> Public = PublicNames();
    ASSERT_GT(Public.count("RunApp"), 0u) << "the headers' names were not read";
    for (const std::string& Archive : Split(Archives)) {
        int Status = 0;
        const std::string Listing = Output("'" + Nm + "' --defined-only -g '" + Archive + "' 2>&1", Status);
        ASSERT_EQ(Status, 0) << Nm << " on " << Archive << ":\n" << Listing;
        const std::string Name = Archive.substr(Archive.find_last_of('/') + 1);
        std::stringstream In(Listing);
        std::string Line, Member, Foreign;
        int Symbols = 0;
        while (std::getline(In, Line)) {
            // "MEMBER:" before each member's symbols, then "ADDRESS TYPE NAME".
            if (!Line.empty() && Line.back() == ':' && Line.find(' ') == std::string::npos) {
                Member = Line.substr(0, Line.size() - 1);
                continue;
            }
            std::stringstream Fields(Line);
            std::string Address, Type, Symbol;
            if (!(Fields >> Address >> Type >> Symbol)) continue;
            ++Symbols;
            if (Allowed(Symbol, Public)) continue;
            Foreign += "  " + Name + "(" + Member + "): " + Demangled(Symbol) + "\n";
        }
        EXPECT_GT(Symbols, 0) << Archive << " defines nothing";
        if (!Foreign.empty()) ADD_FAILURE() << "names outside the public headers and kelvor_shell:\n" << Foreign;
    }
}

TEST(ExportedNames, HeadersGiveTheirDeclaredNamesOnly) {
    const std::set<std::string> Names = DeclaredNames(R"(
        #define MACRO(X, Y) \
            int Hidden(X);
        // int Commented;
        /* int Blocked; */
        typedef void (*TCallback)();
        struct TRecord {
            int Field;
        };
        extern int Counter;
        extern const char* const Caption;
        extern bool Table[256];
        extern void (*Hook)(int Size);
        void Run(const TRecord& Record, int Count = 2);
        inline int Twice(int V) { int Local = V; return Local * 2; }
        enum : int { Value = 1 };
    )");
    for (const char* Name : {"TCallback", "Counter", "Caption", "Table", "Hook", "Run", "Twice"})
        EXPECT_EQ(Names.count(Name), 1u) << Name;
    for (const char* Name : {"Hidden", "MACRO", "Commented", "Blocked", "Field", "Size", "Record", "Count", "V",
                             "Local", "Value"})
        EXPECT_EQ(Names.count(Name), 0u) << Name;
}

TEST(ExportedNames, SymbolsAreJudgedByTheirNamespaceAndTheirUnqualifiedName) {
    const std::set<std::string> Public = {"RunApp", "AppDir", "GL"};
    for (const char* Symbol : {"_Z6RunAppv", "_Z6AppDirB5cxx11", "GL", "_ZN12kelvor_shell3X11E",
                               "kelvor_shell_wl_proxy_destroy", ".refptr.GL", "_ZNSt6vectorIcSaIcEE17_M_default_appendEm",
                               "DW.ref.__gxx_personality_v0", "_ZGVN12kelvor_shell5StateE",
                               "___asan_globals_registered", "__odr_asan_gen_GL", "__odr_asan_gen_kelvor_shell_wl_seat_interface"})
        EXPECT_TRUE(Allowed(Symbol, Public)) << Symbol;
    for (const char* Symbol : {"_Z7ProcessP4Seat", "Seat", "wl_proxy_destroy", "_ZN4gl155StateE", ".refptr.Seat",
                               "_ZN6RunApp5InnerE", "_Z6GiveUpRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE",
                               "__odr_asan_gen_Seat"})
        EXPECT_FALSE(Allowed(Symbol, Public)) << Symbol;
}

TEST(ExportedNames, TheArchivesOfThisBuild) { ExpectOnlyInterfaceNames(KELVOR_NM, KELVOR_ARCHIVES); }

#ifdef KELVOR_WINDOWS_ARCHIVES
TEST(ExportedNames, TheArchivesOfTheWindowsBuild) {
    if (std::string(KELVOR_WINDOWS_NM).empty()) GTEST_SKIP() << "no x86_64-w64-mingw32-nm to read them with";
    ExpectOnlyInterfaceNames(KELVOR_WINDOWS_NM, KELVOR_WINDOWS_ARCHIVES);
}
#endif

}  // namespace
