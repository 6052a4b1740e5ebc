// The table file against the solve's own values: every slot of the small classes read back, a
// damaged or short file refused, and a place that cannot take a table refused before a solve.
#include "game/rules.h"
#include "solve/perfect_play.h"
#include "solve/retrograde.h"
#include "solve/table_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

constexpr int Threads = 4;
// The table holds classes up to four stones a side. The tests below rely on that number: they look
// for classes (4, 3) and (4, 4) in the file, and expect (5, 3) to be absent.
constexpr int SmallStones = 4;
constexpr std::size_t IndexAt = 956; // the header's size: the block index follows it

// The static local is solved on the first call and shared by every later test in the process. It
// is handed out const, so no test can change the values another compares against.
const SolvedValues& smallSolve() {
    static const SolvedValues solved = [] {
        SolvedValues s;
        solveStones(s, SmallStones, Threads);
        return s;
    }();
    return solved;
}

// A fresh folder of its own for each test, removed after it.
class TableFileTest : public ::testing::Test {
  protected:
    // mkdtemp fills in the X's in place, so the name must be a writable array. A failed ASSERT
    // here makes GoogleTest skip the test body, so no test runs without its table.
    void SetUp() override {
        char name[] = "/tmp/table-test-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder_ = name;
        path_ = folder_ + "/small.table";
        TableHeader header;
        std::string error;
        ASSERT_TRUE(writeTable(smallSolve(), SmallStones, path_, Threads, header, error)) << error;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string bytes() const {
        std::ifstream in(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Opening for output empties the old file, so a shorter image leaves no tail behind. The
    // temporary stream closes at the end of the statement, so the bytes are on file before the
    // caller opens the table.
    void rewrite(const std::string& data) const { std::ofstream(path_, std::ios::binary) << data; }

    std::string folder_;
    std::string path_;
};

// A position of `c` whose slot lies in the last of its blocks.
Position positionInLastBlock(int c) {
    // Walks down from the highest slot past those that hold no position. The loop has no lower
    // bound, so class `c` must contain at least one position.
    for (std::size_t slot = positionIndex().classSize[c] - 1;; --slot) {
        PointSet mover;
        PointSet other;
        if (slotKind(c, slot, mover, other) == SlotKind::Position) {
            return positionFromSets(mover, other, White);
        }
    }
}

} // namespace

TEST_F(TableFileTest, HoldsTheSolvedValueOfEveryPosition) {
    TableFile file;
    std::string error;
    ASSERT_TRUE(file.open(path_, error)) << error;
    EXPECT_TRUE(file.holds(4, 3));
    EXPECT_FALSE(file.holds(5, 3));
    SolvedValues read;
    ASSERT_TRUE(file.expand(read, Threads, error)) << error;
    const SolvedValues& solved = smallSolve();
    for (int c = 0; c < ClassCount; ++c) {
        if (!file.holds(moverStonesOf(c), otherStonesOf(c))) {
            // Classes beyond the table's stone limit stay empty after expand, so there are no
            // slots to compare.
            EXPECT_TRUE(read.values[c].empty());
            continue;
        }
        std::size_t positions = 0;
        for (std::size_t slot = 0; slot < solved.values[c].size(); ++slot) {
            PointSet mover;
            PointSet other;
            if (slotKind(c, slot, mover, other) == SlotKind::Position) {
                ASSERT_EQ(read.values[c][slot], solved.values[c][slot]) << "class " << c << " slot " << slot;
                ++positions;
            } else {
                // Compared with the constant and not with the solve: a slot without a position
                // must read back as NoPosition.
                ASSERT_EQ(read.values[c][slot], NoPosition);
            }
        }
        // The header's tallies must cover exactly the slots counted as positions, so slots of
        // other kinds belong to none of the three.
        const ClassCounts& n = file.header().counts[c];
        EXPECT_EQ(n.wins + n.losses + n.draws, positions);
    }
    // Probes read block by block and work wins' distances out one at a time: as the values in memory.
    const TableView view = solved.view();
    // The fixed seed draws the same slots on every run, so a failure can be repeated. Rounds that
    // hit an absent class or a slot without a position are skipped, so fewer than 3000 may be
    // probed.
    std::mt19937_64 random(3);
    for (int round = 0; round < 3000; ++round) {
        const int c = static_cast<int>(random() % ClassCount);
        if (!file.holds(moverStonesOf(c), otherStonesOf(c))) {
            continue;
        }
        PointSet mover;
        PointSet other;
        if (slotKind(c, random() % positionIndex().classSize[c], mover, other) != SlotKind::Position) {
            continue;
        }
        // Slots know only mover and other, not colours. Even rounds give the mover White and odd
        // rounds Black, and both must agree with memory.
        const Position position = positionFromSets(mover, other, round % 2 == 0 ? White : Black);
        ProbeResult fromFile;
        ProbeResult fromMemory;
        ASSERT_TRUE(probePosition(file, position, fromFile, error)) << error;
        ASSERT_TRUE(probePosition(view, position, fromMemory, error)) << error;
        ASSERT_EQ(fromFile.value, fromMemory.value);
        ASSERT_EQ(fromFile.moveCount, fromMemory.moveCount);
        // The equal move counts asserted above keep `k` within both lists.
        for (int k = 0; k < fromFile.moveCount; ++k) {
            ASSERT_EQ(fromFile.moves[k].value, fromMemory.moves[k].value);
        }
    }
}

TEST_F(TableFileTest, APositionThatCannotAriseIsNotAnswered) {
    TableFile file;
    std::string error;
    ASSERT_TRUE(file.open(path_, error)) << error;
    // Stops at the first slot of the class that cannot arise, and relies on there being one.
    for (std::size_t slot = 0;; ++slot) {
        PointSet mover;
        PointSet other;
        if (slotKind(classOf(4, 4), slot, mover, other) == SlotKind::CannotArise) {
            ProbeResult result;
            EXPECT_FALSE(probePosition(file, positionFromSets(mover, other, Black), result, error));
            EXPECT_NE(error.find("moved last"), std::string::npos) << error;
            break;
        }
    }
}

TEST_F(TableFileTest, ADamagedOrShortTableIsRefusedWhereTheDamageIsRead) {
    const std::string good = bytes();
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        bool opens; // the damage lies in a block, found when that block is read
        const char* said;
    };
    // XOR changes the byte whatever it held, where a fixed value might already be there: `^= 4`
    // flips bit 2 of byte 40, and `^= 0x10` flips bit 4 of the sixth byte from the end. The first
    // two cases change only the length.
    const Case cases[] = {
        {"cut short", [](std::string& d) { d.resize(d.size() - 100); }, false, "cut short"},
        {"a byte more", [](std::string& d) { d.push_back('\0'); }, false, "its index says"},
        {"a bit of the header", [](std::string& d) { d[40] ^= 4; }, false, "its header fails its checksum"},
        {"a bit of the index", [](std::string& d) { d[IndexAt + 2] ^= 1; }, false, "block index fails its checksum"},
        {"a bit of the last block", [](std::string& d) { d[d.size() - 6] ^= 0x10; }, true, "fails its checksum"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::string data = good;
        k.damage(data);
        rewrite(data);
        TableFile file;
        std::string error;
        ASSERT_EQ(file.open(path_, error), k.opens) << error;
        if (k.opens) {
            ProbeResult result;
            EXPECT_FALSE(probePosition(file, positionInLastBlock(classOf(4, 4)), result, error));
            ClassCounts counts[ClassCount];
            // Kept apart from `error`, which still holds the probe's message for the two checks
            // that close the loop.
            std::string verified;
            EXPECT_FALSE(verifyTable(file, Threads, counts, verified));
            EXPECT_EQ(verified.rfind(TableDamaged, 0), 0u) << verified;
            // Blocks elsewhere still answer.
            EXPECT_TRUE(probePosition(file, positionInLastBlock(classOf(3, 3)), result, verified)) << verified;
        }
        // rfind with position 0 can match only at the start, so this asks whether the message
        // begins with TableDamaged. The message comes from open when that fails, otherwise from
        // the probe of the last block.
        EXPECT_EQ(error.rfind(TableDamaged, 0), 0u) << error;
        EXPECT_NE(error.find(k.said), std::string::npos) << error;
    }
    // The undamaged bytes, written back the same way, must pass, which shows the refusals came
    // from the damage and not from rewriting the file.
    rewrite(good);
    TableFile file;
    std::string error;
    ASSERT_TRUE(file.open(path_, error)) << error;
    ClassCounts counts[ClassCount];
    EXPECT_TRUE(verifyTable(file, Threads, counts, error)) << error;
}

TEST_F(TableFileTest, APlaceThatCannotTakeATableIsRefusedBeforeASolve) {
    struct Case {
        std::string path;
        // One byte in the first four cases keeps free space from being the reason for refusal. The
        // last asks for 2^62 bytes, about 4.6 million million million, so that space is the
        // reason.
        std::uint64_t bytes;
        const char* said;
    };
    const Case cases[] = {
        {folder_, 1, "is a folder"},
        {folder_ + "/", 1, "is a folder"},
        {folder_ + "/missing/quintarole.table", 1, "does not exist"},
        {"/proc/quintarole.table", 1, "cannot write /proc/quintarole.table.part"},
        {folder_ + "/quintarole.table", std::uint64_t{1} << 62, "MB free, the table needs about"},
    };
    for (const Case& k : cases) {
        std::string error;
        EXPECT_FALSE(checkTarget(k.path, k.bytes, error)) << k.path;
        EXPECT_NE(error.find(k.said), std::string::npos) << error;
    }
    std::string error;
    EXPECT_TRUE(checkTarget(folder_ + "/quintarole.table", tableBytesNeeded(SmallStones), error)) << error;
    // The check may try out the .part file, as the /proc message shows, but must leave none
    // behind.
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/quintarole.table.part"));
}
