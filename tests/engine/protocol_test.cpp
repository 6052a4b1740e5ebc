// The real quintarole-engine binary, fed lines on standard input.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Session {
    std::vector<std::string> lines;
    int status;
};

Session run(const std::string& input) {
    char inPath[] = "/tmp/engine-in-XXXXXX";
    char outPath[] = "/tmp/engine-out-XXXXXX";
    const int in = mkstemp(inPath);
    const int out = mkstemp(outPath);
    EXPECT_GE(in, 0);
    EXPECT_GE(out, 0);
    close(in);
    close(out);
    std::ofstream(inPath) << input;
    const std::string command =
        std::string(QUINTAROLE_BINARY_DIR) + "/engine/quintarole-engine < " + inPath + " > " + outPath;
    const int raw = std::system(command.c_str());
    Session session{{}, WIFEXITED(raw) ? WEXITSTATUS(raw) : -1};
    std::ifstream output(outPath);
    for (std::string line; std::getline(output, line);) {
        session.lines.push_back(line);
    }
    std::remove(inPath);
    std::remove(outPath);
    return session;
}

const std::string Start = "w..b.....w.b.wwbbbwbw";
// The table the run was given, as it was before any test set or cleared QUINTAROLE_TABLE.
const std::string TableGiven = [] {
    const char* named = std::getenv("QUINTAROLE_TABLE");
    return named != nullptr ? std::string(named) : std::string();
}();
const std::string AfterWhite95 = "w..b.w.....b.wwbbbwbw"; // White's 9-5

TEST(EngineProtocol, AnswersChooseAndPlay) {
    const Session s =
        run("choose " + AfterWhite95 + " 8 -1 -1 1 0\n" + // opening reply: tick 0 draws 38, so 19-12
            "choose " + AfterWhite95 + " 1 -1 -1 1 0\n" + "play " + Start + " w 9 5\n" +
            "play ...w..b........bb.... b 6 11\n" + // takes White 3, which leaves 1 stone
            "play " + Start + " b 11 6\n");
    ASSERT_EQ(s.lines.size(), 5u);
    EXPECT_EQ(s.lines[0].rfind("19 12 ", 0), 0u) << s.lines[0];
    EXPECT_EQ(s.lines[0].substr(s.lines[0].size() - 4), " 0 0") << s.lines[0]; // depth 0, no nodes
    std::istringstream novice(s.lines[1]);
    int from = -1, to = -1;
    novice >> from >> to;
    EXPECT_TRUE(novice.eof() || novice.peek() == EOF);
    EXPECT_GE(from, 0);
    EXPECT_EQ(s.lines[2], AfterWhite95 + " b - 0");
    EXPECT_EQ(s.lines[3], "...........b...bb.... w b 1");
    EXPECT_EQ(s.lines[4], "w..b..b..w...wwbbbwbw w - 0");
    EXPECT_EQ(s.status, 0);
}

TEST(EngineProtocol, ASearchedMoveCarriesScoreDepthAndNodes) {
    const Session s = run("choose " + AfterWhite95 + " 5 -1 -1 2 0\n");
    ASSERT_EQ(s.lines.size(), 1u);
    std::istringstream answer(s.lines[0]);
    int from = -1, to = -1, score = 0, depth = 0;
    long long nodes = 0;
    answer >> from >> to >> score >> depth >> nodes;
    EXPECT_FALSE(answer.fail()) << s.lines[0];
    EXPECT_EQ(Start[static_cast<std::size_t>(from)], 'b');
    EXPECT_GE(depth, 1);
    EXPECT_LE(depth, 5);
    EXPECT_GT(nodes, 0);
}

