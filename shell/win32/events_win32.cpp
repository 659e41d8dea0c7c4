// The message side of the Windows back end: the pump, the window procedure
// and the pointer.
#include "win32_backend.h"

namespace {

// Scan codes of the two Shift keys, set 1.
const int LeftShiftScan = 0x2A;
const int RightShiftScan = 0x36;

void SetKey(WPARAM Code, LPARAM LParam, bool Down) {
    // The window takes posts from any process; a code past the table must
    // not write past it.
    if (Code >= 256) return;
    Keys[Code] = Down;
    // Windows names both Shift keys 16; the side comes from the scan code,
    // so that Left Shift has its own slot as in the X11 build.
    if (Code == VK_SHIFT) {
        int Side = ShiftSideKey(LParam);
        if (Side != NoSideKey) Keys[Side] = Down;
    }
}

}  // namespace

int ShiftSideKey(LPARAM LParam) {
    int Scan = static_cast<int>((static_cast<uintptr_t>(LParam) >> 16) & 0xFF);
    if (Scan == LeftShiftScan) return VK_LSHIFT;
    if (Scan == RightShiftScan) return VK_RSHIFT;
    return NoSideKey;
}

LRESULT CALLBACK WndProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
    switch (Message) {
        case WM_CLOSE:
            // Not destroyed here: the loop ends and DestroyAppWindow runs.
            PostQuitMessage(0);
            return 0;
        case WM_KEYDOWN:
            SetKey(WParam, LParam, true);
            return 0;
        case WM_KEYUP:
            SetKey(WParam, LParam, false);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
            Keys[0] = Message == WM_LBUTTONDOWN;
            return 0;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
            Keys[1] = Message == WM_RBUTTONDOWN;
            return 0;
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
            Keys[2] = Message == WM_MBUTTONDOWN;
            return 0;
        default:
            return DefWindowProcA(Window, Message, WParam, LParam);
    }
}

bool ProcessEvents() {
    MSG Msg;
    if (!PeekMessageA(&Msg, nullptr, 0, 0, PM_REMOVE)) return true;
    if (Msg.message == WM_QUIT) Quit = true;
    TranslateMessage(&Msg);
    DispatchMessageA(&Msg);
    return false;
}

void GetMousePos(TVec2I& P) {
    POINT Cursor = {0, 0};
    RECT R = {0, 0, 0, 0};
    GetCursorPos(&Cursor);
    GetWindowRect(AppWnd, &R);
    P.X = Cursor.x - R.left;
    P.Y = Cursor.y - R.top;
    if (P.X < 0) P.X = 0;
    if (P.X > R.right - R.left) P.X = R.right - R.left;
    if (P.Y < 0) P.Y = 0;
    if (P.Y > R.bottom - R.top) P.Y = R.bottom - R.top;
}

// Clamped from above only, and into the caller's record.
void SetMousePos(TVec2I& P) {
    RECT R = {0, 0, 0, 0};
    GetWindowRect(AppWnd, &R);
    if (P.X > R.right - R.left) P.X = R.right - R.left;
    if (P.Y > R.bottom - R.top) P.Y = R.bottom - R.top;
    SetCursorPos(R.left + P.X, R.top + P.Y);
}
