/*
 * Answers from the table of the solved game what a position is worth and which move to play, and
 * runs the command that makes or checks such a table. The perfect move, the values around a move
 * and the probe command each go through tableReady first, which opens the file once and keeps it
 * for the rest of the process. The solve command stays apart from that shared table: it takes its
 * path from its own arguments, opens its own file to verify, and otherwise solves in memory and
 * then writes. SolveMeter only shows how far that work has come.
 */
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
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

namespace {

// Read only while no table is open, so a path set after the first successful open has no effect.
std::string tablePath;
// Null until a file has opened without error. Nothing here replaces it afterwards, so code that
// has seen tableReady succeed may dereference it.
std::unique_ptr<TableFile> table;

const char* const HowToMakeOne =
    "no table of the solved game: make one with ./run solve (it writes build/quintarole.table), then give it "
    "with --table FILE or QUINTAROLE_TABLE";

// Linux gives ru_maxrss in kilobytes, so one division by 1024 makes megabytes.
double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The counts are cast to match %llu, whatever integer type ClassCounts uses. The class is named by
// the mover's stones, then the other side's.
std::string classCountsLine(int c, const ClassCounts& n) {
    char line[200];
    std::snprintf(line, sizeof line, "%d-%d: %llu wins %llu losses %llu draws, %llu cannot arise", moverStonesOf(c),
                  otherStonesOf(c), static_cast<unsigned long long>(n.wins),
                  static_cast<unsigned long long>(n.losses), static_cast<unsigned long long>(n.draws),
                  static_cast<unsigned long long>(n.cannotArise));
    return line;
}

// The table's probe of a position held apart, opened on first use.
bool probeHeld(const std::int32_t states[], std::int32_t side, Position& position, ProbeResult& result,
               std::string& error) {
    // Must come first: the probe below dereferences the table, which may still be null.
    if (!tableReady(error)) {
        return false;
    }
    // The position is filled for the caller as well as for the probe, since choosePerfectMove
    // passes it on to perfectChoice.
    for (int p = 0; p < PointCount; ++p) {
        position.states[p] = states[p];
    }
    position.sideToMove = side;
    return probePosition(*table, position, result, error);
}

// The Diehard search's move for `side`, on the turned board when White is to move (as in a match).
void diehardMove(const std::int32_t states[], std::int32_t side, std::uint64_t draw, int& from, int& to) {
    // from and to are written only when the search finds a move, so a caller can start them at -1
    // and see that nothing came.
    const bool turned = side == White;
    ChooseQuery query{};
    asBlackToMove(states, side, query.states);
    query.level = Diehard;
    // No earlier move is known here, as the callers hand over only a position. The move is asked
    // for from the stones and the draw alone.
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

// A path set by setTablePath wins over the environment. getenv returns null for an unset variable,
// which must not be made into a string, so it becomes an empty path.
std::string tablePathGiven() {
    if (!tablePath.empty()) {
        return tablePath;
    }
    const char* named = std::getenv("QUINTAROLE_TABLE");
    return named != nullptr ? named : "";
}

// Success is remembered but failure is not: while no table is open, each call looks up the path
// and tries again, so a table made in the meantime is found.
bool tableReady(std::string& error) {
    if (table) {
        return true;
    }
    const std::string path = tablePathGiven();
    if (path.empty()) {
        error = HowToMakeOne;
        return false;
    }
    // Opened in a local object and moved into the shared pointer only on success, so a file that
    // failed to open is never taken for a ready table.
    auto opened = std::make_unique<TableFile>();
    if (!opened->open(path, error)) {
        error += " (./run solve makes one)";
        return false;
    }
    table = std::move(opened);
    return true;
}

// Probes the position, lets perfectChoice pick among the moves and, in a drawn position, prefers
// the search's move if it also draws. from and to are written only at the end, so on false they
// keep the caller's values.
bool choosePerfectMove(const std::int32_t states[], std::int32_t side, std::uint64_t draw, int& from, int& to,
                       std::string& error) {
    Position position{};
    ProbeResult result;
    if (!probeHeld(states, side, position, result, error)) {
        return false;
    }
    // An index into result.moves, or negative when there is nothing to choose.
    int choice = perfectChoice(*table, position, result, draw);
    if (choice < 0) {
        error = "the side to move has no move";
        return false;
    }
    // In a won or lost position the table's choice stands and no search is run.
    if (!isDecided(result.value)) {
        // A draw is kept with a purpose: Diehard's move when it keeps the draw.
        int searchedFrom = -1;
        // Points of -1 match no listed move, so if the search finds nothing the table's choice
        // stays.
        int searchedTo = -1;
        diehardMove(states, side, draw, searchedFrom, searchedTo);
        for (int i = 0; i < result.moveCount; ++i) {
            const MoveValue& m = result.moves[i];
            // The value is that of the position the move leaves, and the search does not ask the
            // table, so its move may lose. It replaces the choice only when the position stays
            // drawn.
            if (m.from == searchedFrom && m.to == searchedTo && !isDecided(m.value)) {
                choice = i;
            }
        }
    }
    from = result.moves[choice].from;
    to = result.moves[choice].to;
    return true;
}

// One probe gives both values, since the result lists every move with what it leaves. before is
// written as soon as the probe succeeds, but after only when the move is found, so neither should
// be used on false.
bool valuesAround(const std::int32_t states[], std::int32_t side, int from, int to, std::uint16_t& before,
                  std::uint16_t& after, std::string& error) {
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
    error = std::to_string(from) + "-" + std::to_string(to) + " is no move of " + boardToText(states);
    return false;
}

// Writes the position's value, then each move with the value it leaves. Those later values are for
// the opponent, so a move that leaves a loss is a winning one.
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
    // Asked after the fields are checked, so a mistyped board or side is reported even where there
    // is no table.
    if (!tableReady(error)) {
        return fail(answer, error);
    }
    ProbeResult result;
    if (!probePosition(*table, position, result, error)) {
        return fail(answer, error);
    }
    answer = "probe: " + valueText(result.value);
    for (int i = 0; i < result.moveCount; ++i) {
        const MoveValue& m = result.moves[i];
        answer += " " + std::to_string(m.from) + "-" + std::to_string(m.to) + " " + valueText(m.value);
    }
    return true;
}

namespace {

// Where a solve stands, on a terminal as one line redrawn (the pair, a bar, the time left), else
// as a line per pair. The bar weighs a pair by its slots; within a pair the plies decided fill it
// toward its end, since how many plies a pair takes is known only when it is done.
class SolveMeter {
  public:
    // The start time comes from the command, so the time left is reckoned from the same moment as
    // the times in its reports.
    SolveMeter(int mostStones, std::chrono::steady_clock::time_point begun)
        : terminal_(isatty(fileno(stdout)) != 0), begun_(begun) {
        const PositionIndex& x = positionIndex();
        for (int p = 0; p < PairCount; ++p) {
            const ClassPair pair = SolveOrder[p];
            // Pairs beyond the asked stones keep weight 0 and stay out of the total, so a smaller
            // solve still fills the bar.
            if (pair.more <= mostStones) {
                // A pair such as 3-4 is solved with 4-3 and weighs both classes, while 4-4 is a
                // single class and is counted once.
                weight_[p] = static_cast<double>(x.classSize[classOf(pair.fewer, pair.more)]) +
                             (pair.fewer == pair.more ? 0.0 : static_cast<double>(x.classSize[classOf(pair.more, pair.fewer)]));
                total_ += weight_[p];
            }
        }
    }

