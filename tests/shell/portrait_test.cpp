// The question about the display's position at start-up.
#include "support/game_harness.h"

#include "shell/portrait.h"

namespace {

using namespace harness;

// One row of the version table: the fields copied into OSVERSIONINFOW and the answer expected from
// isRotatingVersion.
struct VersionCase {
    DWORD platformId;
    DWORD major;
    DWORD minor;
    bool rotates;
};

using Portrait = ProgramTest;

TEST_F(Portrait, OnlyVersionsAboveFourTwentyOfTheHandheldPlatformCanTurn) {
    // Major and minor count as a pair, not separately: 5.0 passes although its minor is below 20,
    // and 3.99 fails although its minor is above. The 0xFFFFFFFF rows would fail if a part were
    // compared as signed, since it would read as -1.
    const VersionCase cases[] = {
        {3, 4, 20, false}, {3, 4, 21, true},         {3, 5, 0, true},          {3, 3, 99, false},
        {2, 5, 0, false},  {3, 4, 0xFFFFFFFF, true}, {3, 0xFFFFFFFF, 0, true},
    };
    for (const VersionCase& c : cases) {
        OSVERSIONINFOW version = {};
        version.dwPlatformId = c.platformId;
        version.dwMajorVersion = c.major;
        version.dwMinorVersion = c.minor;
        EXPECT_EQ(isRotatingVersion(version), c.rotates) << c.platformId << " " << c.major << "." << c.minor;
    }
    // Our handheld reports a version that can turn its display.
    EXPECT_TRUE(supportsDisplayRotation());
}

TEST_F(Portrait, AnUprightDisplayAsksNothing) {
    // The position must be set before the program runs, because the question belongs to start-up.
    screen.setOrientation(0);
    screen.thenDo([&] { EXPECT_EQ(platform::activeModalDialog(), nullptr); });
    runToTheEnd();
}

TEST_F(Portrait, YesTurnsTheDisplayAndTheProgramStarts) {
    screen.setOrientation(90);
    screen.thenWaitFor([&] { return tapDialogItem(screen, IDYES); }, 10000, "the question");
    // The null test comes first so that the status line is read only once a window exists.
    screen.thenWaitFor(
        [&] { return mainWindow() != nullptr && statusShows(screen, u"Please start a new game"); }, 10000,
        "the board");
    screen.thenDo([&] { EXPECT_EQ(screen.orientation(), 0); });
    runToTheEnd();
}

TEST_F(Portrait, NoClosesTheProgramBeforeTheWindowIsShown) {
    screen.setOrientation(90);
    bool asked = false;
    screen.thenWaitFor(
        [&] {
            HWND box = platform::activeModalDialog();
            if (box == nullptr) {
                return false;
            }
            asked = true;
            return tapDialogItem(screen, IDNO);
        },
        10000, "the question");
    // Answering No ends the program by itself, so no closeProgram() precedes this run.
    EXPECT_EQ(runProgram(), 0);
    EXPECT_TRUE(asked);
    EXPECT_EQ(mainWindow(), nullptr);
    EXPECT_EQ(screen.orientation(), 90);
}

} // namespace