TEST(EngineProtocol, EveryBadLineGetsOneErrorAndTheNextLineIsRead) {
    const std::string bad[] = {
        "",
        "   ",
        "hello",
        "choose",
        "choose " + AfterWhite95 + " 5 -1 -1 2",     // too few fields
        "choose " + AfterWhite95 + " 5 -1 -1 2 0 9", // too many
        "choose w..b.w....... 5 -1 -1 2 0",          // too short
        "choose " + AfterWhite95 + ". 5 -1 -1 2 0",  // too long
        "choose w..b.w.......wwbbbwbx 5 -1 -1 2 0",  // a wrong character
        "choose W..b.w.......wwbbbwbw 5 -1 -1 2 0",
        "choose bbbbbbb..............w 5 -1 -1 2 0", // seven Black stones
        "choose " + AfterWhite95 + " 0 -1 -1 2 0",   // a level below 1
        "choose " + AfterWhite95 + " -3 -1 -1 2 0",
        "choose " + AfterWhite95 + " 99 -1 -1 2 0", // deeper than the engine searches
        "choose " + AfterWhite95 + " five -1 -1 2 0",
        "choose " + AfterWhite95 + " +5 -1 -1 2 0",
        "choose " + AfterWhite95 + " 5 21 -1 2 0", // a point outside 0..20
        "choose " + AfterWhite95 + " 5 -1 -2 2 0",
        "choose " + AfterWhite95 + " 5 -1 -1 -1 0",         // a negative count
        "choose " + AfterWhite95 + " 5 -1 -1 2 4294967296", // a tick beyond 32 bits
        "choose " + AfterWhite95 + " 5 -1 -1 2 -1",
        "choose " + AfterWhite95 + " 5 -1 -1 2 1x",
        "choose bb.......ww..ww..ww.. 5 -1 -1 2 0", // Black has no move
        "play " + Start + " w 9",
        "play " + Start + " w 9 5 1",
        "play " + Start + " x 9 5",
        "play " + Start + " w 9 21",
        "play " + Start + " w -1 5",
        "play " + Start + " w 3 11", // not White's stone
        "play " + Start + " w 9 4",  // not linked
        "play " + Start + " w 9 0",  // not empty
        "play " + Start + " b 9 5",  // not Black's stone
        "bench now",
        "review",       // no moves
        "review 9-5 x", // not FROM-TO
        "review 9-21",  // a point outside 0..20
        "review 9--5",
        "review 9-5 9-4", // Black has no stone on 9
        "review 9-4",     // not linked
        "review 9-5 " + std::string(60000, '1'),
        "match 5 1 2",     // too few fields
        "match 5 1 2 7 8", // too many
        "match 13 1 2 7",  // deeper than the engine searches
        "match 5 -1 2 7",  // below the random mover
        "match 5 1 0 7",   // no games
        "match 5 1 x 7",
        "match 5 1 2 -7", // a negative seed
        "match 5 1 2 +7",
        "match 5 1 2 18446744073709551616", // beyond 64 bits
        "hello" + std::string(60000, 'y'),  // a long bad field is quoted in part
        std::string(300000, 'x'),           // longer than a line may be
    };
    std::string input;
    for (const std::string& line : bad) {
        input += line + "\n" + "play " + Start + " w 9 5\n";
    }
    const Session s = run(input);
    ASSERT_EQ(s.lines.size(), 2 * std::size(bad));
    for (std::size_t i = 0; i < std::size(bad); ++i) {
        EXPECT_EQ(s.lines[2 * i].rfind("error: ", 0), 0u)
            << "line '" << bad[i].substr(0, 100) << "' answered " << s.lines[2 * i].substr(0, 100);
        EXPECT_LT(s.lines[2 * i].size(), 200u) << "the answer repeats the line";
        EXPECT_EQ(s.lines[2 * i + 1], AfterWhite95 + " b - 0") << "after '" << bad[i].substr(0, 100) << "'";
    }
    EXPECT_EQ(s.status, 1);
}

TEST(EngineProtocol, AMatchIsALinePerGameAndItsScoreAndComesBackFromItsSeed) {
    const Session first = run("match 5 0 4 21\nmatch 5 0 4 21\n");
    const Session second = run("match 5 0 4 21\n");
    ASSERT_EQ(first.lines.size(), 10u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(first.lines[i], second.lines[i]);
        EXPECT_EQ(first.lines[5 + i], second.lines[i]);
    }
    EXPECT_EQ(first.lines[0].rfind("game 1: white 5 black 0: ", 0), 0u) << first.lines[0];
    EXPECT_EQ(first.lines[1].rfind("game 2: white 0 black 5: ", 0), 0u) << first.lines[1];
    // The random mover never beats the search here; a 100 % score has no finite Elo.
    EXPECT_EQ(first.lines[4],
              "match: 5 vs 0: 4 wins 0 losses 0 draws, score 100.0%, Elo +inf \u00b1 inf (95 %)");
    EXPECT_EQ(first.status, 0);
}

TEST(EngineProtocol, CarriageReturnsAndExtraBlanksAreAccepted) {
    const Session s = run("play  " + Start + "\tw 9 5\r\n");
    ASSERT_EQ(s.lines.size(), 1u);
    EXPECT_EQ(s.lines[0], AfterWhite95 + " b - 0");
    EXPECT_EQ(s.status, 0);
}

} // namespace

