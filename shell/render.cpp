#include "shell/render.h"

#include "game/board.h"
#include "game/game_record.h"
#include "platform/gdi/gdi.h"
#include "platform/system/announce.h"
#include "platform/system/crt.h"
#include "platform/wm/window.h"
#include "resources/ids.h"
#include "shell/game_control.h"
#include "shell/shell_state.h"

HBITMAP backBuffer = nullptr;

namespace {

constexpr int PictureWidth = 240;
constexpr int PictureHeight = 288;
constexpr COLORREF TransparentColour = RGB(0, 0, 255); // occurs nowhere in the picture
constexpr int StoneRadius = 9;
constexpr int SelectionRadius = 11;

void copyPicture(HDC destination, HBITMAP picture) {
    TransparentImage(destination, 0, 0, PictureWidth, PictureHeight, picture, 0, 0, PictureWidth,
                     PictureHeight, TransparentColour);
}

// The status line as last said to a screen reader: it is said again only when it changes.
WCHAR spokenStatus[32] = {};

void drawStatusText(HDC dc) {
    WCHAR text[32]; // the longest text, "Game Over and Nobody Wins.", has 26 characters
    switch (game.status) {
    case NoGame:
        wsprintfW(text, u"Please start a new game");
        break;
    case InPlay:
        wsprintfW(text, u"%s's turn...", game.sideToMove == White ? u"White" : u"Black");
        break;
    case GameOverShown:
        wsprintfW(text, u"Game Over and %s Wins.",
                  game.drawAgreed ? u"Nobody" : (game.winner == White ? u"White" : u"Black"));
        break;
    default:
        return;
    }
    RECT rect = statusRect;
    DrawTextW(dc, text, -1, &rect, DT_CENTER);
    if (wcscmp(text, spokenStatus) != 0) {
        wcsncpy(spokenStatus, text, 32);
        platform::announce(text);
    }
}

} // namespace

void drawCircle(HDC dc, int x, int y, int radius) {
    Ellipse(dc, x - radius, y - radius, x + radius, y + radius);
}

void drawStones(HDC dc) {
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    for (const BoardPoint& point : board) {
        if (point.state == Black) {
            drawCircle(dc, point.x, point.y, StoneRadius);
        }
    }
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    for (const BoardPoint& point : board) {
        if (point.state == White) {
            drawCircle(dc, point.x, point.y, StoneRadius);
        }
    }
}

void prepareBackBuffer(HWND window) {
    HDC windowDC = GetDC(window);
    if (backBuffer == nullptr) {
        backBuffer = CreateCompatibleBitmap(windowDC, PictureWidth, PictureHeight);
    }
    HBITMAP picture = LoadBitmapW(appInstance, MAKEINTRESOURCEW(BoardPicture));
    HDC memoryDC = CreateCompatibleDC(nullptr);
    SelectObject(memoryDC, backBuffer);
    copyPicture(memoryDC, picture);
    copyPicture(windowDC, backBuffer);
    DeleteObject(picture);
    DeleteDC(memoryDC);
    ReleaseDC(window, windowDC);
}

void sayStatusAgain() {
    spokenStatus[0] = 0;
}

void sayPosition(LPCWSTR what) {
    WCHAR text[160]; // 21 points of two digits, separators and the two names
    WCHAR* at = text + wsprintfW(text, u"%s", what);
    for (const std::int32_t side : {White, Black}) {
        at += wsprintfW(at, side == White ? u" White on" : u" Black on");
        const WCHAR* separator = u" ";
        int count = 0;
        for (int p = 0; p < PointCount; ++p) {
            if (board[p].state == side) {
                at += wsprintfW(at, u"%s%d", separator, p);
                separator = u", ";
                ++count;
            }
        }
        at += wsprintfW(at, count == 0 ? u" no point." : u".");
    }
    platform::announce(text);
}

void paintBoard(HWND window) {
    PAINTSTRUCT paint = {};
    HDC dc = BeginPaint(window, &paint);
    copyPicture(dc, backBuffer);
    const int selected = game.selectedPoint;
    if (selected >= 0 && board[selected].state != Empty) {
        drawCircle(dc, board[selected].x, board[selected].y, SelectionRadius);
    }
    drawStones(dc);
    SetBkColor(dc, RGB(0, 253, 0));
    SetTextColor(dc, RGB(0, 0, 0));
    if (game.status == GameOverPending) {
        gameOverStep();
    }
    drawStatusText(dc);
    EndPaint(window, &paint);
}
