/*
 * Checks how stored settings turn into what the game does: which reads succeed, which opponent
 * level and score counter follow, and which menu bar buttons are enabled. The tests put most
 * values in with direct registry calls, so that odd types and sizes reach accessSetting and the
 * functions that read through the store. Results pass through globals such as game, menuBar and
 * sent, so each test sets or clears those it relies on.
 */
#include "records/settings.h"

#include "game/board.h"
#include "game/game_record.h"
#include "game/handles.h"
#include "platform/store/registry.h"
#include "platform/wm/window.h"
#include "records/scoreboard.h"
#include "resources/ids.h"
#include "support/scoreboard.h"
#include "support/store.h"

#include <vector>

namespace {

// Creates the settings key if it is absent and writes the bytes as given, without going through
// accessSetting. A failed ASSERT here returns from this helper only; the calling test is marked
// failed but runs on.
void storeRaw(const WCHAR* name, DWORD type, std::vector<BYTE> bytes) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_CURRENT_USER, SettingsKey, 0, nullptr, 0, 0, nullptr, &key, nullptr));
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExW(key, name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size())));
    RegCloseKey(key);
}

void storeNumber(const WCHAR* name, DWORD value) {
    // Low byte first, as a REG_DWORD is laid out: 0x1234 is stored as 34 12 00 00.
    storeRaw(name, REG_DWORD,
             {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
              static_cast<BYTE>(value >> 24)});
}

// What was read before another program took the whole store is still what the game knows while it
// holds it: a dialog opened meanwhile shows it, and does not put the default over it.
TEST(Settings, AValueReadBeforeTheStoreWasHeldIsKnownWhileItIs) {
    TemporaryStore store;
    storeNumber(u"Opponent", DiehardButton);
    storeNumber(u"Gameover Sound", 1);
    // These two reads must come while the store is still free: they are what makes both values
    // known later. Tournament is left out on purpose, so its read below fails.
    EXPECT_EQ(Diehard, readOpponentLevel());
    DWORD value = 0;
    EXPECT_TRUE(accessSetting(u"Gameover Sound", &value, ReadSetting));
    BusyHolder holder(store.file());
    ASSERT_TRUE(holder.held());
    EXPECT_EQ(Diehard, readOpponentLevel());
    // Cleared so that the 1 expected below can only come from the call.
    value = 0;
    EXPECT_TRUE(accessSetting(u"Gameover Sound", &value, ReadSetting));
    EXPECT_EQ(1u, value);
    EXPECT_FALSE(accessSetting(u"Tournament", &value, ReadSetting)); // never read: the caller's default
}

TEST(Settings, TheFirstReadCreatesTheKeyEmptyAndFails) {
    TemporaryStore store;
    DWORD value = 77;
    EXPECT_FALSE(accessSetting(u"Tournament", &value, ReadSetting));
    HKEY key = nullptr;
    // RegOpenKeyExW opens existing keys only, so success here shows that the failed read made the
    // key.
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyExW(HKEY_CURRENT_USER, u"software\\ardenvale\\quintarole", 0, 0, &key));
    DWORD size = 0;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key, u"Tournament", nullptr, nullptr, nullptr, &size));
    RegCloseKey(key);
}

TEST(Settings, AValueOfAtMostFourBytesOfAnyTypeIsRead) {
    TemporaryStore store;
    DWORD value = 1;
    ASSERT_TRUE(accessSetting(u"Tournament", &value, WriteSetting));
    value = 0;
    // The lower-case name finds the value written as "Tournament": names match whatever their
    // case.
    EXPECT_TRUE(accessSetting(u"tournament", &value, ReadSetting));
    EXPECT_EQ(1u, value);

    storeRaw(u"Gameover Sound", REG_BINARY, {1, 0, 0, 0});
    value = 0;
    EXPECT_TRUE(accessSetting(u"Gameover Sound", &value, ReadSetting));
    EXPECT_EQ(1u, value);
    // Two bytes fill only the low half, giving 0x1234; value is cleared first so the upper half is
    // known to be zero.
    storeRaw(u"Short", REG_BINARY, {0x34, 0x12});
    value = 0;
    EXPECT_TRUE(accessSetting(u"Short", &value, ReadSetting));
    EXPECT_EQ(0x1234u, value);
    // Five bytes do not fit a DWORD: the read fails and leaves the caller's value alone.
    storeRaw(u"Long", REG_BINARY, {1, 2, 3, 4, 5});
    value = 0;
    EXPECT_FALSE(accessSetting(u"Long", &value, ReadSetting));
    EXPECT_EQ(0u, value);
}