    void ply(const SolveProgress& at) {
        if (!terminal_) {
            return;
        }
        // Rises toward 1 without reaching it: ply 0 gives 0.03, ply 29 gives 0.5 and ply 269 gives
        // 0.9. A negative ply marks the look at every move before ply 0, and its 0.02 lies below
        // the first of these, so the bar does not step back.
        const double within = at.plies < 0 ? 0.02 : 1.0 - 30.0 / (30.0 + at.plies + 1);
        // Finished pairs count in full and the current one in part. The factor 0.9 keeps the last
        // tenth for writing the blocks.
        const double share = 0.9 * (done_ + within * weight_[at.pairIndex]) / total_;
        draw(pairName(at.pair), share, at.plies < 0 ? "looking at every move" : "ply " + std::to_string(at.plies));
    }

    // The report names its pair but not its place in SolveOrder, so the weight is looked up by
    // stones. This line is printed on a terminal or not, and the bar is cleared first so that no
    // rest of it stays behind the text.
    void pairDone(const PairReport& r) {
        for (int p = 0; p < PairCount; ++p) {
            if (SolveOrder[p].fewer == r.pair.fewer && SolveOrder[p].more == r.pair.more) {
                done_ += weight_[p];
            }
        }
        clearLine();
        std::printf("solve: %s: %llu positions, longest %d plies, %.1f s\n", pairName(r.pair).c_str(),
                    static_cast<unsigned long long>(r.positions), r.plies, r.seconds);
        // Without the flush, output sent to a file or pipe could sit in the buffer until much
        // later.
        std::fflush(stdout);
    }

