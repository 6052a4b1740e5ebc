// Copies of the game that share one store, as a player who starts it twice has them.
#include "game/game_record.h"
#include "records/settings.h"
#include "resources/ids.h"
#include "support/scoreboard.h"

#include <array>

namespace {

// Three copies, each playing its own level, count thirty tournament results each at once: every
// result is counted, under the level of the copy that played it, whoever saved a level last.
TEST(ScoreboardCopies, CopiesOnOneStoreCountEveryResultUnderTheirOwnLevel) {
    constexpr int Copies = 3;
    constexpr int Games = 30;
    TemporaryStore store;
    setOwner(u"Ann");
    ensureScoreRecord();
    const std::array<DWORD, Copies> levels = {AmateurButton, ProButton, DiehardButton};
    std::array<pid_t, Copies> copies{};
    for (int c = 0; c < Copies; ++c) {
        const DWORD level = levels[static_cast<std::size_t>(c)];
        copies[static_cast<std::size_t>(c)] = startChildProcess([level] {
            ensureScoreRecord();
            DWORD choice = level;
            accessSetting(u"Opponent", &choice, WriteSetting);
            for (int g = 0; g < Games; ++g) {
                // As a new game and its end do: the level read back, one win counted for it.
                game.opponentLevel = readOpponentLevel();
                game.scoreSlot = scoreSlotFor(game.opponentLevel);
                game.winner = 1;
                game.drawAgreed = g % 3 == 0 ? 1 : 0;
                recordTournamentResult();
            }
            platform::finishStore();
            return 0;
        });
    }
    for (pid_t copy : copies) {
        EXPECT_EQ(0, waitForChildProcess(copy));
    }
    std::vector<USHORT> expected(15, 0);
    for (int slot : {AmateurSlot, ProSlot, DiehardSlot}) {
        expected[static_cast<std::size_t>(slot)] = Games - 10; // wins
        expected[static_cast<std::size_t>(slot + 2)] = 10;     // draws
    }
    EXPECT_EQ(expected, storedCounters());
    EXPECT_EQ(1, scoreRecordCount());
}

} // namespace
