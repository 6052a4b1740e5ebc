// The program's dialogs as a player meets them: taps on their controls' pixels while each dialog
// runs its own modal loop over the main window, with the settings and scores in a temporary store.
#include "game/game_record.h"
#include "platform/system/crt.h"
#include "records/dialogs.h"
#include "records/scoreboard.h"
#include "records/settings.h"
#include "resources/ids.h"
#include "shell/shell_state.h"

#include "support/dialog_driver.h"
#include "support/store.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

using namespace dialogtest;

namespace {

// Plays the dialogs through taps, keys and pixels while their own modal loops run. Because opening
// a dialog does not return until it ends, a test hands the driver a list of steps first and then
// opens the dialog; a step usually checks what the last one caused and then makes the next input.
// Afterwards the test looks at the dialog's result and at what reached the settings or the score
// records. The dialogs work on process-wide state such as `game`, `ownerName` and
// `scoreboardRecord`, which the fixture sets up again before each test, over a temporary store.
LRESULT plainWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

// The owner window stands in for the program's main window. Members are destroyed in reverse
// order, so the store outlives the driver that plays on it.
class Dialogs : public testing::Test {
  protected:
    void SetUp() override {
        appInstance = platform::moduleInstance();
        wcsncpy(ownerName, u"Ann Player", OwnerNameLength);
        game.opponentLevel = Novice;
        // The scoreboard shows this buffer when the owner has no record, so counts left by an
        // earlier test would otherwise appear in it.
        scoreboardRecord = {};

        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = plainWindow;
        windowClass.hInstance = appInstance;
        windowClass.lpszClassName = u"QUINTAROLE";
        // The result is ignored: the class outlives a test, and when a later test registers the
        // name again in the same process the first registration serves.
        RegisterClassW(&windowClass);
        main_ = CreateWindowExW(0, u"QUINTAROLE", u"Quintarole", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, appInstance, nullptr);
        ASSERT_NE(main_, nullptr);
        // A height of 268 ends the window at row 294 and leaves the bottom 26 rows to the menu
        // bar.
        MoveWindow(main_, 0, 26, 240, 294 - 26, FALSE);
    }
    void TearDown() override { DestroyWindow(main_); }

    // Opens dialog `id` over the main window as the program does, with the steps of the script
    // running inside its modal loop; returns the dialog's result.
    INT_PTR open(UINT id, DLGPROC procedure, std::initializer_list<Step> steps) {
        // The script must be in place before the next call, which does not return until the dialog
        // has ended.
        driver_.script(steps);
        INT_PTR result = DialogBoxIndirectParamW(appInstance, dialogTemplate(id), main_, procedure, 0);
        // A dialog that closed too early would skip the checks in its remaining steps without a
        // failure of their own.
        EXPECT_TRUE(driver_.finished()) << "the dialog ended before its last step";
        return result;
    }

    // Looked up anew in the steps, since no handle exists before the dialog opens. While a message
    // box is up, this names the box instead.
    static HWND dialog() { return platform::activeModalDialog(); }

    // Opens each of the five dialogs in turn and runs `check` on it inside its modal loop.
    // `unfocused`: no control has the focus when `check` looks, so that no focus rectangle shows.
    void eachDialog(const std::function<void(UINT, HWND)>& check, bool unfocused = false) {
        struct Case {
            UINT id;
            DLGPROC procedure;
        };
        for (Case c : {Case{AboutDialog, infoDialogProc}, Case{HelpDialog, infoDialogProc},
                       Case{OptionsDialog, optionsDialogProc}, Case{ScoreboardDialog, scoreboardDialogProc},
                       Case{TournamentDialog, tournamentQuitDialogProc}}) {
            open(c.id, c.procedure,
                 {[&] {
                      if (unfocused) {
                          // Focus on the dialog itself, in a step of its own, so that the controls
                          // can repaint without a focus rectangle before the next step looks at
                          // pixels.
                          SetFocus(dialog());
                      }
                  },
                  [&] {
                      HWND d = dialog();
                      ASSERT_NE(d, nullptr);
                      check(c.id, d);
                      // Posted rather than sent, so this step returns before the dialog begins to
                      // close.
                      PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
                  }});
        }
    }

    // One call serves both directions; the mode says whether `value` is read from the store or
    // written to it.
    static void setSetting(LPCWSTR name, DWORD value) {
        ASSERT_TRUE(accessSetting(name, &value, WriteSetting));
    }
    static bool getSetting(LPCWSTR name, DWORD& value) { return accessSetting(name, &value, ReadSetting); }

    // The navigation bar's "ok", which sends IDOK to a dialog that shows it.
    void tapOk() { driver_.tap(platform::ScreenWidth - 12, platform::NavigationBarHeight / 2); }