    // Compressing the blocks is the last tenth of the bar.
    void blocks(std::size_t written, std::size_t total) {
        if (terminal_) {
            draw("writing", 0.9 + 0.1 * static_cast<double>(written) / static_cast<double>(total),
                 std::to_string(written) + " of " + std::to_string(total) + " blocks");
        }
    }

    void clearLine() {
        if (terminal_) {
            // Goes back to the start of the line and erases to its end. Only for a terminal, as a
            // file would keep the control characters.
            std::printf("\r\033[K");
        }
    }

  private:
    // Stones 3 and 4 give "3-4 and 4-3", equal stones just "4-4".
    static std::string pairName(ClassPair pair) {
        const std::string a = std::to_string(pair.fewer) + "-" + std::to_string(pair.more);
        return pair.fewer == pair.more ? a : a + " and " + std::to_string(pair.more) + "-" + std::to_string(pair.fewer);
    }

    // At most ten times a second: a small pair's plies take microseconds.
    void draw(const std::string& what, double share, const std::string& detail) {
        constexpr int Width = 30;
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun_).count();
        if (elapsed - drawn_ < 0.1) {
            return;
        }
        drawn_ = elapsed;
        // Rounds down: a share of 0.45 fills 13 of 30 places. The share must stay between 0 and 1,
        // or one of the two lengths would be negative and turn into a huge size.
        const int filled = static_cast<int>(share * Width);
        const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                                std::string(static_cast<std::size_t>(Width - filled), '.');
        char left[40] = "";
        // Assumes the rest goes at the pace so far: 30 s at a share of 0.25 leaves 90 s. Below
        // 0.02 the guess would be too rough, and a share of 0 would divide by zero.
        if (share > 0.02) {
            std::snprintf(left, sizeof left, ", about %.0f s left", elapsed * (1.0 - share) / share);
        }
        std::printf("\r\033[Ksolve: %s [%s] %3.0f %%, %s%s", what.c_str(), bar.c_str(), 100.0 * share,
                    detail.c_str(), left);
        std::fflush(stdout);
    }

    bool terminal_;
    std::chrono::steady_clock::time_point begun_;
    // Indexed by place in SolveOrder, not by class.
    double weight_[PairCount] = {};
    double total_ = 0.0;
    double done_ = 0.0;
    // Starts a full second before zero, so the first call passes the tenth of a second test and
    // draws at once.
    double drawn_ = -1.0;
};

} // namespace

// Returns 0 on success, 1 when solving, writing or verifying fails and 2 for bad arguments.
// Messages about arguments go to stderr, the other errors to stdout with the reports.
int runSolveCommand(const std::vector<std::string>& arguments) {
    bool verify = false;
    // hardware_concurrency may return 0 when the number is unknown, hence at least one thread. The
    // later steps can only replace this default: first the cores allowed, then --threads.
    int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
#ifdef __linux__
    // One thread for each core this process may run on (taskset narrows it).
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) == 0) {
        threads = CPU_COUNT(&cores);
    }
