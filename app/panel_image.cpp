/*
 * Paints the analysis content into an off-screen bitmap with GDI calls, then copies the pixels out
 * to the caller. One y coordinate moves down the panel as each section is laid out, so a section's
 * place depends on the length of those above it, while the summary is fixed at the foot. The bands
 * for taps are recorded as their lines are drawn, which keeps them in step with the picture.
 * Nothing is kept between calls: every pen, brush and font created is deleted again.
 */
#include "app/panel_image.h"

#include "game/board.h"
#include "platform/gdi/gdi.h"
#include "platform/system/crt.h"
#include "platform/wm/presenter.h"

#include <algorithm>
#include <cstring>

namespace app {

namespace {

constexpr int Width = platform::SidePanelWidth;
constexpr int Height = platform::ScreenHeight;
constexpr int LineHeight = 12;
constexpr int Margin = 4;
constexpr int BoardSize = 96;
constexpr COLORREF Paper = RGB(248, 246, 238);
constexpr COLORREF Ink = RGB(0, 0, 0);
constexpr COLORREF Faint = RGB(110, 110, 110);
constexpr COLORREF Chosen = RGB(255, 226, 140);
constexpr COLORREF Best = RGB(0, 150, 60);

HFONT makeFont(bool bold) {
    LOGFONTW font{};
    // A negative height asks for the character height without internal leading, here 10 pixels, to
    // sit in a 12-pixel line.
    font.lfHeight = -10;
    font.lfWeight = bold ? FW_BOLD : 400;
    return CreateFontIndirectW(&font);
}

void text(HDC dc, const std::string& line, int left, int top, int right, COLORREF color) {
    SetTextColor(dc, color);
    RECT rect{left, top, right, top + LineHeight};
    const std::u16string wide = platform::toUtf16(line);
    // DT_NOPREFIX keeps an ampersand as written instead of underlining the next letter; text past
    // `right` is clipped.
    DrawTextW(dc, wide.c_str(), -1, &rect, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
}

// Must equal the y that drawPanel reaches below the heading (4 + 12 + 2 = 18), since the value
// lines start level with the board.
constexpr int BoardTop = Margin + LineHeight + 2;

POINT at(int p) {
    // Scales by 96 / 240 in whole numbers: a board x of 120 gives 4 + 48 = 52.
    return {Margin + board[p].x * BoardSize / 240, BoardTop + board[p].y * BoardSize / 240};
}

// The board's lines and stones, and the best moves as green strokes with a ring on their target.
void drawBoard(HDC dc, const PanelContent& c) {
    HPEN line = CreatePen(PS_SOLID, 1, Faint);
    HGDIOBJ oldPen = SelectObject(dc, line);
    for (int p = 0; p < PointCount; ++p) {
        for (int link : board[p].links) {
            // A link listed at both of its ends is drawn once, from the lower-numbered point.
            if (link > p) {
                const POINT a = at(p);
                const POINT b = at(link);
                MoveToEx(dc, a.x, a.y, nullptr);
                LineTo(dc, b.x, b.y);
            }
        }
    }
    HPEN best = CreatePen(PS_SOLID, 2, Best);
    SelectObject(dc, best);
    // The hollow brush lets the board show through the rings.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    for (const Slide& s : c.bestMoves) {
        const POINT a = at(s.from);
        const POINT b = at(s.to);
        MoveToEx(dc, a.x, a.y, nullptr);
        LineTo(dc, b.x, b.y);
        // Ellipse leaves out the right and bottom edges, so -5 and +6 make a ring 11 pixels wide
        // centred on the point.
        Ellipse(dc, b.x - 5, b.y - 5, b.x + 6, b.y + 6);
    }
    // Stones come last, in the thin pen again, so that they cover the lines and strokes running to
    // their centres.
    SelectObject(dc, line);
    for (int p = 0; p < PointCount; ++p) {
        const std::int32_t state = c.shown.states[p];
        if (state != White && state != Black) {
            continue;
        }
        SelectObject(dc, GetStockObject(state == White ? WHITE_BRUSH : BLACK_BRUSH));
        const POINT a = at(p);
        Ellipse(dc, a.x - 4, a.y - 4, a.x + 5, a.y + 5);
    }
    // The pens must be out of the device context before they are deleted; the stock brushes are
    // not ours to delete.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(best);
    DeleteObject(line);
}

} // namespace

PanelLayout drawPanel(const PanelContent& c, std::uint32_t* pixels) {
    PanelLayout layout;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, Width, Height);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HBRUSH paper = CreateSolidBrush(Paper);
    const RECT all{0, 0, Width, Height};
    FillRect(dc, &all, paper);
    SetBkMode(dc, TRANSPARENT);
    HFONT plain = makeFont(false);
    HFONT bold = makeFont(true);
    HGDIOBJ oldFont = SelectObject(dc, bold);

