#include "engine/perfect.h"

#include "engine/choose.h"
#include "engine/fields.h"
#include "engine/turned_board.h"
#include "game/board_text.h"
#include "game/game_record.h"
#include "game/rules.h"
#include "solve/perfect_play.h"
#include "solve/table_file.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sched.h>
#include <sys/resource.h>
#include <thread>

namespace {

std::string tablePath;
std::unique_ptr<TableFile> table;

const char* const HowToMakeOne =
    "no table of the solved game: make one with ./run solve (it writes build/quintarole.table), then give it "
    "with --table FILE or QUINTAROLE_TABLE";

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::string classCountsLine(int c, const ClassCounts& n) {
    char line[200];
    std::snprintf(line, sizeof line, "%d-%d: %llu wins %llu losses %llu draws", moverStonesOf(c),
                  otherStonesOf(c), static_cast<unsigned long long>(n.wins),
                  static_cast<unsigned long long>(n.losses), static_cast<unsigned long long>(n.draws));
    return line;
}

// The table's probe of a position held apart, opened on first use.
bool probeHeld(const std::int32_t states[], std::int32_t side, Position& position, ProbeResult& result,
               std::string& error) {
    if (!tableReady(error)) {
        return false;
    }
    for (int p = 0; p < PointCount; ++p) {
        position.states[p] = states[p];
    }
    position.sideToMove = side;
    return probePosition(table->view(), position, result, error);
}

// The Diehard search's move for `side`, on the turned board when White is to move (as in a match).
void diehardMove(const std::int32_t states[], std::int32_t side, std::uint64_t draw, int& from, int& to) {
    const bool turned = side == White;
    ChooseQuery query{};
    asBlackToMove(states, side, query.states);
    query.level = Diehard;
    query.lastFrom = -1;
    query.lastTo = -1;
    query.count = 2; // past the opening reply
    query.tick = static_cast<std::uint32_t>(draw);
    const ChooseAnswer chosen = chooseMove(query);
    if (chosen.moved) {
        from = turned ? turnPoint(chosen.from) : chosen.from;
        to = turned ? turnPoint(chosen.to) : chosen.to;
    }
}

} // namespace

void setTablePath(std::string path) {
    tablePath = std::move(path);
}

std::string tablePathGiven() {
    if (!tablePath.empty()) {
        return tablePath;
    }
    const char* named = std::getenv("QUINTAROLE_TABLE");
    return named != nullptr ? named : "";
}

bool tableReady(std::string& error) {
    if (table) {
        return true;
    }
    const std::string path = tablePathGiven();
    if (path.empty()) {
        error = HowToMakeOne;
        return false;
    }
    auto opened = std::make_unique<TableFile>();
    if (!opened->open(path, error)) {
        error += " (./run solve makes one)";
        return false;
    }
    table = std::move(opened);
    return true;
}

bool choosePerfectMove(const std::int32_t states[], std::int32_t side, std::uint64_t draw, int& from, int& to,
                       std::string& error) {
    Position position{};
    ProbeResult result;
    if (!probeHeld(states, side, position, result, error)) {
        return false;
    }
    int choice = perfectChoice(table->view(), position, result, draw);
    if (choice < 0) {
        error = "the side to move has no move";
        return false;
    }
    if (!isDecided(result.value)) {
        // A draw is kept with a purpose: Diehard's move when it keeps the draw.
        int searchedFrom = -1;
        int searchedTo = -1;
        diehardMove(states, side, draw, searchedFrom, searchedTo);
        for (int i = 0; i < result.moveCount; ++i) {
            const MoveValue& m = result.moves[i];
            if (m.from == searchedFrom && m.to == searchedTo && !isDecided(m.value)) {
                choice = i;
            }
        }
    }
    from = result.moves[choice].from;
    to = result.moves[choice].to;
    return true;
}

bool valuesAround(const std::int32_t states[], std::int32_t side, int from, int to, std::uint16_t& before,
                  std::uint16_t& after) {
    std::string error;
    Position position{};
    ProbeResult result;
    if (!probeHeld(states, side, position, result, error)) {
        return false;
    }
    before = result.value;
    for (int i = 0; i < result.moveCount; ++i) {
        if (result.moves[i].from == from && result.moves[i].to == to) {
            after = result.moves[i].value;
            return true;
        }
    }
    return false;
}

