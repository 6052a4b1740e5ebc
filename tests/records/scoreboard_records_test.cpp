/*
 * Exercises the score record kept for the current owner in a database and looked up by name.
 * ensureScoreRecord and recordTournamentResult work from the globals ownerName and game, while
 * scoreDatabase is a single entry point whose first argument selects open, read, write, reset or
 * close. Tests that call scoreDatabase open first and close last, and they call storedCounters
 * only after the close. The fixture puts a temporary store in place and sets the owner before each
 * test body.
 */
#include "game/game_record.h"
#include "platform/controls/dialog.h"
#include "platform/headless/headless_presenter.h"
#include "platform/system/thread.h"
#include "platform/wm/presenter.h"
#include "platform/wm/window.h"
#include "support/scoreboard.h"

#include <array>
#include <cstring>

namespace {

class Scoreboard : public testing::Test {
  protected:
    void SetUp() override { setOwner(u"Ann"); }
    // Constructed before SetUp runs and destroyed after the test, so it is already in force when
    // the owner is set.
    TemporaryStore store;
};

TEST_F(Scoreboard, TheFirstStartMakesTheDatabaseAndARecordOfZeros) {
    ensureScoreRecord();
    EXPECT_EQ(std::vector<USHORT>(15, 0), storedCounters());
    SORTORDERSPEC sort = {OwnerNamePropId, CEDB_SORT_CASEINSENSITIVE};
    // Creating the same database again must fail with 0 and ERROR_ALREADY_EXISTS, which shows that
    // ensureScoreRecord made it under this very name.
    EXPECT_EQ(0u, CeCreateDatabase(const_cast<LPWSTR>(u"Quintarole"), 0, 1, &sort));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());

    // The record as written: fifteen 16-bit counters, then the name.
    ScoreRecordBuffer record = {};
    ASSERT_TRUE(scoreDatabase(OpenScores, ScoreDatabaseName, nullptr, 0));
    ASSERT_TRUE(scoreDatabase(ReadScores, ownerName, &record, 0));
    scoreDatabase(CloseScores, ownerName, nullptr, 0);
    for (int i = 0; i < 15; ++i) {
        // A property id has the index in its high word and the type in its low word, so counter 3
        // is 3 * 65536 + CEVT_UI2. The name follows as index 15 with a string type, 0x000F001F.
        EXPECT_EQ(static_cast<CEPROPID>(i * 65536 + CEVT_UI2), record.props[i].propid);
    }
    EXPECT_EQ(0x000F001Fu, record.props[15].propid);
    EXPECT_EQ(std::u16string(u"Ann"), record.props[15].val.lpwstr);
}

TEST_F(Scoreboard, StartingAgainLeavesTheRecordAsItWas) {
    storeCounters(oneToFifteen());
    TemporaryStore::restart();
    // This has to find the stored record: making it anew would turn 1 to 15 into zeros, and adding
    // another would raise the count to 2.
    ensureScoreRecord();
    EXPECT_EQ(oneToFifteen(), storedCounters());
    EXPECT_EQ(1, scoreRecordCount());
}

TEST_F(Scoreboard, NamesThatDifferOnlyInCaseShareOneRecordAndAnyNameIsKeptAsItIs) {
    struct Case {
        std::u16string first;
        std::u16string second;
    };
    // Quotes, a bracket and a semicolon are ordinary characters of a name, and must lead back to
    // the same record like any others.
    const std::u16string quotes = u"O'Brien\"); DROP TABLE record; --";
    for (const Case& c :
         {Case{u"ANN", u"ann"}, Case{u"ÉLODIE", u"élodie"}, Case{u"ΑΛΈΞΗΣ", u"αλέξης"}, Case{quotes, quotes},
          Case{u"", u""}, Case{std::u16string(35, u'Q'), std::u16string(35, u'q')}}) {
        // A store for each pair of names, so that the count of one record below is not disturbed
        // by earlier pairs.
        TemporaryStore fresh;
        setOwner(c.first);
        ensureScoreRecord();
        // Slot 3 with a winner of 1 and no draw adds to counter 3. One result is recorded under
        // each spelling, so a shared record shows 2 there, while two records would show 1 each.
        game.scoreSlot = 3;
        game.drawAgreed = 0;
        game.winner = 1;
        recordTournamentResult();
        setOwner(c.second);
        ensureScoreRecord();
        recordTournamentResult();
        EXPECT_EQ(1, scoreRecordCount());
        const std::vector<USHORT> counters = storedCounters();
        ASSERT_EQ(15u, counters.size());
        EXPECT_EQ(2, counters[3]);

        ScoreRecordBuffer record = {};
        scoreDatabase(OpenScores, ScoreDatabaseName, nullptr, 0);
        EXPECT_TRUE(scoreDatabase(ReadScores, ownerName, &record, 0));
        scoreDatabase(CloseScores, ownerName, nullptr, 0);
        // Which of the two spellings the record keeps is left open, so both sides are case-folded
        // before they are compared.
        EXPECT_EQ(0, platform::foldText(c.first).compare(platform::foldText(record.props[15].val.lpwstr)));
    }
}

