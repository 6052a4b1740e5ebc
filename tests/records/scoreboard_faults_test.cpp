#include "records/settings.h"
#include "support/scoreboard.h"

#include "game/game_record.h"
#include "resources/ids.h"

#include <optional>

namespace {

// What the program sees of a store it cannot use: every default, and no harm done.
void expectDefaultsAndNoHarm() {
    EXPECT_EQ(Novice, readOpponentLevel());
    DWORD value = 1;
    EXPECT_FALSE(accessSetting(u"Tournament", &value, ReadSetting));
    EXPECT_FALSE(accessSetting(u"Tournament", &value, WriteSetting));
    std::array<WCHAR, OwnerNameLength> name{};
    EXPECT_FALSE(readOwnerName(name.data()));
    ensureScoreRecord();
    recordTournamentResult();
    EXPECT_TRUE(storedCounters().empty());
    EXPECT_FALSE(scoreDatabase(OpenScores, ScoreDatabaseName, nullptr, 0));
    EXPECT_EQ(INVALID_HANDLE_VALUE, scoreDbHandle);
    // Closing must also be harmless after the failed open above, while the handle is still
    // INVALID_HANDLE_VALUE.
    scoreDatabase(CloseScores, ownerName, nullptr, 0);
}

TEST(ScoreboardStoreFaults, ADamagedStorePlaysWithTheDefaultsAndIsLeftAlone) {
    // Three kinds of damage: an empty file, 3000 bytes of junk, and a file that breaks off six
    // bytes into the SQLite header.
    for (const std::vector<char>& damaged : {std::vector<char>{}, std::vector<char>(3000, 'z'),
                                             std::vector<char>{'S', 'Q', 'L', 'i', 't', 'e'}}) {
        TemporaryStore store;
        setOwner(u"Ann");
        writeFile(store.file(), damaged);
        testing::internal::CaptureStderr();
        expectDefaultsAndNoHarm();
        // Many calls fail in a row, yet one message is expected for each store, so the report must
        // not repeat per call nor stay silent for the next store.
        EXPECT_EQ(1, countOf(testing::internal::GetCapturedStderr(), "quintarole:"));
        EXPECT_EQ(damaged, fileBytes(store.file()));
    }
}

TEST(ScoreboardStoreFaults, AReadOnlyStoreCountsNothingAndTheNextStartReadsTheLastGoodState) {
    TemporaryStore store;
    std::filesystem::create_directories(store.directory());
    if (geteuid() == 0) {
        ASSERT_EQ(0, chown(store.root().c_str(), 65534, 65534));
        ASSERT_EQ(0, chown(store.directory().c_str(), 65534, 65534));
    }
    setOwner(u"Ann");
    game.scoreSlot = 6;
    game.drawAgreed = 0;
    game.winner = 1;
    ASSERT_EQ(0, inChildProcess([] {
                  dropRootInChild();
                  ensureScoreRecord();
                  recordTournamentResult();
                  DWORD pro = ProButton;
                  return accessSetting(u"Opponent", &pro, WriteSetting) ? 0 : 1;
              }));
    std::filesystem::permissions(store.directory(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    ASSERT_EQ(0, inChildProcess([] {
                  dropRootInChild();
                  testing::internal::CaptureStderr();
                  recordTournamentResult();
                  DWORD diehard = DiehardButton;
                  const bool refused = !accessSetting(u"Opponent", &diehard, WriteSetting);
                  const bool said = countOf(testing::internal::GetCapturedStderr(), "quintarole:") == 1;
                  std::vector<USHORT> expected(15, 0);
                  expected[6] = 1;
                  // The choice that could not be saved holds for this run only.
                  return refused && said && readOpponentLevel() == Diehard && storedCounters() == expected
                             ? 0
                             : 1;
              }));
    std::filesystem::permissions(store.directory(), std::filesystem::perms::owner_all);
    TemporaryStore::restart();
    EXPECT_EQ(Pro, readOpponentLevel());
    std::vector<USHORT> expected(15, 0);
    expected[6] = 1;
    EXPECT_EQ(expected, storedCounters());
}

// A game that ends while another program keeps the store busy is counted when the store is free
// again, or, when it never is, named at the end of the program.
TEST(ScoreboardStoreFaults, AResultWhileTheStoreIsBusyIsCountedWhenItIsFree) {
    for (const bool freeBeforeTheEnd : {true, false}) {
        TemporaryStore store;
        setOwner(u"Ann");
        storeCounters(oneToFifteen());
        TemporaryStore::restart();
        game.scoreSlot = 6; // Pro
        game.winner = 1;
        game.drawAgreed = 0;
        // The optional lets the test end the lock at a chosen moment, before or after
        // finishStore().
        std::optional<BusyHolder> holder(std::in_place, store.file());
        testing::internal::CaptureStderr();
        recordTournamentResult();
        EXPECT_TRUE(platform::storeIsBusy());
        if (freeBeforeTheEnd) {
            holder.reset();
            DWORD value = 0;
            accessSetting(u"Tournament", &value, ReadSetting); // any access after the store is free
        }
        // Must run before the capture ends, since a result that is still unsaved is named here.
        platform::finishStore();
        const std::string said = testing::internal::GetCapturedStderr();
        // The lock has to go before the counters can be read back; after the earlier reset this
        // does nothing.
        holder.reset();
        std::vector<USHORT> expected = oneToFifteen();
        if (freeBeforeTheEnd) {
            // Counter 6 starts at 7 in the one-to-fifteen sequence, and the win makes it 8.
            expected[6] = 8;
        }
        EXPECT_EQ(expected, storedCounters());
        EXPECT_EQ(freeBeforeTheEnd ? 0 : 1, countOf(said, "not saved: a tournament result (Pro AI, a win)"))
            << said;
    }
}

// Busy already at start-up: the owner's name could not be read, so the stand-in is used until the
// store is free, as is said once; then the real name is read and the game kept meanwhile is counted
// for the owner.
TEST(ScoreboardStoreFaults, AStoreBusyAtStartUpCountsTheGameForTheRealOwner) {
    TemporaryStore store;
    storeOwnerInformation(ownerField(u"Ann", u'\0'));
    setOwner(u"Ann");
    storeCounters(oneToFifteen());
    TemporaryStore::restart();
    std::optional<BusyHolder> holder(std::in_place, store.file());
    testing::internal::CaptureStderr();
    setOwner(u"");
    if (!readOwnerName(ownerName)) {
        setOwner(u"Dr. Quintarole");
    }
    ensureScoreRecord();
    EXPECT_EQ(std::u16string(u"Dr. Quintarole"), std::u16string(ownerName));
    game.scoreSlot = 3; // Amateur
    game.winner = 0;
    game.drawAgreed = 1;
    recordTournamentResult();
    holder.reset();
    DWORD value = 0;
    accessSetting(u"Tournament", &value, ReadSetting); // any access after the store is free
    catchUpOwnerName(); // as the next dialog or result does
    EXPECT_EQ(std::u16string(u"Ann"), std::u16string(ownerName));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(1, countOf(said, "plays on its default settings until the store is free, and then reads it"))
        << said;
    std::vector<USHORT> expected = oneToFifteen();
    expected[5] += 1;
    EXPECT_EQ(expected, storedCounters());
    EXPECT_EQ(1, scoreRecordCount());
}

} // namespace