    TemporaryStore store_;
    Driver driver_;
    HWND main_ = nullptr;
};

TEST_F(Dialogs, OptionsOnAnEmptyStoreShowsAmateurAndStoresTheChoiceAtOk) {
    INT_PTR result =
        open(OptionsDialog, optionsDialogProc,
             {[&] {
                  HWND d = dialog();
                  ASSERT_NE(d, nullptr);
                  for (int id : {NoviceButton, HumanButton, ProButton, DiehardButton}) {
                      EXPECT_FALSE(checked(d, id)) << id;
                  }
                  EXPECT_TRUE(checked(d, AmateurButton));
                  // "Human (Dude)" is a choice for tournaments only, so it stays disabled while
                  // the tournament box is clear.
                  EXPECT_FALSE(enabled(d, HumanButton));
                  EXPECT_FALSE(checked(d, TournamentBox));
                  EXPECT_FALSE(checked(d, SoundBox));
                  WCHAR shown[40] = {};
                  SendDlgItemMessageW(d, OwnerBox, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(shown));
                  EXPECT_EQ(std::u16string(shown), u"Ann Player");
                  EXPECT_EQ(SendDlgItemMessageW(d, OwnerBox, CB_GETCURSEL, 0, 0), 0);
                  EXPECT_FALSE(IsWindowEnabled(main_)) << "the owner is disabled while the dialog runs";
                  // Full screen between the two bars, the owner's menu bar hidden by the dialog's own.
                  RECT place;
                  GetWindowRect(d, &place);
                  EXPECT_EQ(place.left, 0);
                  EXPECT_EQ(place.top, 26);
                  EXPECT_EQ(place.right, 240);
                  // Row 294 is where the menu bar begins, so the dialog fills the rows from 26 to
                  // there.
                  EXPECT_EQ(place.bottom, 294);
                  driver_.save("dialog-options");
              },
              // "Human (Dude)" refuses a tap while it is disabled.
              [&] { driver_.tap(control(dialog(), HumanButton, true)); },
              [&] {
                  // The tap on the disabled button changed nothing, neither its own mark nor the
                  // one on Amateur.
                  EXPECT_FALSE(checked(dialog(), HumanButton));
                  EXPECT_TRUE(checked(dialog(), AmateurButton));
                  driver_.tap(control(dialog(), TournamentBox, true));
              },
              [&] {
                  EXPECT_TRUE(checked(dialog(), TournamentBox));
                  // The variable follows the box at the tap, before OK, and a Cancel is not needed
                  // to see it.
                  EXPECT_EQ(optionsTournament, 1);
                  // Ticking the tournament box unlocks the human opponent within the open dialog.
                  EXPECT_TRUE(enabled(dialog(), HumanButton));
                  driver_.tap(control(dialog(), HumanButton, true));
              },
              [&] {
                  EXPECT_TRUE(checked(dialog(), HumanButton));
                  EXPECT_FALSE(checked(dialog(), AmateurButton))
                      << "an automatic radio button clears its group";
                  driver_.tap(control(dialog(), TournamentBox, true));
              },
              [&] {
                  EXPECT_FALSE(checked(dialog(), TournamentBox));
                  EXPECT_EQ(optionsTournament, 0);
                  // Clearing the tournament box while Human is chosen cannot leave a disabled
                  // choice checked: the mark falls back to Amateur and Human is locked again.
                  EXPECT_FALSE(checked(dialog(), HumanButton));
                  EXPECT_TRUE(checked(dialog(), AmateurButton));
                  EXPECT_FALSE(enabled(dialog(), HumanButton));
                  tapOk();
              }});
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(IsWindowEnabled(main_)) << "the owner comes back after the dialog";
    // Activation returns to the owner once the dialog is gone, so it must be enabled again by
    // then.
    EXPECT_EQ(GetForegroundWindow(), main_);
    DWORD value = 0;
    ASSERT_TRUE(getSetting(u"Opponent", value));
    // The store keeps the control id of the chosen button, not the level that the game plays.
    EXPECT_EQ(value, DWORD{AmateurButton});
    ASSERT_TRUE(getSetting(u"Tournament", value));
    // An unticked box is written as an explicit 0: the read succeeds and does not merely find
    // nothing.
    EXPECT_EQ(value, 0u);
    ASSERT_TRUE(getSetting(u"Gameover Sound", value));
    EXPECT_EQ(value, 0u);
}

TEST_F(Dialogs, OptionsShowTheStoredChoicesAndCancelWritesNothing) {
    // Human is valid here because the tournament setting below is 1; with 0 the dialog would show
    // Amateur.
    setSetting(u"Opponent", HumanButton);
    setSetting(u"Tournament", 1);
    setSetting(u"Gameover Sound", 1);
    INT_PTR result = open(OptionsDialog, optionsDialogProc,
                          {[&] {
                               EXPECT_TRUE(checked(dialog(), HumanButton));
                               EXPECT_TRUE(enabled(dialog(), HumanButton));
                               EXPECT_TRUE(checked(dialog(), TournamentBox));
                               EXPECT_TRUE(checked(dialog(), SoundBox));
                               driver_.tap(control(dialog(), DiehardButton, true));
                           },
                           [&] {
                               EXPECT_TRUE(checked(dialog(), DiehardButton));
                               driver_.tap(control(dialog(), SoundBox, true));
                           },
                           [&] {
                               // By now two choices on screen differ from the stored ones, so a
                               // write at Cancel would show in the checks at the end.
                               EXPECT_FALSE(checked(dialog(), SoundBox));
                               driver_.key(VK_ESCAPE); // the dialog closed without OK
                           }});
    EXPECT_EQ(result, IDCANCEL);
    DWORD value = 0;
    ASSERT_TRUE(getSetting(u"Opponent", value));
    // Still the opponent stored before the dialog opened, although Diehard was checked when it
    // closed.
    EXPECT_EQ(value, DWORD{HumanButton});
    ASSERT_TRUE(getSetting(u"Gameover Sound", value));
    EXPECT_EQ(value, 1u);
}

// Options changed in all three values: one OK is one write transaction, so that a crash leaves the
// three old values or the three new ones.
TEST_F(Dialogs, OptionsOkIsOneWrite) {
    // The starting values differ from the final ones in all three settings, so none of the three
    // writes can be left out as unchanged.
    setSetting(u"Opponent", NoviceButton);
    setSetting(u"Tournament", 0);
    setSetting(u"Gameover Sound", 0);
    std::atomic<int>& journalsEnded = countFileSystemCalls().journalsEnded; // one a commit
    TemporaryStore::restart();                                              // the next connection counts
    DWORD value = 0;
    // Opening the store may commit something itself; doing it now keeps that out of the difference
    // measured below.
    getSetting(u"Opponent", value); // the store open before counting
    // A baseline instead of a reset: the counter belongs to the file system hook, and the check
    // uses the difference alone.
    const int before = journalsEnded.load();
    open(OptionsDialog, optionsDialogProc,
         {[&] { driver_.tap(control(dialog(), TournamentBox, true)); },
          [&] { driver_.tap(control(dialog(), ProButton, true)); },
          [&] { driver_.tap(control(dialog(), SoundBox, true)); }, [&] { tapOk(); }});
    // One commit for three settings. Three separate writes would raise the counter by 3.
    EXPECT_EQ(1, journalsEnded.load() - before);
    // A fresh connection, so the values checked next come from the file.
    TemporaryStore::restart();
    for (const auto& [name, expected] : {std::pair{u"Opponent", DWORD{ProButton}},
                                         std::pair{u"Tournament", 1u}, std::pair{u"Gameover Sound", 1u}}) {
        ASSERT_TRUE(getSetting(name, value)) << platform::toUtf8(name);
        EXPECT_EQ(expected, value) << platform::toUtf8(name);
    }
}

// What the player chooses holds at once whatever the store does: kept while another program keeps
// it busy (its own write under way, or the whole file held), and saved together once it is free;
// held for this run only when the store cannot take it at all, which is said.
TEST_F(Dialogs, OptionsChosenHoldAtOnceWhateverTheStoreDoes) {
    // Three ways for the store to refuse a write. The first two pass when the holder lets go; a
    // damaged file does not mend itself.
    enum class Store { WriteUnderWay, WholeFileHeld, Damaged };
    for (Store kind : {Store::WriteUnderWay, Store::WholeFileHeld, Store::Damaged}) {
        setSetting(u"Opponent", NoviceButton);
        setSetting(u"Tournament", 0);
        setSetting(u"Gameover Sound", 0);
        TemporaryStore::restart();
        // Kept so that the damaged round can put the good file back, which the check at the end
        // and any later round build on.
        const std::vector<char> saved = fileBytes(store_.file());
        // Optional, so that the lock can be let go in the middle of a round, before the store is
        // finished.
        std::optional<BusyHolder> holder;
        if (kind == Store::Damaged) {
            // Three thousand letters replace the whole content, so the file can no longer be read
            // as a store.
            writeFile(store_.file(), std::vector<char>(3000, 'z'));
        } else {
            holder.emplace(store_.file(), kind == Store::WriteUnderWay ? Lock::Immediate : Lock::Exclusive);
        }
        // Capture starts before the first dialog, so a notice given at any time up to finishStore
        // is caught.
        testing::internal::CaptureStderr();
        open(OptionsDialog, optionsDialogProc,
             {[&] { driver_.tap(control(dialog(), TournamentBox, true)); },
              [&] { driver_.tap(control(dialog(), ProButton, true)); },
              [&] { driver_.tap(control(dialog(), SoundBox, true)); }, [&] { tapOk(); }});
        // The dialog is opened a second time with the store still out of reach: the choices have
        // to come from what this run holds.
        open(OptionsDialog, optionsDialogProc, {[&] {
                 EXPECT_TRUE(checked(dialog(), ProButton));
                 EXPECT_TRUE(checked(dialog(), TournamentBox));
                 EXPECT_TRUE(checked(dialog(), SoundBox));
                 driver_.key(VK_ESCAPE);
             }});
        // The next game plays them, and counts under that level.
        EXPECT_EQ(Pro, readOpponentLevel());
        DWORD value = 0;
        // The plain settings read also answers with the chosen value, not with the 0 in the file.
        EXPECT_TRUE(getSetting(u"Tournament", value));
        EXPECT_EQ(1u, value);
        // The lock must go before finishStore, which is the last chance for the waiting values to
        // reach the file.
        holder.reset();
        platform::finishStore();
        const std::string said = testing::internal::GetCapturedStderr();
        if (kind == Store::Damaged) {
            // Said once for all three settings together, not once for each.
            EXPECT_EQ(1, countOf(said, "they hold until the game ends, and are lost then")) << said;
            writeFile(store_.file(), saved);
        } else {
            EXPECT_EQ(0, countOf(said, "not saved")) << said;
        }
        TemporaryStore::restart();
        ASSERT_TRUE(getSetting(u"Opponent", value));
        // After the damaged round the restored copy still says Novice, since those choices were
        // never saved. After the two busy rounds the file says Pro.
        EXPECT_EQ(kind == Store::Damaged ? DWORD{NoviceButton} : DWORD{ProButton}, value);
    }
}

TEST_F(Dialogs, OptionsRefuseAStoredHumanOutsideTournaments) {
    setSetting(u"Opponent", HumanButton);
    setSetting(u"Tournament", 0);
    open(OptionsDialog, optionsDialogProc, {[&] {
             // The stored pair contradicts itself, Human without a tournament, and the dialog
             // shows Amateur in its place.
             EXPECT_TRUE(checked(dialog(), AmateurButton));
             EXPECT_FALSE(checked(dialog(), HumanButton));
             EXPECT_FALSE(enabled(dialog(), HumanButton));
             tapOk();
         }});
    DWORD value = 0;
    ASSERT_TRUE(getSetting(u"Opponent", value));
    // OK writes what was shown, so the contradiction is gone from the store as well.
    EXPECT_EQ(value, DWORD{AmateurButton});
}

TEST_F(Dialogs, AStoredOpponentOutsideTheButtonsLeavesAllClearAndOkStoresOne) {
    // No button has this id, so nothing matches when the dialog sets its marks.
    setSetting(u"Opponent", 4242);
    open(OptionsDialog, optionsDialogProc, {[&] {
             // The opponent buttons' ids run without a gap from Novice to Diehard, which lets a
             // plain loop reach them.
             for (int id = NoviceButton; id <= DiehardButton; ++id) {
                 EXPECT_FALSE(checked(dialog(), id)) << id;
             }
             tapOk();
         }});
    DWORD value = 0;
    ASSERT_TRUE(getSetting(u"Opponent", value));
    // With no button checked, OK stores 1 in place of the stale 4242.
    EXPECT_EQ(value, 1u);
}

// Writes a record for the owner with the given fifteen counters.
void storeScores(std::initializer_list<WORD> counters) {
    ScoreRecordBuffer record{};
    ASSERT_TRUE(scoreDatabase(OpenScores, ScoreDatabaseName, &record, 0));
    // First makes sure that the owner has a record, then reads it back, so the later write updates
    // a record that exists.
    scoreDatabase(WriteScores, ownerName, &record, CreateOnly);
    scoreDatabase(ReadScores, ownerName, &record, 0);
    int i = 0;
    for (WORD counter : counters) {
        // The counters fill properties 0 to 14 in the order given: three to an opponent, opponents
        // in the order of the scoreboard's rows.
        record.props[i++].val.uiVal = counter;
    }
    // Property 15 is the owner's name, a string pointer among numbers; the index loop above must
    // stop before it.
    record.props[15].val.lpwstr = ownerName;
    ASSERT_TRUE(scoreDatabase(WriteScores, ownerName, &record, -1));
    scoreDatabase(CloseScores, ownerName, &record, 0);
}

std::array<WORD, 15> storedScores() {
    // A fresh zeroed buffer, so the counts returned come from the database and not from the
    // dialog's own record.
    ScoreRecordBuffer record{};
    scoreDatabase(OpenScores, ScoreDatabaseName, &record, 0);
    EXPECT_TRUE(scoreDatabase(ReadScores, ownerName, &record, 0));
    scoreDatabase(CloseScores, ownerName, &record, 0);
    std::array<WORD, 15> counters{};
    for (int i = 0; i < 15; ++i) {
        // Same order as in storeScores, so a whole array can be compared with the list that was
        // stored.
        counters[static_cast<std::size_t>(i)] = record.props[i].val.uiVal;
    }
    return counters;
}

TEST_F(Dialogs, TheScoreboardSelectsTheCurrentOpponentAndATapOnACountSelectsTheRow) {
    // The counter at row * 3 + column fills lists 1 to 3, list 0 being the names. List 2 at row 3
    // is index 3 * 3 + 1 = 10, which holds 11. The 65535 is the largest value a WORD takes and so
    // the widest number to draw.
    storeScores({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 65535, 14, 15});
    // Diehard is the fourth row, so selection 3 is expected in all the lists.
    game.opponentLevel = Diehard;
    INT_PTR result = open(ScoreboardDialog, scoreboardDialogProc,
                          {[&] {
                               ASSERT_NE(dialog(), nullptr);
                               for (HWND list : scoreboardLists) {
                                   EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 5);
                                   EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 3);
                               }
                               EXPECT_EQ(GetFocus(), scoreboardLists[0]);
                               EXPECT_EQ(listText(scoreboardLists[0], 0), u"Novice AI");
                               EXPECT_EQ(listText(scoreboardLists[0], 4), u"Human dude");
                               EXPECT_EQ(listText(scoreboardLists[1], 2), u"7");
                               EXPECT_EQ(listText(scoreboardLists[2], 3), u"11");
                               EXPECT_EQ(listText(scoreboardLists[1], 4), u"65535");
                               EXPECT_EQ(listText(scoreboardLists[3], 4), u"15");
                               driver_.save("dialog-scoreboard");
                               // The five digits show whole in the narrow column: their ink ends
                               // short of the edge where the row's text is cut.
                               const RECT counter = listRow(scoreboardLists[1], 4);
                               // Stays -1 when no ink is found, which then fails the lower bound
                               // below.
                               int rightmostInk = -1;
                               for (int x = counter.left; x < counter.right; ++x) {
                                   for (int y = counter.top; y < counter.bottom; ++y) {
                                       // A low byte under 0x80 counts as ink. Row 4 is not the
                                       // selected one, so its background is light and what is dark
                                       // here is the text.
                                       if ((driver_.pixel(x, y) & 0xFF) < 0x80) {
                                           rightmostInk = x;
                                       }
                                   }
                               }
                               // Guards the next check: a blank or barely drawn row would also end
                               // short of the edge.
                               EXPECT_GT(rightmostInk, counter.left + 10);
                               EXPECT_LT(rightmostInk, counter.right - 2);
                               RECT row = listRow(scoreboardLists[2], 1); // a loss count of Amateur
                               // The middle of a row in the third list, away from the names, to
                               // show that a tap on a count selects too.
                               driver_.tap((row.left + row.right) / 2, (row.top + row.bottom) / 2);
                           },
                           [&] {
                               for (HWND list : scoreboardLists) {
                                   // The tap fell in one list, yet all four must move to row 1
                                   // together.
                                   EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
                               }
                               // The selected row is drawn in the highlight across all four lists.
                               RECT row = listRow(scoreboardLists[3], 1);
                               // Read from the fourth list although the third was tapped, so the
                               // highlight must have been redrawn there as well.
                               EXPECT_EQ(driver_.pixel(row.left + 1, row.top + 1), 0x0038A8u);
                               tapOk();
                           }});
    EXPECT_EQ(result, IDOK);
}