TEST_F(Scoreboard, AResultCountsAsAWinALossOrADrawOfTheOpponentInForce) {
    ensureScoreRecord();
    // Carried through all twenty results and compared as a whole each time, so a result that also
    // touched another counter would be noticed.
    std::vector<USHORT> expected(15, 0);
    for (std::int32_t slot : {0, 3, 6, 9, 12}) {
        struct Case {
            std::uint8_t draw;
            std::int32_t winner;
            std::int32_t offset;
        };
        // Each slot is the first of three counters: win, loss, draw. An agreed draw takes
        // precedence over the winner, so both draw cases go to offset 2. Slot 6 without a draw and
        // with winner 0 adds to counter 7.
        for (const Case& c : {Case{1, 1, 2}, Case{1, 0, 2}, Case{0, 1, 0}, Case{0, 0, 1}}) {
            game.scoreSlot = slot;
            game.drawAgreed = c.draw;
            game.winner = c.winner;
            recordTournamentResult();
            ++expected[static_cast<std::size_t>(slot + c.offset)];
            EXPECT_EQ(expected, storedCounters());
        }
    }
}

TEST_F(Scoreboard, ACounterAt65535StaysThere) {
    std::vector<USHORT> counters = oneToFifteen();
    // One more win would wrap a 16-bit counter to 0; the result is dropped instead and the record
    // stays as it was.
    counters[6] = 65535;
    storeCounters(counters);
    game.scoreSlot = 6;
    game.drawAgreed = 0;
    game.winner = 1;
    recordTournamentResult();
    EXPECT_EQ(counters, storedCounters());
    game.winner = 0;
    recordTournamentResult();
    // The cap holds for each counter by itself: the loss beside the full one still goes from 8 to
    // 9.
    ++counters[7];
    EXPECT_EQ(counters, storedCounters());
}

TEST_F(Scoreboard, ResettingRowTwoZeroesTheProsCountersAndKeepsTheOthers) {
    storeCounters(oneToFifteen());
    ScoreRecordBuffer record = {};
    ASSERT_TRUE(scoreDatabase(OpenScores, ScoreDatabaseName, nullptr, 0));
    ASSERT_TRUE(scoreDatabase(ReadScores, ownerName, &record, 0));
    EXPECT_TRUE(scoreDatabase(ResetScoreRow, ownerName, &record, 2));
    scoreDatabase(CloseScores, ownerName, nullptr, 0);
    std::vector<USHORT> expected = oneToFifteen();
    // A row stands for three neighbouring counters, so row 2 covers 2 * 3 = 6 up to 8.
    expected[6] = expected[7] = expected[8] = 0;
    EXPECT_EQ(expected, storedCounters());
    // The reset also updates the caller's buffer, which can be shown again without another read.
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(expected[static_cast<std::size_t>(i)], record.props[i].val.uiVal);
    }
}

