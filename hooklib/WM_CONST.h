#pragma once

#include <cstdint>
#include <QtGlobal>

// Window-message numbers of the hook library, with the values the program and
// its peers of the window system have always used. A variable of this type
// holds any 32-bit message number, not only the named ones.
enum WM_CONST : int32_t {
    WM_CTLCOLORSTATIC = 312,
    WM_PRINTCLIENT = 792,
    WM_NULL = 0,
    WM_ACTIVATE = 6,
    WM_ACTIVATEAPP = 28,
    WM_CAPTURECHANGED = 533,
    WM_CHANGECBCHAIN = 781,
    WM_THEMECHANGED = 794,
    WM_CHAR = 258,
    WM_CLOSE = 16,
    WM_COMMAND = 273,
    WM_COMPACTING = 65,
    WM_CONTEXTMENU = 123,
    WM_COPYDATA = 74,
    WM_CTLCOLORSCROLLBAR = 311,
    WM_DESTROY = 2,
    WM_DEVMODECHANGE = 27,
    WM_DEVICECHANGE = 537,
    WM_DISPLAYCHANGE = 126,
    WM_DRAWCLIPBOARD = 776,
    WM_DROPFILES = 563,
    WM_ENDSESSION = 22,
    WM_ENTERMENULOOP = 529,
    WM_ENTERSIZEMOVE = 561,
    WM_ERASEBKGND = 20,
    WM_EXITMENULOOP = 530,
    WM_EXITSIZEMOVE = 562,
    WM_FONTCHANGE = 29,
    WM_GETMINMAXINFO = 36,
    WM_HOTKEY = 786,
    WM_HSCROLL = 276,
    WM_KEYDOWN = 256,
    WM_KEYUP = 257,
    WM_KILLFOCUS = 8,
    WM_LBUTTONDBLCLK = 515,
    WM_LBUTTONDOWN = 513,
    WM_LBUTTONUP = 514,
    WM_MBUTTONDBLCLK = 521,
    WM_MBUTTONDOWN = 519,
    WM_MBUTTONUP = 520,
    WM_MENUCHAR = 288,
    WM_MENUSELECT = 287,
    WM_MOUSEACTIVATE = 33,
    WM_MOUSELEAVE = 675,
    WM_MOUSEMOVE = 512,
    WM_MOUSEWHEEL = 522,
    WM_MOVE = 3,
    WM_MOVING = 534,
    WM_NCACTIVATE = 134,
    WM_NCHITTEST = 132,
    WM_NCLBUTTONDBLCLK = 163,
    WM_NCLBUTTONDOWN = 161,
    WM_NCLBUTTONUP = 162,
    WM_NCMBUTTONDBLCLK = 169,
    WM_NCMBUTTONDOWN = 167,
    WM_NCMBUTTONUP = 168,
    WM_NCMOUSEMOVE = 160,
    WM_NCPAINT = 133,
    WM_NCRBUTTONDBLCLK = 166,
    WM_NCRBUTTONDOWN = 164,
    WM_NCRBUTTONUP = 165,
    WM_NOTIFY = 78,
    WM_OTHERWINDOWCREATED = 66,
    WM_OTHERWINDOWDESTROYED = 67,
    WM_PAINT = 15,
    WM_PALETTECHANGED = 785,
    WM_PALETTEISCHANGING = 784,
    WM_POWER = 72,
    WM_POWERBROADCAST = 536,
    WM_QUERYENDSESSION = 17,
    WM_QUERYNEWPALETTE = 783,
    WM_QUERYOPEN = 19,
    WM_QUIT = 18,
    WM_RBUTTONDBLCLK = 518,
    WM_RBUTTONDOWN = 516,
    WM_RBUTTONUP = 517,
    WM_SETCURSOR = 32,
    WM_SETFOCUS = 7,
    WM_SETTINGCHANGE = 26,
    WM_SIZE = 5,
    WM_SIZING = 532,
    WM_SPOOLERSTATUS = 42,
    WM_SYSCOLORCHANGE = 21,
    WM_SYSCOMMAND = 274,
    WM_SYSKEYDOWN = 260,
    WM_SYSKEYUP = 261,
    WM_TIMECHANGE = 30,
    WM_USER = 1024,
    WM_USERCHANGED = 84,
    WM_VSCROLL = 277,
    WM_WININICHANGE = 26,
    WM_XBUTTONDBLCLK = 525,
    WM_XBUTTONDOWN = 523,
    WM_XBUTTONUP = 524,
    WM_MOUSEHOVER = 673,
};

// A window handle as the hook library sees it; 0 is no window.
using HWND = quintptr;

// The message parameters and results are pointer-sized, so that lParam can
// point to a RECT or MINMAXINFO of the caller.
using WPARAM = qintptr;
using LPARAM = qintptr;
using LRESULT = qintptr;

// Screen pixels; right and bottom lie one past the last pixel.
struct RECT {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    friend bool operator==(const RECT&, const RECT&) = default;
};

struct POINT {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const POINT&, const POINT&) = default;
};

// Sizes and positions a window may take, whole-window pixels.
struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

// The head of every WM_NOTIFY: the control that notifies its parent, the
// control's id and the notification code.
struct NMHDR {
    HWND hwndFrom = 0;
    quintptr idFrom = 0;
    int32_t code = 0;
};

// The edge being dragged, wParam of WM_SIZING.
enum : int32_t {
    WMSZ_LEFT = 1,
    WMSZ_RIGHT = 2,
    WMSZ_TOP = 3,
    WMSZ_TOPLEFT = 4,
    WMSZ_TOPRIGHT = 5,
    WMSZ_BOTTOM = 6,
    WMSZ_BOTTOMLEFT = 7,
    WMSZ_BOTTOMRIGHT = 8,
};

// Low word of WM_ACTIVATE's wParam; the high word is non-zero while minimised.
enum : int32_t { WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2 };

// Buttons and keys held, low word of a mouse message's wParam; the extra
// button of an X message stands in the high word (1 or 2).
enum : int32_t {
    MK_LBUTTON = 0x1,
    MK_RBUTTON = 0x2,
    MK_SHIFT = 0x4,
    MK_CONTROL = 0x8,
    MK_MBUTTON = 0x10,
    MK_XBUTTON1 = 0x20,
    MK_XBUTTON2 = 0x40,
};
enum : int32_t { XBUTTON1 = 1, XBUTTON2 = 2 };

// Two signed 16-bit values packed the way mouse messages carry positions.
constexpr LPARAM MakeLParam(int32_t low, int32_t high) {
    return LPARAM(uint32_t(uint16_t(low)) | (uint32_t(uint16_t(high)) << 16));
}
constexpr int32_t LowWord(qintptr v) {
    return int16_t(uint16_t(v & 0xFFFF));
}
constexpr int32_t HighWord(qintptr v) {
    return int16_t(uint16_t((v >> 16) & 0xFFFF));
}

// The RECT, MINMAXINFO and NMHDR that lParam points to.
inline RECT& RectAt(LPARAM lParam) {
    return *reinterpret_cast<RECT*>(lParam);
}
inline MINMAXINFO& MinMaxInfoAt(LPARAM lParam) {
    return *reinterpret_cast<MINMAXINFO*>(lParam);
}
inline const NMHDR& NmHdrAt(LPARAM lParam) {
    return *reinterpret_cast<const NMHDR*>(lParam);
}