// While another program keeps the store busy the scoreboard shows what this run knows: the counts
// it read last (zeros when it never read them) with its own results that wait for the store, and
// its caption says that the counts may be behind.
TEST_F(Dialogs, TheScoreboardOfABusyStoreShowsWhatThisRunKnows) {
    storeScores({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    // Reads the caption at the moment of the call, inside a step, when the scoreboard is the
    // active dialog.
    const auto caption = [] {
        WCHAR text[64] = {};
        GetWindowTextW(dialog(), text, 64);
        return std::u16string(text);
    };
    struct Case {
        bool busy;
        bool winWhileBusy;
        const char16_t* caption;
        const char16_t* proWins;
    };
    // The rounds build on one another, with 7 stored for Pro. First the store is busy and was
    // never read, so the one win shows as 0 + 1 = 1; once free, the file holds 8. The second round
    // reads that 8. The third is busy and shows the 8 read last, and the fourth adds a waiting win
    // to it: 9.
    for (const Case& c :
         {Case{true, true, u"Store busy: counts may be behind", u"1"}, Case{false, false, u"", u"8"},
          Case{true, false, u"Store busy: counts may be behind", u"8"},
          Case{true, true, u"Store busy: counts may be behind", u"9"}}) {
        TemporaryStore::restart();
        std::optional<BusyHolder> holder;
        if (c.busy) {
            // Taken after the restart, so the run meets a busy store from its first access.
            holder.emplace(store_.file());
        }
        if (c.winWhileBusy) {
            // These three fields describe a finished game to recordTournamentResult: the counter
            // row, the winner, and no agreed draw. Together they count as a win in the Pro row.
            game.scoreSlot = ProSlot;
            game.winner = White;
            game.drawAgreed = 0;
            recordTournamentResult();
        }
        open(ScoreboardDialog, scoreboardDialogProc, {[&] {
                 EXPECT_EQ(caption(), c.caption);
                 EXPECT_EQ(listText(scoreboardLists[1], 2), c.proWins);
                 tapOk();
             }});
        // A result kept in one run is counted once the store is free, before that run ends.
        holder.reset();
        platform::finishStore();
    }
}

TEST_F(Dialogs, ResetItemZeroesTheSelectedRowInTheStoreAndOnScreen) {
    storeScores({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    open(ScoreboardDialog, scoreboardDialogProc,
         {[&] {
              // Row 2 is Pro, whose counters are 7, 8 and 9 at indexes 6 to 8.
              RECT row = listRow(scoreboardLists[0], 2);
              driver_.tap((row.left + row.right) / 2, (row.top + row.bottom) / 2);
          },
          [&] {
              // Asked of the last list though the tap was on the first: the reset relies on a
              // selection shared by all.
              EXPECT_EQ(SendMessageW(scoreboardLists[3], LB_GETCURSEL, 0, 0), 2);
              driver_.tap(control(dialog(), ResetItemButton));
          },
          [&] {
              EXPECT_EQ(listText(scoreboardLists[1], 2), u"0");
              EXPECT_EQ(listText(scoreboardLists[2], 2), u"0");
              EXPECT_EQ(listText(scoreboardLists[3], 2), u"0");
              // The row above keeps its counts, so the reset went by the selected row.
              EXPECT_EQ(listText(scoreboardLists[1], 1), u"4");
              // The lists were filled anew, and the selection must survive that.
              EXPECT_EQ(SendMessageW(scoreboardLists[0], LB_GETCURSEL, 0, 0), 2);
              tapOk();
          }});
    // Only indexes 6 to 8 change. The store is read after the dialog has ended, so the reset was
    // saved and not merely shown.
    std::array<WORD, 15> expected{1, 2, 3, 4, 5, 6, 0, 0, 0, 10, 11, 12, 13, 14, 15};
    EXPECT_EQ(storedScores(), expected);
}

TEST_F(Dialogs, ResetItemWithNothingSelectedSaysSoAndWritesNothing) {
    storeScores({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    bool boxSeen = false;
    open(ScoreboardDialog, scoreboardDialogProc,
         {[&] {
              for (HWND list : scoreboardLists) {
                  // An index of -1 clears a list's selection; it is done in all four because they
                  // are meant to agree.
                  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
              }
              driver_.tap(control(dialog(), ResetItemButton));
          },
          [&] {
              // The message box runs its own loop over the scoreboard.
              HWND box = platform::activeModalDialog();
              ASSERT_NE(box, nullptr);
              WCHAR caption[32] = {};
              GetWindowTextW(box, caption, 32);
              EXPECT_EQ(std::u16string(caption), u"Reset Error!");
              bool textFound = false;
              // The message text is looked for among all the box's children, so the test does not
              // depend on its control id.
              for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
                  WCHAR text[64] = {};
                  GetWindowTextW(child, text, 64);
                  textFound = textFound || std::u16string(text) == u"Please make your selection first.";
              }
              EXPECT_TRUE(textFound);
              RECT place;
              GetWindowRect(box, &place);
              // Left and right add up to the screen width exactly when both margins are equal: 40
              // + 200 = 240.
              EXPECT_EQ(place.left + place.right, platform::ScreenWidth) << "centred across the screen";
              // An odd height cannot be centred exactly, hence the tolerance of one row.
              EXPECT_NEAR(place.top + place.bottom, platform::ScreenHeight, 1) << "and down";
              driver_.save("messagebox-reset-error");
              boxSeen = true;
              // Ends the box's own loop; the next step runs in the scoreboard's loop again.
              driver_.tap(control(box, IDOK));
          },
          [&] {
              EXPECT_TRUE(boxSeen);
              // Pro's 7 is still shown, and the check after the dialog finds the stored counters
              // untouched too.
              EXPECT_EQ(listText(scoreboardLists[1], 2), u"7");
              tapOk();
          }});
    std::array<WORD, 15> expected{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    EXPECT_EQ(storedScores(), expected);
}

TEST_F(Dialogs, TheScoreboardWithoutARecordShowsWhatItLastHeld) {
    // No record for the owner: the lists show the buffer, zeros the first time.
    open(ScoreboardDialog, scoreboardDialogProc, {[&] {
             // The zero relies on the fixture having cleared `scoreboardRecord`.
             EXPECT_EQ(listText(scoreboardLists[1], 0), u"0");
             EXPECT_EQ(SendMessageW(scoreboardLists[0], LB_GETCURSEL, 0, 0), 0)
                 << "row 0: the game record starts at Novice";
             tapOk();
         }});
}

TEST_F(Dialogs, TheTournamentQuestionIsCentredAndOkGivesADraw) {
    INT_PTR result = open(TournamentDialog, tournamentQuitDialogProc, {[&] {
                              HWND d = dialog();
                              ASSERT_NE(d, nullptr);
                              RECT own, parent;
                              GetWindowRect(d, &own);
                              GetClientRect(main_, &parent);
                              // Half of what the dialog leaves free in the owner's client area,
                              // taken as a screen position with nothing added for the owner's own
                              // place. In a client area 268 high, a dialog of 100 rows would start
                              // at (268 - 100) / 2 = 84.
                              EXPECT_EQ(own.left, (parent.right - (own.right - own.left)) / 2);
                              EXPECT_EQ(own.top, (parent.bottom - (own.bottom - own.top)) / 2);
                              // Draw is checked from the start, so a bare OK gives a draw.
                              EXPECT_TRUE(checked(d, DrawButton));
                              EXPECT_FALSE(checked(d, GiveUpButton));
                              driver_.save("dialog-tournament");
                              tapOk();
                          }});
    // The result names the choice made; it is not the IDOK that the navigation bar sent.
    EXPECT_EQ(result, TournamentDraw);
}

TEST_F(Dialogs, GivingUpThenOkGivesTwentyTwoAndClosingGivesCancel) {
    INT_PTR result = open(TournamentDialog, tournamentQuitDialogProc,
                          {[&] { driver_.tap(control(dialog(), GiveUpButton, true)); },
                           [&] {
                               EXPECT_TRUE(checked(dialog(), GiveUpButton));
                               EXPECT_FALSE(checked(dialog(), DrawButton));
                               tapOk();
                           }});
    EXPECT_EQ(result, TournamentGiveUp);
    // Opened again from scratch: closing gives Cancel and no choice, whichever button is marked.
    result =
        open(TournamentDialog, tournamentQuitDialogProc, {[&] { PostMessageW(dialog(), WM_CLOSE, 0, 0); }});
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(Dialogs, AboutAndHelpAreFullScreenAndEndWithOk) {
    for (int id : {AboutDialog, HelpDialog}) {
        INT_PTR result =
            open(id, infoDialogProc,
                 {[&] {
                      HWND d = dialog();
                      ASSERT_NE(d, nullptr);
                      // This style puts "ok" on the navigation bar, and tapOk depends on it.
                      EXPECT_NE(GetWindowLongW(d, GWL_EXSTYLE) & static_cast<LONG>(WS_EX_CAPTIONOKBTN), 0);
                      RECT place;
                      GetWindowRect(d, &place);
                      EXPECT_EQ(place.top, 26);
                      EXPECT_EQ(place.bottom, 294);
                      driver_.save(id == AboutDialog ? "dialog-about" : "dialog-help");
                      if (id == HelpDialog) {
                          // "Surrounded pieces removed." shows whole on its one-line panel: the
                          // ink inside the frame ends short of where the text would be cut.
                          RECT panel;
                          GetWindowRect(GetDlgItem(d, CaptureRulePanel), &panel);
                          // Remains -1 when nothing is dark, and the loops leave out the one-pixel
                          // frame, which would count as ink.
                          int rightmostInk = -1;
                          for (int x = panel.left + 1; x < panel.right - 1; ++x) {
                              for (int y = panel.top + 1; y < panel.bottom - 1; ++y) {
                                  if ((driver_.pixel(x, y) & 0xFF) < 0x80) {
                                      rightmostInk = x;
                                  }
                              }
                          }
                          // At least six pixels stay free at the right, so the last letter cannot
                          // have been cut by the frame.
                          EXPECT_LT(rightmostInk, panel.right - 6);
                      }
                  },
                  // The rule panels of Help take a tap and change nothing.
                  [&] {
                      if (id == HelpDialog) {
                          driver_.tap(control(dialog(), CaptureRulePanel));
                      }
                  },
                  [&] {
                      if (id == HelpDialog) {
                          // The panel is a button by class and could take a check mark; the tap in
                          // the step before must not have given it one.
                          EXPECT_FALSE(checked(dialog(), CaptureRulePanel));
                      }
                      tapOk();
                  }});
        EXPECT_EQ(result, IDOK) << id;
    }
}

// Every control of every dialog lies on the screen inside its dialog, and every text control has
// ink in it: nothing is drawn off screen or left blank.
TEST_F(Dialogs, EveryDialogDrawsItsControlsInsideTheScreen) {
    eachDialog([&](UINT id, HWND d) {
        RECT own;
        GetWindowRect(d, &own);
        // Walks the direct children in sibling order, so controls added to a template are covered
        // without a change here.
        for (HWND child = GetWindow(d, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            RECT place;
            GetWindowRect(child, &place);
            EXPECT_GE(place.left, own.left) << id;
            EXPECT_GE(place.top, own.top) << id;
            EXPECT_LE(place.right, own.right) << id;
            EXPECT_LE(place.bottom, own.bottom) << id;
            EXPECT_LE(place.right, platform::ScreenWidth) << id;
            // The limit is the top of the menu bar, not the bottom of the screen.
            EXPECT_LE(place.bottom, platform::ScreenHeight - platform::MenuBarHeight) << id;
            // Controls without a text of their own, such as an empty list, may rightly be blank.
            if (GetWindowTextLengthW(child) > 0) {
                // More than ten inked pixels is a low bar: it tells drawn from blank, while the
                // fit of the text is checked in a later test.
                EXPECT_GT(inkIn(driver_, place), 10) << "control " << GetDlgCtrlID(child) << " of " << id;
            }
        }
    });
}

} // namespace

namespace {

// The bounding box of the pixels in `area` that differ from `background`.
struct Ink {
    // The box starts inside out, left beyond any coordinate and right at -1, so the first pixel
    // added sets all four sides and a box without ink measures 0.
    int left = 1 << 20;
    int top = 1 << 20;
    int right = -1;
    int bottom = -1;
    // Both ends are inclusive: ink from column 3 to column 7 is 7 - 3 + 1 = 5 wide.
    int width() const { return right < left ? 0 : right - left + 1; }
    int height() const { return bottom < top ? 0 : bottom - top + 1; }
    void add(int x, int y) {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
    }
};

// The ink of a text drawn on its own, on one line, in the font.
Ink inkAlone(HFONT font, const std::u16string& text) {
    // Eight spare pixels on each side of the text, which is drawn from x = 8, so strokes that
    // overhang their advance width are not cut.
    const int width = platform::textWidth(font, text) + 16;
    const int height = platform::fontHeight(font) * 2;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
    HGDIOBJ old = SelectObject(dc, bitmap);
    platform::fillSolid(dc, {0, 0, width, height}, RGB(255, 255, 255));
    platform::drawLabel(dc, font, text, {8, 0, width, height}, DT_LEFT | DT_SINGLELINE, RGB(0, 0, 0));
    Ink ink;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Any shade other than pure white is ink, so the soft edges of smoothed letters count
            // as well. The screen is measured by the same rule.
            if (GetPixel(dc, x, y) != RGB(255, 255, 255)) {
                ink.add(x, y);
            }
        }
    }
    // The bitmap must be out of the DC before it is deleted, and the DC gets back the one it came
    // with.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return ink;
}

// One text of a dialog template: where a control of its kind draws it on screen, and whether its
// box gives it one line.
struct TextBox {
    std::u16string text;
    RECT area;
    // Decides how the text is checked: one line is compared pixel box to pixel box, several lines
    // by their wrapped height.
    bool oneLine;
    bool pushButton;
    RECT skip{}; // a line of the control's own drawing inside the area (a group box's frame)
};

TextBox textBoxOf(HWND dialog, const DLGITEMTEMPLATEW& item, int lineHeight) {
    RECT place{item.x, item.y, item.x + item.cx, item.y + item.cy};
    // Templates are measured in dialog units, and this turns them into pixels for the dialog's own
    // font.
    MapDialogRect(dialog, &place);
    POINT origin{0, 0};
    ClientToScreen(dialog, &origin);
    // Still relative to the dialog's client area until here; driver_.pixel wants screen
    // coordinates.
    OffsetRect(&place, origin.x, origin.y);
    TextBox box{platform::withoutPrefix(item.text), place, false, false};
    const DWORD style = item.style;
    if (std::u16string_view(item.className) == WC_STATIC) {
        // A border takes one pixel on each side and the text starts one further in, so a box 100
        // wide leaves 97 for the text.
        if ((style & WS_BORDER) != 0) {
            InflateRect(&box.area, -1, -1);
            box.area.left += 1;
        }
        // Judged by height, with the border included: at a line height of 12, a box of 23 rows
        // holds one line and a box of 24 holds two.
        box.oneLine = place.bottom - place.top < 2 * lineHeight;
        return box;
    }
    // The low four bits hold the kind of button; flags such as BS_PUSHLIKE and BS_MULTILINE lie
    // above them.
    const DWORD type = style & 0x0F;
    if (type == BS_GROUPBOX) {
        // A group box writes its caption in the top line, six pixels in from either side; the rest
        // of the box belongs to other controls.
        box.area = {place.left + 6, place.top, place.right - 6, place.top + lineHeight};
        // The frame runs through the middle of the caption's line. With the top at 50 and a line
        // height of 12, row 56 alone is left out.
        box.skip = {place.left, place.top + lineHeight / 2, place.right, place.top + lineHeight / 2 + 1};
        box.oneLine = true;
    } else if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || (style & BS_PUSHLIKE) != 0) {
        // Push-like radio buttons and check boxes count here too, as they draw a raised face with
        // a caption and no mark.
        box.area = {place.left + 3, place.top + 2, place.right - 3, place.bottom - 2};
        box.oneLine = (style & BS_MULTILINE) == 0;
        box.pushButton = true;
    } else { // a check box or radio button: the mark and its gap come first
        // The mark takes 11 pixels and the gap 4, so the text has 15 less than the control's
        // width.
        box.area.left += 11 + 4;
        box.oneLine = (style & BS_MULTILINE) == 0;
    }
    return box;
}

} // namespace

// Every text of every dialog shows whole in its tabled box at the dialog's one size: a one-line
// box shows the text exactly as it looks drawn alone (not smaller, cut or wrapped), a box of more
// lines holds all of them, and a push button's caption sits in its middle.
TEST_F(Dialogs, EveryDialogTextFitsItsBoxAtOneSize) {
    eachDialog(
        [&](UINT id, HWND d) {
            // The font the dialog really uses, so that text drawn alone and text on screen can be
            // compared at the same size.
            const HFONT font = reinterpret_cast<HFONT>(SendMessageW(d, WM_GETFONT, 0, 0));
            const int lineHeight = platform::fontHeight(font);
            const DLGTEMPLATEW* form = dialogTemplate(id);
            for (int i = 0; i < form->itemCount; ++i) {
                const DLGITEMTEMPLATEW& item = form->items[i];
                const std::u16string_view kind(item.className);
                // List and combo boxes draw their content by other rules, and items without text
                // have nothing to measure.
                if (item.text == nullptr || (kind != WC_STATIC && kind != WC_BUTTON)) {
                    continue;
                }
                const TextBox box = textBoxOf(d, item, lineHeight);
                const std::string name = platform::toUtf8(box.text.c_str());
                SCOPED_TRACE("\"" + name + "\" of dialog " + std::to_string(id));
                const int room = box.area.right - box.area.left;
                const Ink alone = inkAlone(font, box.text);
                if (!box.oneLine) {
                    // The width is fixed at the room available. DT_CALCRECT draws nothing and lets
                    // the bottom grow with the wrapped lines: three lines of 12 would need 36
                    // rows.
                    RECT need{0, 0, room, 0};
                    HDC measure = CreateCompatibleDC(nullptr);
                    HGDIOBJ old = SelectObject(measure, font);
                    DrawTextW(measure, box.text.c_str(), -1, &need, DT_CALCRECT | DT_WORDBREAK);
                    SelectObject(measure, old);
                    DeleteDC(measure);
                    EXPECT_LE(need.bottom, box.area.bottom - box.area.top);
                    continue;
                }
                Ink shown;
                for (int y = box.area.top; y < box.area.bottom; ++y) {
                    for (int x = box.area.left; x < box.area.right; ++x) {
                        // For boxes without a frame line `skip` is empty, its top equal to its
                        // bottom, so no row is left out.
                        const bool frame = y >= box.skip.top && y < box.skip.bottom;
                        if (!frame && driver_.pixel(x, y) != 0xFFFFFF) {
                            shown.add(x, y);
                        }
                    }
                }
                // A blank at the end (the version line has one) takes no room.
                const std::u16string words = box.text.substr(0, box.text.find_last_not_of(u' ') + 1);
                EXPECT_LE(platform::textWidth(font, words), room);
                // Sizes are compared, not places: a caption may be centred, but cut, wrapped or
                // smaller text would give a different box.
                EXPECT_EQ(shown.width(), alone.width());
                EXPECT_EQ(shown.height(), alone.height());
                if (box.pushButton) {
                    // The caption's line, found from where its ink lies in the line drawn alone.
                    const int lineTop = shown.top - alone.top;
                    // For example, ink from row 104 whose top lies 3 rows down in its line puts
                    // the line at 101. In a box from 98 to 116 with a line height of 12, that
                    // leaves 3 rows above and 116 - 113 = 3 below.
                    const int above = lineTop - box.area.top;
                    const int below = box.area.bottom - (lineTop + lineHeight);
                    // An odd number of spare rows cannot be split evenly, so a difference of one
                    // passes.
                    EXPECT_LE(std::abs(above - below), 1) << above << " above, " << below << " below";
                }
            }
        },
        true);
}

// Every dialog by keyboard alone, as a player without a pen uses it.
TEST_F(Dialogs, OptionsByKeyboardChoosesWithTheArrowsTogglesWithSpaceAndStoresAtEnter) {
    INT_PTR result = open(OptionsDialog, optionsDialogProc,
                          {[&] {
                               // "Human (Dude)" is disabled: the first tab stop after it has the focus.
                               EXPECT_EQ(GetFocus(), GetDlgItem(dialog(), NoviceButton));
                               driver_.save("dialog-options-focus");
                               // The focus starts at Novice although Amateur is checked: the first
                               // Down goes to Amateur, the second to Pro.
                               driver_.key(VK_DOWN);
                               driver_.key(VK_DOWN);
                           },
                           [&] {
                               EXPECT_EQ(GetFocus(), GetDlgItem(dialog(), ProButton));
                               // The arrows check the button they reach, so no Space is needed to
                               // choose an opponent.
                               EXPECT_TRUE(checked(dialog(), ProButton));
                               EXPECT_FALSE(checked(dialog(), AmateurButton));
                               // Tab goes through each radio button, then the two check boxes.
                               for (int i = 0; i < 2; ++i) {
                                   // From Pro the first Tab reaches Diehard and the second the
                                   // tournament box.
                                   driver_.key(VK_TAB);
                               }
                           },
                           [&] {
                               EXPECT_EQ(GetFocus(), GetDlgItem(dialog(), TournamentBox));
                               // Three keys in one step: Space ticks the tournament box, Tab moves
                               // on to the sound box, and Space ticks that.
                               driver_.key(VK_SPACE);
                               driver_.key(VK_TAB);
                               driver_.key(VK_SPACE);
                           },
                           [&] {
                               EXPECT_TRUE(checked(dialog(), TournamentBox));
                               EXPECT_EQ(optionsTournament, 1);
                               EXPECT_TRUE(checked(dialog(), SoundBox));
                               // Round the end to "Human (Dude)", now enabled and first in the template.
                               driver_.key(VK_TAB);
                           },
                           [&] {
                               EXPECT_EQ(GetFocus(), GetDlgItem(dialog(), HumanButton));
                               // Backwards over the same end: from Human to the sound box, then to
                               // the tournament box.
                               driver_.key(VK_TAB, false, true);
                               driver_.key(VK_TAB, false, true);
                           },
                           [&] {
                               EXPECT_EQ(GetFocus(), GetDlgItem(dialog(), TournamentBox));
                               // Enter on a check box acts as OK and does not toggle the box, as
                               // the stored 1 for the tournament shows.
                               driver_.key(VK_RETURN);
                           }});
    EXPECT_EQ(result, IDOK);
    DWORD value = 0;
    ASSERT_TRUE(getSetting(u"Opponent", value));
    EXPECT_EQ(value, static_cast<DWORD>(ProButton));
    ASSERT_TRUE(getSetting(u"Tournament", value));
    EXPECT_EQ(value, 1u);
    ASSERT_TRUE(getSetting(u"Gameover Sound", value));
    EXPECT_EQ(value, 1u);
}

TEST_F(Dialogs, TheScoreboardByKeyboardMovesTheRowAndResetsItWithSpace) {
    storeScores({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    INT_PTR result = open(ScoreboardDialog, scoreboardDialogProc,
                          {[&] {
                               EXPECT_EQ(GetFocus(), scoreboardLists[0]);
                               // End goes straight to the last of the five rows, index 4.
                               driver_.key(VK_END);
                           },
                           [&] {
                               for (HWND list : scoreboardLists) {
                                   EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 4);
                               }
                               // Home first, so that the two Downs count from row 0 and end on row
                               // 2.
                               driver_.key(VK_HOME);
                               driver_.key(VK_DOWN);
                               driver_.key(VK_DOWN);
                           },
                           [&] {
                               for (HWND list : scoreboardLists) {
                                   // The keys go to the focused first list, and the other three
                                   // have to follow.
                                   EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 2);
                               }
                               // "Reset Item" comes first in the template: back one tab stop.
                               driver_.key(VK_TAB, false, true);
                           },
                           [&] {
                               EXPECT_EQ(GetFocus(), GetDlgItem(dialog(), ResetItemButton));
                               // Space presses the focused button, which resets Pro, the row
                               // chosen by the arrows before the focus moved.
                               driver_.key(VK_SPACE);
                           },
                           [&] {
                               EXPECT_EQ(listText(scoreboardLists[1], 2), u"0");
                               EXPECT_EQ(listText(scoreboardLists[1], 1), u"4");
                               // Leaves by Cancel on purpose: a reset is saved when it is made and
                               // does not wait for OK.
                               driver_.key(VK_ESCAPE);
                           }});
    EXPECT_EQ(result, IDCANCEL);
    // Index 6 is Pro's first counter, row 2 times 3; index 3, checked next, belongs to Amateur and
    // stays 4.
    EXPECT_EQ(storedScores()[6], 0);
    EXPECT_EQ(storedScores()[3], 4);
}

TEST_F(Dialogs, TheTournamentQuestionAndTheInfoDialogsAnswerTheirKeys) {
    struct Case {
        UINT id;
        DLGPROC procedure;
        std::vector<UINT> keys;
        INT_PTR result;
    };
    // Enter alone keeps the draw that is checked at the start. Down moves on to giving up and Up
    // moves back, so the third case ends in a draw again. Escape gives Cancel even after a choice
    // was made.
    const Case cases[] = {
        {TournamentDialog, tournamentQuitDialogProc, {VK_RETURN}, TournamentDraw},
        {TournamentDialog, tournamentQuitDialogProc, {VK_DOWN, VK_RETURN}, TournamentGiveUp},
        {TournamentDialog, tournamentQuitDialogProc, {VK_DOWN, VK_UP, VK_RETURN}, TournamentDraw},
        {TournamentDialog, tournamentQuitDialogProc, {VK_DOWN, VK_ESCAPE}, IDCANCEL},
        {AboutDialog, infoDialogProc, {VK_TAB, VK_RETURN}, IDOK},
        {HelpDialog, infoDialogProc, {VK_DOWN, VK_SPACE, VK_ESCAPE}, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " after " + std::to_string(c.keys.size()) + " keys");
        EXPECT_EQ(open(c.id, c.procedure, {[&] {
                           // All the keys go in during one step. The last one ends the dialog, so
                           // a further step would be left unrun and fail the check in `open`.
                           for (UINT key : c.keys) {
                               driver_.key(key);
                           }
                       }}),
                  c.result);
    }
}

TEST_F(Dialogs, AMessageBoxAnswersWithTheFocusedButtonAtEnter) {
    for (bool toNo : {false, true}) {
        // The script goes to the driver directly, as MessageBoxW brings its own dialog and loop
        // and `open` is not involved.
        driver_.script({[&] {
            if (toNo) {
                // The focus starts on Yes, and one Tab moves it to No.
                driver_.key(VK_TAB);
            }
            driver_.key(VK_RETURN);
        }});
        // Enter presses the button that has the focus, so the two rounds give different answers to
        // the same question.
        EXPECT_EQ(MessageBoxW(main_, u"Turn the screen?", u"Quintarole", MB_YESNO), toNo ? IDNO : IDYES);
    }
}
