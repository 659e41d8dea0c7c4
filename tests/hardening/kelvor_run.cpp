#include "kelvor_run.h"

#include <cstdio>

const std::string Program = KELVOR_EXE;

namespace {

bool Skip(const char*& P, const char* Text) {
    for (; *Text; ++Text, ++P)
        if (*P != *Text) return false;
    return true;
}

// At most two spaces of padding, a minus sign perhaps, then digits.
bool Field(const char*& P) {
    for (int Pad = 0; *P == ' '; ++P)
        if (++Pad > 2) return false;
    if (*P == '-') ++P;
    const char* Digits = P;
    while (*P >= '0' && *P <= '9') ++P;
    return P > Digits && P - Digits <= 10;
}

// The form ^Mouse position X: [ ]{0,2}-?[0-9]+ Y: [ ]{0,2}-?[0-9]+\r$
bool HasLineForm(const std::string& Line) {
    const char* P = Line.c_str();
    return Skip(P, "Mouse position X: ") && Field(P) && Skip(P, " Y: ") && Field(P) && Skip(P, "\r") && *P == 0 &&
           static_cast<size_t>(P - Line.c_str()) == Line.size();
}

}  // namespace

bool CheckMouseLines(const std::string& Out, TLineCheck& Check, bool Finished) {
    if (Check.From == std::string::npos) {
        Check.From = Out.find("Mouse position X: ");
        if (Check.From == std::string::npos) return true;
    }
    for (;;) {
        const size_t End = Out.find('\r', Check.From);
        if (End == std::string::npos) {
            // An ended program's last write ended a line.
            if (Finished && Check.From < Out.size()) {
                Check.Bad = Out.substr(Check.From);
                return false;
            }
            return true;
        }
        const std::string Line = Out.substr(Check.From, End + 1 - Check.From);
        int X = 0, Y = 0;
        char Again[64] = "";
        bool Ok = HasLineForm(Line) &&
                  std::sscanf(Line.c_str(), "Mouse position X: %d Y: %d", &X, &Y) == 2;
        // The width rule: padded to exactly 3, or as long as the number.
        if (Ok) std::snprintf(Again, sizeof Again, "Mouse position X: %3d Y: %3d\r", X, Y);
        if (!Ok || Line != Again) {
            Check.Bad = Line;
            return false;
        }
        ++Check.Count;
        Check.From = End + 1;
    }
}

bool EscapeOverTheWindowEnds(TKelvorSession& S) {
    MovePointer(S.Server.Dpy, 320, 200);
    return HoldEscapeUntilEnd(S);
}