#endif
    int mostStones = MaxStones;
    std::string path;
    // An option that takes a value is matched only if another argument follows, so a trailing
    // --threads falls through to the last branch.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--verify") {
            verify = true;
        } else if (arguments[i] == "--threads" && i + 1 < arguments.size()) {
            if (!parseNumber(arguments[++i], 1, 1024, threads)) {
                std::fprintf(stderr, "error: --threads takes a number from 1 to 1024\n");
                return 2;
            }
        } else if (arguments[i] == "--stones" && i + 1 < arguments.size()) {
            if (!parseNumber(arguments[++i], FewestSolved, MaxStones, mostStones)) {
                std::fprintf(stderr, "error: --stones takes a number from %d to %d\n", FewestSolved, MaxStones);
                return 2;
            }
        } else if (path.empty() && !arguments[i].starts_with("--")) {
            path = arguments[i];
        } else {
            // An unknown option, a missing value or a second file name drops the path, and the
            // empty path then brings up the usage text, just as when no file was named.
            path.clear();
            break;
        }
    }
    if (path.empty()) {
        std::fprintf(stderr, "usage: quintarole-engine solve [--verify] [--threads N] [--stones N] FILE\n");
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
        // Filled by verifyTable and printed only after the whole table has passed, so a bad table
        // shows an error and no counts.
        ClassCounts counts[ClassCount];
        if (!verifyTable(file, threads, counts, error)) {
            std::printf("verify: error: %s\n", error.c_str());
            return 1;
        }
        for (int c = 0; c < ClassCount; ++c) {
            // A table made with --stones may hold only some of the classes, and the others have
            // nothing to show.
            if (file.holds(moverStonesOf(c), otherStonesOf(c))) {
                std::printf("verify: %s\n", classCountsLine(c, counts[c]).c_str());
            }
        }
        std::printf("verify: every value follows from its children's, the counts and checksums hold (%.1f s, "
                    "%d threads)\n",
                    seconds(), threads);
        return 0;
    }
    // A place that cannot take the table is said before the solve, not after it.
    std::string error;
    if (!checkTarget(path, tableBytesNeeded(mostStones), error)) {
        std::printf("solve: error: %s\n", error.c_str());
        return 1;
    }
    SolveMeter meter(mostStones, begun);
    SolvedValues solved;
    solveStones(
        solved, mostStones, threads, [&](const PairReport& r) { meter.pairDone(r); },
        [&](const SolveProgress& at) { meter.ply(at); });
    // Taken before writing starts, so the last report can tell the solving time from the time in
    // all.
    const double solving = seconds();
    TableHeader header;
    const bool written = writeTable(solved, mostStones, path, threads, header, error,
                                    [&](std::size_t done, std::size_t total) { meter.blocks(done, total); });
    // Comes before the check of the result, so that an error message too starts on a clean line.
    meter.clearLine();
    if (!written) {
        std::printf("solve: error: %s\n", error.c_str());
        return 1;
    }
    std::uint64_t positions = 0;
    std::uint64_t cannotArise = 0;
    std::uint64_t slots = 0;
    for (int c = 0; c < ClassCount; ++c) {
        const ClassCounts& n = header.counts[c];
        // A class without slots has no line of its own.
        if (n.slots != 0) {
            std::printf("solve: %s\n", classCountsLine(c, n).c_str());
        }
        // Positions that cannot arise are summed apart, so the first total covers only wins,
        // losses and draws.
        positions += n.wins + n.losses + n.draws;
        cannotArise += n.cannotArise;
        slots += n.slots;
    }
    // The size is read back from the written file, so the report gives its length on disk and not
    // the estimate used for checkTarget.
    struct stat info {};
    stat(path.c_str(), &info);
    std::printf("solve: %llu positions can arise; %llu slots in all, %llu of them positions that cannot arise\n",
                static_cast<unsigned long long>(positions), static_cast<unsigned long long>(slots),
                static_cast<unsigned long long>(cannotArise));
    std::printf("solve: wrote %s: %llu bytes in %u blocks, longest %u plies; solved in %.1f s with %d threads, "
                "%.1f s in all, peak memory %.0f MB\n",
                path.c_str(), static_cast<unsigned long long>(info.st_size), header.blockCount,
                header.longestPlies, solving, threads, seconds(), peakMegabytes());
    return 0;
}