    // With no values, no game and no chosen line the board is left out and the text takes the full
    // width.
    const bool drawn = c.hasValues || !c.game.empty() || c.chosenGameLine >= 0;
    if (drawn) {
        drawBoard(dc, c);
    }
    // The heading across the top; beside the board the value, and what does not fit there below it.
    int y = Margin;
    text(dc, c.heading, Margin, y, Width - Margin, Ink);
    y += LineHeight + 2;
    layout.headingBottom = y;
    const int column = drawn ? Margin + BoardSize + 6 : Margin;
    SelectObject(dc, plain);
    for (const std::string& line : c.value) {
        // The board spans y 18 to 114, so eight value lines fit beside it; a ninth, at 114, starts
        // at the left margin below.
        const bool beside = drawn && y + LineHeight <= BoardTop + BoardSize;
        text(dc, line, beside ? column : Margin, y, Width - Margin, Ink);
        y += LineHeight;
    }
    // Goes on below the board or the value, whichever ends lower: three value lines end at 54, so
    // the next section starts at 118 + 2 = 120.
    y = std::max(y, drawn ? BoardTop + BoardSize + 4 : y) + 2;

    if (!c.moves.empty()) {
        SelectObject(dc, bold);
        text(dc, "Moves", Margin, y, Width - Margin, Ink);
        y += LineHeight;
        SelectObject(dc, plain);
        // Two columns, best first down the left one.
        const int rows = std::min<int>((static_cast<int>(c.moves.size()) + 1) / 2, 8);
        // Five moves make three rows, three on the left and two on the right; beyond eight rows,
        // moves after the sixteenth are not drawn.
        for (int i = 0; i < static_cast<int>(c.moves.size()) && i < 2 * rows; ++i) {
            const int x = i < rows ? Margin : Width / 2;
            text(dc, c.moves[static_cast<std::size_t>(i)], x, y + (i % rows) * LineHeight,
                 x + Width / 2 - Margin, i == 0 ? Best : Ink);
        }
        y += rows * LineHeight + 2;
    }

    const int summaryTop = Height - Margin - LineHeight;
    if (!c.game.empty()) {
        SelectObject(dc, bold);
        text(dc, "Game (Page Up, Page Down)", Margin, y, Width - Margin, Ink);
        y += LineHeight;
        SelectObject(dc, plain);
        const int room = std::max(1, (summaryTop - y) / LineHeight);
        const int count = static_cast<int>(c.game.size());
        // The chosen line, or the last, stays in view.
        const int focus = c.chosenGameLine >= 0 ? c.chosenGameLine : count - 1;
        const int first = std::clamp(focus - room + 1 + room / 3, 0, std::max(0, count - room));
        for (int i = first; i < count && i < first + room; ++i) {
            if (i == c.chosenGameLine) {
                HBRUSH mark = CreateSolidBrush(Chosen);
                const RECT band{0, y, Width, y + LineHeight};
                FillRect(dc, &band, mark);
                DeleteObject(mark);
            }
            text(dc, c.game[static_cast<std::size_t>(i)], Margin, y, Width - Margin, Ink);
            // Plies count from 1 and lines from 0. Lines scrolled out of view get no band, so a
            // tap cannot choose them.
            layout.gameLines.push_back({y, y + LineHeight, i + 1});
            y += LineHeight;
        }
    }
    if (!c.summary.empty()) {
        text(dc, c.summary, Margin, summaryTop, Width - Margin, Faint);
    }

    int width = 0;
    int height = 0;
    const std::uint32_t* drawnPixels = platform::bitmapPixels(bitmap, &width, &height);
    // The copy relies on the bitmap having exactly the panel's size; otherwise the caller's pixels
    // stay as they were.
    if (drawnPixels != nullptr && width == Width && height == Height) {
        std::memcpy(pixels, drawnPixels, sizeof(std::uint32_t) * Width * Height);
    }
    // The old font and bitmap go back first, since an object still selected must not be deleted;
    // the pixels were copied before their bitmap goes.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(plain);
    DeleteObject(bold);
    DeleteObject(paper);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return layout;
}

} // namespace app
