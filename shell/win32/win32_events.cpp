// SPDX-License-Identifier: Zlib
// The message side of the Windows back end: the pump, the window procedure
// and the pointer.
#include "win32_platform.h"

namespace kelvor_shell {

// Key messages carry virtual-key codes, and Keys is indexed by them.
static_assert(KeyBackspace == VK_BACK && KeyTab == VK_TAB && KeyEnter == VK_RETURN && KeyShift == VK_SHIFT &&
                  KeyControl == VK_CONTROL && KeyAlt == VK_MENU && KeyPause == VK_PAUSE && KeyEscape == VK_ESCAPE &&
                  KeySpace == VK_SPACE && KeyPageUp == VK_PRIOR && KeyPageDown == VK_NEXT && KeyEnd == VK_END &&
                  KeyHome == VK_HOME && KeyLeft == VK_LEFT && KeyUp == VK_UP && KeyRight == VK_RIGHT &&
                  KeyDown == VK_DOWN && KeyPrintScreen == VK_SNAPSHOT && KeyInsert == VK_INSERT &&
                  KeyDelete == VK_DELETE && Key0 == '0' && Key9 == '9' && KeyA == 'A' && KeyZ == 'Z' &&
                  KeyNumpad0 == VK_NUMPAD0 && KeyNumpad9 == VK_NUMPAD9 && KeyNumpadMultiply == VK_MULTIPLY &&
                  KeyNumpadAdd == VK_ADD && KeyNumpadSeparator == VK_SEPARATOR && KeyNumpadSubtract == VK_SUBTRACT &&
                  KeyNumpadDecimal == VK_DECIMAL && KeyNumpadDivide == VK_DIVIDE && KeyF1 == VK_F1 &&
                  KeyF12 == VK_F12 && KeyLShift == VK_LSHIFT && KeyRShift == VK_RSHIFT && KeyLControl == VK_LCONTROL &&
                  KeyRControl == VK_RCONTROL && KeyLAlt == VK_LMENU && KeyRAlt == VK_RMENU,
              "the key names are the virtual-key codes");

namespace {

bool IsShiftCode(WPARAM Code) { return Code == KeyShift || Code == KeyLShift || Code == KeyRShift; }

void SetKey(WPARAM Code, bool Down, TShiftState Shift) {
    if (IsShiftCode(Code)) {
        if (Code == KeyShift) Keys[KeyShift] = Down;
        KeysFromShiftState(Shift);
        return;
    }
    // The window takes posts from any process; a code past the table must
    // not write past it.
    if (Code < 256) Keys[Code] = Down;
}

}  // namespace

TShiftState SystemShiftState() {
    return {(GetKeyState(VK_LSHIFT) & 0x8000) != 0, (GetKeyState(VK_RSHIFT) & 0x8000) != 0};
}

void KeysFromShiftState(TShiftState Shift) {
    Keys[KeyLShift] = Shift.Left;
    Keys[KeyRShift] = Shift.Right;
}

bool KeysFromMessage(UINT Message, WPARAM WParam, TShiftState Shift) {
    switch (Message) {
        case WM_KEYDOWN:
        case WM_KEYUP:
            SetKey(WParam, Message == WM_KEYDOWN, Shift);
            return true;
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
            // Left Shift let go while Alt is held comes this way.
            if (IsShiftCode(WParam)) KeysFromShiftState(Shift);
            return false;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
            Keys[KeyLButton] = Message == WM_LBUTTONDOWN;
            return true;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
            Keys[KeyRButton] = Message == WM_RBUTTONDOWN;
            return true;
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
            Keys[KeyMButton] = Message == WM_MBUTTONDOWN;
            return true;
        default:
            return false;
    }
}

LRESULT CALLBACK WndProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
    TShiftState Shift = {false, false};
    switch (Message) {
        case WM_CLOSE:
            // Not destroyed here: the loop ends and DestroyAppWindow runs.
            PostQuitMessage(0);
            return 0;
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
            Shift = SystemShiftState();
            break;
        default:
            break;
    }
    if (KeysFromMessage(Message, WParam, Shift)) return 0;
    return DefWindowProcA(Window, Message, WParam, LParam);
}

}  // namespace kelvor_shell

using namespace kelvor_shell;

bool ProcessEvents() {
    MSG Msg;
    const bool Waiting = PeekMessageA(&Msg, nullptr, 0, 0, PM_REMOVE) != 0;
    if (Waiting) {
        if (Msg.message == WM_QUIT) Quit = true;
        TranslateMessage(&Msg);
        DispatchMessageA(&Msg);
    }
    // Windows sends no key-up for the first Shift let go while the other is
    // held, so the system's own state repairs a side left down.
    KeysFromShiftState(SystemShiftState());
    return !Waiting;
}

void GetMousePos(TVec2I& P) {
    POINT Cursor = {0, 0};
    RECT R = {0, 0, 0, 0};
    GetCursorPos(&Cursor);
    GetWindowRect(Win32.AppWnd, &R);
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
    GetWindowRect(Win32.AppWnd, &R);
    if (P.X > R.right - R.left) P.X = R.right - R.left;
    if (P.Y > R.bottom - R.top) P.Y = R.bottom - R.top;
    SetCursorPos(R.left + P.X, R.top + P.Y);
}