TEST_F(Scoreboard, ResettingWithoutARecordMakesOneOfZeros) {
    ScoreRecordBuffer record = {};
    ASSERT_TRUE(scoreDatabase(OpenScores, ScoreDatabaseName, nullptr, 0));
    // No record exists yet, as nothing has called ensureScoreRecord; the reset succeeds by writing
    // a new one.
    EXPECT_TRUE(scoreDatabase(ResetScoreRow, ownerName, &record, 4));
    scoreDatabase(CloseScores, ownerName, nullptr, 0);
    EXPECT_EQ(std::vector<USHORT>(15, 0), storedCounters());
}

TEST_F(Scoreboard, ResettingWithoutASelectedRowWritesNothing) {
    storeCounters(oneToFifteen());
    // The message box is answered from inside its own modal loop, when the window thread waits
    // there for input.
    platform::headless::HeadlessPresenter screen;
    platform::setPresenter(&screen);
    screen.setIdleHook([] {
        // The hook can also run while no box is open, so it posts only when there is one. Posting
        // leaves the answer in the queue for the box's own loop to take out.
        if (HWND box = platform::activeModalDialog(); box != nullptr) {
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        }
    });
    // The nearest values on either side of the valid rows 0 to 4.
    for (std::int32_t row : {-1, 5}) {
        ScoreRecordBuffer record = {};
        ASSERT_TRUE(scoreDatabase(OpenScores, ScoreDatabaseName, nullptr, 0));
        EXPECT_FALSE(scoreDatabase(ResetScoreRow, ownerName, &record, row));
        scoreDatabase(CloseScores, ownerName, nullptr, 0);
    }
    // The hook and the presenter are taken away while screen still exists, since the global
    // presenter pointer would otherwise outlive it.
    screen.setIdleHook(nullptr);
    platform::setPresenter(nullptr);
    EXPECT_EQ(oneToFifteen(), storedCounters());
}

TEST_F(Scoreboard, AResetAfterAFailedReadKeepsTheStoredCounters) {
    storeCounters(oneToFifteen());
    // The dialog's buffer as it is when its read failed: nothing of the record in it.
    ScoreRecordBuffer record = {};
    ASSERT_TRUE(scoreDatabase(OpenScores, ScoreDatabaseName, nullptr, 0));
    // The counters outside row 2 have to come from the database here: taken from this zeroed
    // buffer, they would all be stored as 0.
    EXPECT_TRUE(scoreDatabase(ResetScoreRow, ownerName, &record, 2));
    scoreDatabase(CloseScores, ownerName, nullptr, 0);
    std::vector<USHORT> expected = oneToFifteen();
    expected[6] = expected[7] = expected[8] = 0;
    EXPECT_EQ(expected, storedCounters());
}

TEST_F(Scoreboard, ARecordThatCannotBeReadIsNeverWrittenOver) {
    // A record under the owner's name that is not a score record (three properties only).
    ASSERT_TRUE(scoreDatabase(OpenScores, ScoreDatabaseName, nullptr, 0));
    CEPROPVAL odd[3] = {};
    odd[0].propid = PROPID_FROM(0, CEVT_UI2);
    odd[0].val.uiVal = 5;
    odd[1].propid = PROPID_FROM(1, CEVT_UI2);
    odd[1].val.uiVal = 6;
    odd[2].propid = OwnerNamePropId;
    // The owner's name makes this the record that a search for the owner finds.
    odd[2].val.lpwstr = ownerName;
    // An id of 0 asks for a new record; the call returns its id, or 0 on failure.
    const CEOID oddRecord = CeWriteRecordProps(scoreDbHandle, 0, 3, odd);
    ASSERT_NE(0u, oddRecord);
    scoreDatabase(CloseScores, ownerName, nullptr, 0);

    game.scoreSlot = 0;
    game.drawAgreed = 0;
    game.winner = 1;
    // Both calls meet the odd record and must neither change it nor add a second one, as the
    // values and the count at the end confirm.
    recordTournamentResult();
    ensureScoreRecord();
    ScoreRecordBuffer record = {};
    ASSERT_TRUE(scoreDatabase(OpenScores, ScoreDatabaseName, nullptr, 0));
    EXPECT_FALSE(scoreDatabase(ResetScoreRow, ownerName, &record, 1));
    EXPECT_FALSE(scoreDatabase(WriteScores, ownerName, &record, -1)); // an empty buffer is not a record

    alignas(8) std::array<BYTE, 256> buffer{};
    LPBYTE out = buffer.data();
    DWORD size = buffer.size();
    WORD count = 0;
    // The seek also positions the database on the record, and the read that follows takes the
    // record at that position.
    ASSERT_EQ(oddRecord, seekOwnerRecord(scoreDbHandle, ownerName));
    // With no flags the buffer may not be reallocated, so the properties are placed in the array
    // given here and size must state its room.
    ASSERT_EQ(oddRecord, CeReadRecordPropsEx(scoreDbHandle, 0, &count, nullptr, &out, &size, nullptr));
    scoreDatabase(CloseScores, ownerName, nullptr, 0);
    ASSERT_EQ(3, count);
    const auto* props = reinterpret_cast<const CEPROPVAL*>(buffer.data());
    EXPECT_EQ(5, props[0].val.uiVal);
    EXPECT_EQ(6, props[1].val.uiVal);
    EXPECT_EQ(1, scoreRecordCount());
}

