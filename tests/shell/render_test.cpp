// What the main window shows: the bare picture, the stones, the selection ring and the status line.
#include "support/game_harness.h"

#include "game/history.h"

namespace {

using namespace harness;

// The board picture's own pixels, client row by row.
std::vector<std::uint32_t> picturePixels() {
    HBITMAP picture = LoadBitmapW(platform::moduleInstance(), MAKEINTRESOURCEW(BoardPicture));
    int width = 0;
    int height = 0;
    const std::uint32_t* pixels = platform::bitmapPixels(picture, &width, &height);
    std::vector<std::uint32_t> copy;
    if (pixels != nullptr && width == 240 && height == 288) {
        for (int i = 0; i < width * height; ++i) {
            copy.push_back(pixels[i] & 0xFFFFFF);
        }
    }
    DeleteObject(picture);
    return copy;
}

// Whether the board area above the status line shows the picture untouched.
bool showsBarePicture(const ScriptedPresenter& screen, const std::vector<std::uint32_t>& picture) {
    for (int y = 0; y < statusRect.top; ++y) {
        for (int x = 0; x < 240; ++x) {
            if (screen.clientPixel(x, y) != picture[static_cast<std::size_t>(y) * 240 + x]) {
                return false;
            }
        }
    }
    return true;
}

using Rendering = ProgramTest;

TEST_F(Rendering, BeforeAnyGameTheBarePictureAndTheInvitation) {
    const std::vector<std::uint32_t> picture = picturePixels();
    ASSERT_EQ(picture.size(), 240u * 288u);
    screen.thenWaitFor([&] { return statusShows(screen, u"Please start a new game"); }, 10000, "start text");
    screen.thenDo([&] {
        EXPECT_TRUE(showsBarePicture(screen, picture));
        EXPECT_EQ(game.status, NoGame);
        saveFrame(screen, "start");
        // A tap near a point selects that empty point, which shows no ring.
        screen.tapPoint(4);
    });
    screen.thenWaitFor([] { return game.selectedPoint == 4; });
    screen.thenDo([&] {
        UpdateWindow(mainWindow());
        EXPECT_TRUE(showsBarePicture(screen, picture));
    });
    runToTheEnd();
}

// Stones are discs of radius 9 on the point table's coordinates, outlined in black.
void expectStonesOfRadiusNine(const ScriptedPresenter& screen) {
    for (int p = 0; p < PointCount; ++p) {
        const std::int32_t state = board[p].state;
        if (state != Black && state != White) {
            EXPECT_EQ(showsAt(screen, p), Shows::Nothing) << p;
            continue;
        }
        const std::uint32_t fill = state == Black ? 0x000000 : 0xFFFFFF;
        EXPECT_EQ(countOnCircle(screen, p, 7, fill), 16) << p;
        EXPECT_LE(countOnCircle(screen, p, 12, fill), 3) << p;
        if (state == White) {
            EXPECT_GE(countOnCircle(screen, p, 9, 0x000000), 8) << p; // the pen's outline
        }
    }
}

TEST_F(Rendering, StonesSelectionRingAndStatusThroughAGame) {
    storeOptions(HumanButton, 0, 0);
    screen.thenDo([] { command(CommandNewGame); });
    screen.thenWaitFor([&] { return game.status == InPlay && statusShows(screen, u"White's turn..."); },
                       10000, "new game");
    screen.thenDo([&] {
        expectStonesOfRadiusNine(screen);
        for (int p = 0; p < PointCount; ++p) {
            EXPECT_FALSE(showsRing(screen, p)) << p;
        }
        screen.tapPoint(9);
    });
    // A selected White stone: two black circles with a white band between them.
    screen.thenWaitFor([&] { return game.selectedPoint == 9 && showsRing(screen, 9); }, 10000, "White ring");
    screen.thenDo([&] {
        EXPECT_GE(countOnCircle(screen, 9, 11, 0x000000), 8); // the ring's outer edge
        screen.tapPoint(5);
    });
    screen.thenWaitFor([&] { return statusShows(screen, u"Black's turn...") && frameMatchesBoard(screen); },
                       10000, "Black's turn");
    screen.thenDo([&] {
        EXPECT_FALSE(showsRing(screen, 9));
        EXPECT_FALSE(showsRing(screen, 5));
        expectStonesOfRadiusNine(screen);
        screen.tapPoint(11);
    });
    // A selected Black stone: a white band around it with a black outer edge.
    screen.thenWaitFor([&] { return game.selectedPoint == 11 && showsRing(screen, 11); }, 10000,
                       "Black ring");
    screen.thenDo([&] {
        saveFrame(screen, "in_progress");
        // Doomed points show as the picture's bare dots.
        game.selectedPoint = -1;
        board[11].state = Doomed;
        invalidatePoint(mainWindow(), 11);
    });
    screen.thenWaitFor([&] { return showsAt(screen, 11) == Shows::Nothing; }, 10000, "doomed point");
    screen.thenDo([&] {
        board[11].state = Black;
        invalidatePoint(mainWindow(), 11);
    });
    screen.thenWaitFor([&] { return showsAt(screen, 11) == Shows::BlackStone; });
    runToTheEnd();
}

TEST_F(Rendering, GameOverTextAfterAWhiteWin) {
    storeOptions(HumanButton, 0, 0);
    screen.thenDo([] { command(CommandNewGame); });
    screen.thenWaitFor([] { return game.status == InPlay; });
    screen.thenDo([] {
        for (BoardPoint& point : board) {
            point.state = Empty;
        }
        for (int p : {13, 20, 16}) {
            board[p].state = Black;
        }
        for (int p : {0, 9, 2, 7}) {
            board[p].state = White;
        }
        InvalidateRect(mainWindow(), nullptr, FALSE);
    });
    screen.thenWaitFor([&] { return frameMatchesBoard(screen); });
    screen.thenDo([&] {
        screen.tapPoint(7);
        screen.tapPoint(12);
    });
    screen.thenWaitFor([&] { return statusShows(screen, u"Game Over and White Wins."); }, 10000, "game over");
    screen.thenDo([&] {
        EXPECT_TRUE(frameMatchesBoard(screen));
        EXPECT_EQ(showsAt(screen, 13), Shows::Nothing);
        saveFrame(screen, "game_over");
    });
    runToTheEnd();
}

} // namespace
