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
    unsetenv("QUINTAROLE_TABLE");
    const Session s = run("probe " + Start + " w\nchoose " + AfterWhite95 +
                          " perfect -1 -1 1 0\nmatch perfect 1 2 1\nmatch 1 0 2 1 audit\n" + "probe " + Start + "\n");
    ASSERT_EQ(s.lines.size(), 5u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s.lines[i].rfind("error: no table", 0), 0u) << s.lines[i];
        EXPECT_NE(s.lines[i].find("./run solve"), std::string::npos) << s.lines[i];
    }
    EXPECT_EQ(s.lines[4], "error: probe takes 2 fields: BOARD SIDE");
    setenv("QUINTAROLE_TABLE", "/nonexistent/quintarole.table", 1);
    const Session missing = run("probe " + Start + " w\n");
    unsetenv("QUINTAROLE_TABLE");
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
        EXPECT_EQ(WEXITSTATUS(std::system((engine + " solve --stones 4 " + target + " > " + said).c_str())), 1);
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