TEST_F(Scoreboard, TheReadFillsThe315BytesAndNoMore) {
    // The 28 characters and their terminator take 58 bytes, 314 with the 256 before them. One more
    // character would need 316, past the 315 available.
    setOwner(std::u16string(28, u'n')); // 256 + 58 bytes: the longest name that fits
    storeCounters(oneToFifteen());
    alignas(ScoreRecordBuffer) std::array<BYTE, sizeof(ScoreRecordBuffer) + 64> guarded{};
    guarded.fill(0xAB);
    auto* record = reinterpret_cast<ScoreRecordBuffer*>(guarded.data());
    ASSERT_TRUE(scoreDatabase(OpenScores, ScoreDatabaseName, nullptr, 0));
    ASSERT_TRUE(scoreDatabase(ReadScores, ownerName, record, 0));
    scoreDatabase(CloseScores, ownerName, nullptr, 0);
    // Starts at ScoreRecordBytes and not at the size of the struct, so padding at its end is
    // checked as well.
    for (std::size_t i = ScoreRecordBytes; i < guarded.size(); ++i) {
        ASSERT_EQ(0xAB, guarded[i]) << i;
    }
    const auto* name = reinterpret_cast<const BYTE*>(record->props[15].val.lpwstr);
    // The name's pointer leads into the same buffer, so the string lives only as long as the
    // record does.
    EXPECT_EQ(record->nameArea, name);
    EXPECT_EQ(std::u16string(28, u'n'), record->props[15].val.lpwstr);
    EXPECT_EQ(15, record->props[14].val.uiVal);
}

TEST_F(Scoreboard, ANameTooLongForTheBufferIsStillCounted) {
    // With its terminator this name takes 72 bytes, and 256 + 72 = 328 is more than the 315 the
    // record buffer is filled with.
    const std::u16string name(35, u'L');
    setOwner(name);
    ensureScoreRecord();
    game.scoreSlot = 9;
    game.drawAgreed = 1;
    recordTournamentResult();
    recordTournamentResult();
    std::vector<USHORT> expected(15, 0);
    // Slot 9 plus 2 for a draw, recorded twice; the winner is not set because a draw does not
    // depend on it.
    expected[11] = 2;
    EXPECT_EQ(expected, storedCounters());
}

TEST_F(Scoreboard, ReadingWithoutARecordFailsAndLeavesTheBufferAlone) {
    ScoreRecordBuffer record;
    // A pattern other than zero, so that clearing the buffer on failure would show up too.
    std::memset(&record, 0x5A, sizeof(record));
    ASSERT_TRUE(scoreDatabase(OpenScores, ScoreDatabaseName, nullptr, 0));
    EXPECT_FALSE(scoreDatabase(ReadScores, ownerName, &record, 0));
    scoreDatabase(CloseScores, ownerName, nullptr, 0);
    const auto* bytes = reinterpret_cast<const BYTE*>(&record);
    for (std::size_t i = 0; i < sizeof(record); ++i) {
        ASSERT_EQ(0x5A, bytes[i]);
    }
}

} // namespace