TEST(EngineProtocol, WithoutATableProbeAndThePerfectLevelSayHowToMakeOne) {
    // The table the run was given comes back at the end, for the tests that use it.
    const char* given = std::getenv("QUINTAROLE_TABLE");
    const std::string kept = given != nullptr ? given : "";
    unsetenv("QUINTAROLE_TABLE");
    const Session s = run("probe " + Start + " w\nchoose " + AfterWhite95 +
                          " perfect -1 -1 1 0\nmatch perfect 1 2 1\nmatch 1 0 2 1 audit\nreview 9-5 19-12\n" +
                          "probe " + Start + "\n");
    ASSERT_EQ(s.lines.size(), 6u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(s.lines[i].rfind("error: no table", 0), 0u) << s.lines[i];
        EXPECT_NE(s.lines[i].find("./run solve"), std::string::npos) << s.lines[i];
    }
    EXPECT_EQ(s.lines[5], "error: probe takes 2 fields: BOARD SIDE");
    setenv("QUINTAROLE_TABLE", "/nonexistent/quintarole.table", 1);
    const Session missing = run("probe " + Start + " w\n");
    if (given != nullptr) {
        setenv("QUINTAROLE_TABLE", kept.c_str(), 1);
    } else {
        unsetenv("QUINTAROLE_TABLE");
    }
    ASSERT_EQ(missing.lines.size(), 1u);
    EXPECT_EQ(missing.lines[0].rfind("error: cannot open the table /nonexistent/quintarole.table", 0), 0u)
        << missing.lines[0];
    EXPECT_EQ(missing.status, 1);
}