bool answerProbe(const std::vector<std::string_view>& fields, std::string& answer) {
    if (fields.size() != 3) {
        return fail(answer, "probe takes 2 fields: BOARD SIDE");
    }
    Position position{};
    int bad = -1;
    if (!boardFromText(fields[1], position.states, &bad)) {
        return fail(answer, "BOARD must be 21 characters (b, w or . for points 0..20)");
    }
    if (fields[2] != "b" && fields[2] != "w") {
        return fail(answer, "SIDE must be b or w");
    }
    position.sideToMove = fields[2] == "b" ? Black : White;
    std::string error;
    if (!tableReady(error)) {
        return fail(answer, error);
    }
    ProbeResult result;
    if (!probePosition(table->view(), position, result, error)) {
        return fail(answer, error);
    }
    answer = "probe: " + valueText(result.value);
    for (int i = 0; i < result.moveCount; ++i) {
        const MoveValue& m = result.moves[i];
        answer += " " + std::to_string(m.from) + "-" + std::to_string(m.to) + " " + valueText(m.value);
    }
    return true;
}

int runSolveCommand(const std::vector<std::string>& arguments) {
    bool verify = false;
    int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
#ifdef __linux__
    // One thread for each core this process may run on (taskset narrows it).
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) == 0) {
        threads = CPU_COUNT(&cores);
    }
#endif
    std::string path;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--verify") {
            verify = true;
        } else if (arguments[i] == "--threads" && i + 1 < arguments.size()) {
            if (!parseNumber(arguments[++i], 1, 1024, threads)) {
                std::fprintf(stderr, "error: --threads takes a number from 1 to 1024\n");
                return 2;
            }
        } else if (path.empty() && !arguments[i].starts_with("--")) {
            path = arguments[i];
        } else {
            path.clear();
            break;
        }
    }
    if (path.empty()) {
        std::fprintf(stderr, "usage: quintarole-engine solve [--verify] [--threads N] FILE\n");
        return 2;
    }
    const auto begun = std::chrono::steady_clock::now();
    auto seconds = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    };
    if (verify) {
        TableFile file;
        std::string error;
        if (!file.open(path, error)) {
            std::printf("verify: error: %s\n", error.c_str());
            return 1;
        }
        ClassCounts counts[ClassCount];
        if (!verifyTable(file, threads, counts, error)) {
            std::printf("verify: error: %s\n", error.c_str());
            return 1;
        }
        for (int c = 0; c < ClassCount; ++c) {
            std::printf("verify: %s\n", classCountsLine(c, counts[c]).c_str());
        }
        std::printf("verify: every value follows from its children's, the counts and checksum hold (%.1f s, "
                    "%d threads)\n",
                    seconds(), threads);
        return 0;
    }
    // A place that cannot be written is said before the solve, not after it.
    const std::string probe = path + ".part";
    std::FILE* writable = std::fopen(probe.c_str(), "wb");
    if (writable == nullptr) {
        std::printf("solve: error: cannot write %s: %s\n", probe.c_str(), std::strerror(errno));
        return 1;
    }
    std::fclose(writable);
    std::remove(probe.c_str());
    SolvedValues solved;
    solveThrough(solved, PairCount - 1, threads, [&](const PairReport& r) {
        std::printf("solve: %d-%d and %d-%d: %llu positions, longest %d plies, %.1f s\n", r.pair.fewer,
                    r.pair.more, r.pair.more, r.pair.fewer, static_cast<unsigned long long>(r.positions),
                    r.plies, r.seconds);
        std::fflush(stdout);
    });
    const double solving = seconds();
    TableHeader header;
    std::string error;
    if (!writeTable(solved, path, header, error)) {
        std::printf("solve: error: %s\n", error.c_str());
        return 1;
    }
    for (int c = 0; c < ClassCount; ++c) {
        std::printf("solve: %s\n", classCountsLine(c, header.counts[c]).c_str());
    }
    std::uint64_t bytes = 0;
    for (const ClassCounts& n : header.counts) {
        bytes += n.slots * header.bytesPerValue;
    }
    std::printf("solve: wrote %s: %llu bytes of values, %u a slot, longest %u plies; solved in %.1f s with "
                "%d threads, "
                "%.1f s in all, peak memory %.0f MB\n",
                path.c_str(), static_cast<unsigned long long>(bytes), header.bytesPerValue,
                header.longestPlies, solving, threads, seconds(), peakMegabytes());
    return 0;
}
