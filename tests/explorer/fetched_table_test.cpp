// A table read a range at a time, as the page reads it from its host: the blocks a position's
// analysis needs are all named ahead, in a few rounds, so that none is fetched one by one.
#include "explorer/analysis.h"
#include "explorer/fetched_table.h"
#include "game/board_text.h"
#include "solve/table_file.h"

#include "small_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

namespace {

std::vector<std::uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::uint8_t> slice(const std::vector<std::uint8_t>& bytes, std::uint64_t offset, std::uint64_t size) {
    return {bytes.begin() + static_cast<std::ptrdiff_t>(offset),
            bytes.begin() + static_cast<std::ptrdiff_t>(offset + size)};
}

} // namespace

TEST(FetchedTable, OpensInRoundsAndNamesEveryBlockAPositionReadsAhead) {
    SolvedValues solved;
    solveStones(solved, 4, 4);
    char folder[] = "/tmp/explorer-fetched-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/small.table";
    TableHeader header;
    std::string error;
    ASSERT_TRUE(writeTable(solved, 4, path, 4, header, error)) << error;
    const std::vector<std::uint8_t> host = fileBytes(path);
    std::filesystem::remove_all(folder);

    // Opening: the host says the size with the first answer; each round fetches what the last lacked.
    RangeSource source;
    SolvedTable table;
    int rounds = 0;
    while (!table.open(readThrough(source), "host", error)) {
        const std::vector<TableFile::Extent> missing = source.takeMissing();
        ASSERT_FALSE(missing.empty()) << error;
        ASSERT_LT(++rounds, 4) << error;
        source.setSize(host.size());
        for (const TableFile::Extent& e : missing) {
            source.add(e.offset, slice(host, e.offset, std::min<std::uint64_t>(e.bytes, host.size() - e.offset)));
        }
    }
    const TableFile& file = *table.file();

    std::mt19937_64 random(24);
    const PositionIndex& x = positionIndex();
    int positions = 0;
    std::size_t mostInOneRound = 0;
    while (positions < 60) {
        const int c = random() % 2 == 0 ? classOf(3, 4) : classOf(4, 3);
        PointSet mover;
        PointSet other;
        if (slotKind(c, random() % x.classSize[c], mover, other) != SlotKind::Position) {
            continue;
        }
        ++positions;
        const Position p = positionFromSets(mover, other, White);
        int fetchRounds = 0;
        for (std::vector<std::size_t> blocks; !(blocks = blocksToFetch(file, source, p)).empty();) {
            ASSERT_LE(++fetchRounds, 2) << boardToText(p.states);
            mostInOneRound = std::max(mostInOneRound, blocks.size());
            for (std::size_t b : blocks) {
                const TableFile::Extent e = file.extentOf(b);
                source.add(e.offset, slice(host, e.offset, e.bytes));
            }
        }
        const PositionAnalysis fetched = analysePosition(table, p);
        const PositionAnalysis inMemory = analysePosition(smallTable(), p);
        ASSERT_EQ(fetched.state, AnalysisState::Values) << fetched.why << " " << boardToText(p.states);
        EXPECT_EQ(fetched.value, inMemory.value);
        ASSERT_EQ(fetched.moves.size(), inMemory.moves.size());
        for (std::size_t i = 0; i < fetched.moves.size(); ++i) {
            EXPECT_EQ(fetched.moves[i].value, inMemory.moves[i].value);
        }
        // Nothing the analysis read was missing: every block was named ahead.
        EXPECT_TRUE(source.takeMissing().empty()) << boardToText(p.states);
    }
    EXPECT_GT(mostInOneRound, 1u); // a round asks for several blocks at once
}

TEST(FetchedTable, ARangeHoldsWhatLiesInsideItOnly) {
    RangeSource source;
    source.add(100, std::vector<std::uint8_t>(50, 7));
    std::uint8_t out[10] = {};
    EXPECT_TRUE(source.read(140, 10, out));
    EXPECT_EQ(out[9], 7);
    EXPECT_FALSE(source.read(145, 10, out)); // runs past its end
    EXPECT_FALSE(source.read(90, 10, out));  // before it
    EXPECT_FALSE(source.read(145, 10, out)); // noted once
    const std::vector<TableFile::Extent> missing = source.takeMissing();
    ASSERT_EQ(missing.size(), 2u);
    EXPECT_EQ(missing[0].offset, 145u);
    EXPECT_EQ(missing[1].offset, 90u);
    EXPECT_TRUE(source.takeMissing().empty());
}