// A small table (3 and 4 stones a side, made in seconds) read by the engine, then damaged.
TEST(EngineProtocol, ADamagedTableIsOneErrorLineAndExitStatusOneNeverAValue) {
    char name[] = "/tmp/engine-table-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const std::string folder = name;
    const std::string engine = std::string(QUINTAROLE_BINARY_DIR) + "/engine/quintarole-engine";
    // A folder or a missing folder is refused at once, before any solving.
    for (const std::string& target : {folder, folder + "/missing/t.table"}) {
        const std::string said = folder + "/said.txt";
        EXPECT_EQ(WEXITSTATUS(std::system((engine + " solve --stones 4 " + target + " > " + said).c_str())),
                  1);
        std::ifstream in(said);
        std::string line;
        std::getline(in, line);
        EXPECT_EQ(line.rfind("solve: error: ", 0), 0u) << line;
    }
    const std::string table = folder + "/small.table";
    ASSERT_EQ(std::system((engine + " solve --stones 4 --threads 4 " + table + " > /dev/null").c_str()), 0);
    setenv("QUINTAROLE_TABLE", table.c_str(), 1);
    // 4 against 3, White to move; its slot lies in class 4-3's blocks, and so do its moves' values.
    const std::string position = "probe www..w.b..b.....b.... w\n";
    const Session good = run(position);
    ASSERT_EQ(good.lines.size(), 1u);
    EXPECT_EQ(good.lines[0].rfind("probe: win ", 0), 0u) << good.lines[0];
    EXPECT_EQ(good.status, 0);

    // Every block of the file spoiled past the index: whatever the probe reads is damaged.
    std::fstream file(table, std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(0, std::ios::end);
    const auto size = static_cast<long>(file.tellg());
    for (long at = 8192; at < size; at += 64) {
        file.seekg(at);
        const char byte = static_cast<char>(file.get() ^ 0x20);
        file.seekp(at);
        file.put(byte);
    }
    file.close();
    const Session damaged = run(position);
    unsetenv("QUINTAROLE_TABLE");
    std::filesystem::remove_all(folder);
    ASSERT_EQ(damaged.lines.size(), 1u);
    EXPECT_EQ(damaged.lines[0].rfind("error: the table is damaged: ", 0), 0u) << damaged.lines[0];
    EXPECT_EQ(damaged.status, 1);
}

// A known game reviewed by the whole table: when one is at hand (QUINTAROLE_TABLE, or where
// ./run solve writes it). Drawn to ply 192, then White's 9-5 throws the draw and Black takes.
TEST(EngineProtocol, AKnownGameReviewedByTheWholeTable) {
    const std::string table =
        !TableGiven.empty() ? TableGiven : std::string(QUINTAROLE_SOURCE_DIR) + "/build/quintarole.table";
    if (!std::ifstream(table)) {
        GTEST_SKIP() << "no table of the solved game at " << table << " (./run solve makes one)";
    }
    const std::string moves =
        "20-12 17-10 18-1 10-17 1-10 17-1 10-17 1-10 12-7 10-8 13-20 11-6 7-5 15-11 20-2 6-4 5-7 3-15 7-12 "
        "11-6 12-7 8-10 9-13 6-11 2-12 4-8 14-9 19-2 12-20 8-4 7-6 2-12 20-2 4-5 6-4 16-3 4-6 5-8 2-20 10-18 "
        "17-16 12-7 16-17 18-14 20-2 7-5 2-20 8-4 17-1 5-7 1-10 4-8 10-18 7-12 6-7 8-6 7-4 12-2 9-5 15-19 "
        "18-14 2-12 20-2 11-15 2-20 6-7 13-9 7-6 20-13 12-7 5-8 19-12 9-5 6-11 0-9 12-2 4-6 7-12 9-0 2-19 "
        "13-20 19-2 6-4 11-16 14-9 2-19 9-13 3-11 4-6 16-17 5-4 12-7 8-10 19-12 10-8 17-1 4-5 15-3 6-4 11-16 "
        "0-14 16-11 13-9 3-15 4-6 15-19 6-4 7-6 14-18 19-2 9-14 2-19 14-9 11-16 20-13 1-17 9-14 19-15 13-20 "
        "12-19 5-7 15-3 20-2 6-11 14-9 19-15 8-5 17-10 2-20 16-17 4-6 3-16 18-1 16-3 7-12 3-16 5-7 16-3 9-5 "
        "10-18 12-2 18-14 5-8 14-18 1-10 18-14 2-12 17-1 12-2 3-16 7-4 14-18 4-5 18-14 6-7 1-18 5-9 15-3 "
        "9-13 11-6 2-12 16-11 10-1 3-15 12-2 15-3 2-12 11-15 12-2 15-19 20-12 19-15 7-5 18-10 5-9 6-7 9-5 "
        "7-6 2-19 3-16 12-7 15-11 5-9 16-3 19-12 11-15 7-4 3-16 12-7 15-19 13-0 19-12 9-5 14-9";
    setenv("QUINTAROLE_TABLE", table.c_str(), 1);
    const Session s = run("review " + moves + "\n");
    if (TableGiven.empty()) {
        unsetenv("QUINTAROLE_TABLE");
    }
    ASSERT_EQ(s.lines.size(), 195u);
    EXPECT_EQ(s.lines[0], "review: 1 White 20-12 draw: keeps the draw");
    for (int ply = 1; ply <= 192; ++ply) {
        EXPECT_NE(s.lines[ply - 1].find(" draw: keeps the draw"), std::string::npos) << s.lines[ply - 1];
    }
    EXPECT_EQ(s.lines[192], "review: 193 White 9-5 loses in 2: throws the draw away: now loses");
    EXPECT_EQ(s.lines[193], "review: 194 Black 14-9 wins in 1: keeps the win, quickest");
    EXPECT_EQ(s.lines[194], "review: 194 plies, Black won; first mistakes: White at ply 193, Black none");
    EXPECT_EQ(s.status, 0);
}

// With a small table (3 and 4 stones a side) the opening is not in it: review says so ply by ply
// and still ends with its summary line.
TEST(EngineProtocol, AReviewBeyondASmallTableSaysItsPliesAreNotInIt) {
    char name[] = "/tmp/engine-review-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const std::string folder = name;
    const std::string table = folder + "/small.table";
    const std::string engine = std::string(QUINTAROLE_BINARY_DIR) + "/engine/quintarole-engine";
    ASSERT_EQ(std::system((engine + " solve --stones 4 --threads 4 " + table + " > /dev/null").c_str()), 0);
    const char* given = std::getenv("QUINTAROLE_TABLE");
    const std::string kept = given != nullptr ? given : "";
    setenv("QUINTAROLE_TABLE", table.c_str(), 1);
    const Session s = run("review 9-5 11-6\n");
    if (given != nullptr) {
        setenv("QUINTAROLE_TABLE", kept.c_str(), 1);
    } else {
        unsetenv("QUINTAROLE_TABLE");
    }
    std::filesystem::remove_all(folder);
    const std::vector<std::string> expected = {
        "review: 1 White 9-5 not in the table", "review: 2 Black 11-6 not in the table",
        "review: 2 plies, White to move, not in the table; first mistakes: White none, Black none"};
    EXPECT_EQ(s.lines, expected);
    EXPECT_EQ(s.status, 0);
}