// What the Options dialog stored decides the opponent of the next game and the scoreboard column
// its result is counted in: the low sixteen bits name the button, anything else is Novice.
TEST(Settings, TheStoredOpponentDecidesTheLevelAndTheColumnAResultCountsIn) {
    struct Case {
        bool stored;
        DWORD value;
        OpponentLevel level;
        int winCounter; // the counter a White win adds to
    };
    for (const Case& c :
         {Case{false, 0, Novice, 0}, Case{true, NoviceButton, Novice, 0}, Case{true, HumanButton, Human, 12},
          Case{true, AmateurButton, Amateur, 3}, Case{true, ProButton, Pro, 6},
          Case{true, DiehardButton, Diehard, 9}, Case{true, 0x00050000u | HumanButton, Human, 12},
          Case{true, DiehardButton + 1, Novice, 0}, Case{true, 0, Novice, 0},
          Case{true, 0xFFFFFFFFu, Novice, 0}}) {
        // A new store for each case starts the counters at zero and leaves Opponent truly absent
        // when stored is false.
        TemporaryStore store;
        setOwner(u"Ann");
        ensureScoreRecord();
        if (c.stored) {
            storeNumber(u"Opponent", c.value);
        }
        // As a new game reads them.
        game.opponentLevel = readOpponentLevel();
        game.scoreSlot = scoreSlotFor(game.opponentLevel);
        EXPECT_EQ(c.level, game.opponentLevel) << c.value;
        game.winner = White;
        game.drawAgreed = 0;
        recordTournamentResult();
        const std::vector<USHORT> counters = storedCounters();
        ASSERT_EQ(15u, counters.size());
        // Each level has three counters in a row, wins first. A White win against Pro makes
        // counter 6 one and leaves the other fourteen at zero.
        for (int i = 0; i < 15; ++i) {
            EXPECT_EQ(i == c.winCounter ? 1 : 0, counters[i]) << c.value << " counter " << i;
        }
    }
}

struct Sent {
    WPARAM command;
    LPARAM enable;
};
// Global because the window procedure that fills it cannot reach a test's locals.
std::vector<Sent> sent;

LRESULT recordingMenuBar(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The message carries the button's command in wParam and its enable flag in lParam; it is
    // recorded in order of arrival and goes no further.
    if (message == WM_USER + 1) {
        sent.push_back({wParam, lParam});
        return TRUE;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST(Settings, TheMenuBarButtonsFollowTournamentModeOnlyWhenItIsOne) {
    TemporaryStore store;
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = recordingMenuBar;
    windowClass.lpszClassName = u"RecordingMenuBar";
    ASSERT_NE(0, RegisterClassW(&windowClass));
    menuBar =
        CreateWindowExW(0, u"RecordingMenuBar", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, menuBar);
    struct Case {
        bool stored;
        DWORD tournament;
        LPARAM undoRedo;
        LPARAM quit;
    };
    // The cases share one store, so the one with nothing stored must come first. A stored 1 turns
    // Undo and Redo off and Quit Game on; 2 acts like 0.
    for (const Case& c :
         {Case{false, 0, 1, 0}, Case{true, 0, 1, 0}, Case{true, 1, 0, 1}, Case{true, 2, 1, 0}}) {
        if (c.stored) {
            storeNumber(u"Tournament", c.tournament);
        }
        sent.clear();
        updateMenuBarButtons();
        // No message loop runs here, so the three messages must have arrived by the time the call
        // returns.
        ASSERT_EQ(3u, sent.size());
        EXPECT_EQ(CommandUndo, sent[0].command);
        EXPECT_EQ(c.undoRedo, sent[0].enable);
        EXPECT_EQ(CommandRedo, sent[1].command);
        EXPECT_EQ(c.undoRedo, sent[1].enable);
        EXPECT_EQ(CommandQuitGame, sent[2].command);
        EXPECT_EQ(c.quit, sent[2].enable);
    }
    // The window goes first, since a class cannot be unregistered while a window of it exists. The
    // null handle then serves the last check and leaves no dead window to later tests.
    DestroyWindow(menuBar);
    menuBar = nullptr;
    sent.clear();
    updateMenuBarButtons(); // no menu bar: nothing happens
    EXPECT_TRUE(sent.empty());
    UnregisterClassW(u"RecordingMenuBar", nullptr);
}

} // namespace
