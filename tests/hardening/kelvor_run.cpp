// SPDX-License-Identifier: Zlib
#include "kelvor_run.h"

#include "scene_pixels.h"

// Scans the program's captured output for mouse lines, keeping its place between calls in the
// caller's TLineCheck, and ends a session with Escape.
const std::string Program = KELVOR_EXE;

bool CheckMouseLines(const std::string& Out, TLineCheck& Check, bool Finished) {
    if (Check.From == std::string::npos) {
        Check.From = Out.find("Mouse position X: ");
        // From stays npos here, so start-up lines alone pass, even when Finished, and the next
        // call searches again from the beginning.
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
            // From still marks the start of the partial line, so a later call with more output
            // parses it whole.
            return true;
        }
        TLine Line;
        if (!ParseMouseLine(Out.substr(Check.From, End - Check.From), Line)) {
            // From and Count stay put, so another call fails on this same line again.
            Check.Bad = Out.substr(Check.From, End + 1 - Check.From);
            return false;
        }
        ++Check.Count;
        Check.From = End + 1;
    }
}

bool EscapeOverTheWindowEnds(TKelvorSession& S) {
    // Key events go to the window under the pointer, so the move must come before Escape.
    MoveTo(S, 320, 200);
    return HoldEscapeUntilEnd(S);
}
