/*
 * Answers probes of the solved game from one of two sources, a table file or values in memory, and
 * checks each answer before passing it on. Opening or useValues installs a source and drops the
 * other one, and probe prefers the file when there is one. probe first turns away positions that
 * the source does not cover, then reads the value with its moves, and last works the value out
 * again from the moves. Until a source is installed every probe is NotHeld.
 */
#include "explorer/table_reader.h"

#include "solve/table_file.h"

#include <algorithm>
#include <filesystem>

namespace {

// The value a position must hold given its moves' values: the quickest win, else a draw, else
// the slowest loss (a loss in 0 without a move).
PositionValue valueFromMoves(const ProbeResult& result) {
    int quickestLoss = NoPlies;
    int slowestWin = NoPlies;
    bool draw = false;
    for (int i = 0; i < result.moveCount; ++i) {
        const PositionValue v = result.moves[i].value;
        if (isLoss(v)) {
            // A move's value belongs to the side that answers it, so a loss there is a win for the
            // mover. NoPlies needs its own case because the minimum must start from a real count.
            quickestLoss = quickestLoss == NoPlies ? pliesOf(v) : std::min(quickestLoss, pliesOf(v));
        } else if (isWin(v)) {
            slowestWin = std::max(slowestWin, pliesOf(v));
        } else {
            draw = true;
        }
    }
    if (quickestLoss != NoPlies) {
        // The move itself adds one ply: replies that lose in 4 and in 2 make this a win in 3.
        return valueIn(quickestLoss + 1);
    }
    // Reached when no move wins. If the replies win in 3 and in 5, the longest defence gives a
    // loss in 6.
    return draw ? DrawValue : valueIn(slowestWin + 1);
}

} // namespace

SolvedTable::SolvedTable() = default;
SolvedTable::~SolvedTable() = default;

bool SolvedTable::open(const std::string& path, std::string& error) {
    // Opened apart from file_, so a failed open leaves the source in use as it was.
    auto opened = std::make_unique<TableFile>();
    return opened->open(path, error) && use(std::move(opened), path);
}

bool SolvedTable::open(std::unique_ptr<TableSource> source, const std::string& name, std::string& error) {
    auto opened = std::make_unique<TableFile>();
    return opened->open(std::move(source), name, error) && use(std::move(opened), name);
}

bool SolvedTable::use(std::unique_ptr<TableFile> opened, const std::string& path) {
    file_ = std::move(opened);
    view_ = TableView{};
    ready_ = true;
    path_ = path;
    return true;
}

bool SolvedTable::openFirst(const std::vector<std::string>& paths, std::string& error) {
    error.clear();
    for (const std::string& path : paths) {
        std::error_code missing;
        // A single path goes to open even when nothing is there, so its reason is reported. When
        // several places all lack a file, the result is false with an empty error.
        if (paths.size() > 1 && !std::filesystem::exists(path, missing)) {
            continue; // a place looked in, not a fault
        }
        std::string why;
        if (open(path, why)) {
            error.clear();
            return true;
        }
        error += (error.empty() ? "" : "; ") + why;
    }
    return false;
}

void SolvedTable::useValues(const TableView& view) {
    // probe asks file_ first, so a file left here would hide the values in memory.
    file_.reset();
    view_ = view;
    ready_ = true;
    path_.clear();
}

ProbeStatus SolvedTable::probe(const Position& position, ProbeResult& result, std::string& why) const {
    const std::int32_t side = position.sideToMove;
    const int mover = stoneCount(stonesOf(position.states, side));
    const int other = stoneCount(stonesOf(position.states, opponentOf(side)));
    auto held = [this](int m, int o) {
        // The counts are checked before classOf turns them into an index.
        if (m < FewestSolved || m > MaxStones || o < FewestSolved || o > MaxStones) {
            return false;
        }
        return file_ != nullptr ? file_->holds(m, o) : view_.classData[classOf(m, o)] != nullptr;
    };
    if (!ready_) {
        why = "no table";
        return ProbeStatus::NotHeld;
    }
    // A move without a capture leads to the swapped class: both are solved together.
    if (!held(mover, other) || !held(other, mover)) {
        why = "the table does not hold " + std::to_string(mover) + " against " + std::to_string(other) +
              " stones";
        return ProbeStatus::NotHeld;
    }
    // playMoveOn takes the surrounded stones off the side it hands the move to, so play never
    // leaves such a position.
    if (surroundedStones(position.states, side) != 0) {
        why = "no game reaches a position whose side to move has a group without an Empty neighbour";
        return ProbeStatus::NotHeld;
    }
    std::string error;
    const bool answered = file_ != nullptr ? probePosition(*file_, position, result, error)
                                           : probePosition(view_, position, result, error);
    if (!answered && !error.starts_with(TableDamaged)) {
        why = error;
        return ProbeStatus::NotHeld;
    }
    if (!answered || result.value == NoPosition) {
        why = TableDamaged;
        return ProbeStatus::Damaged;
    }
    // Each move's value must be a real one before valueFromMoves compares them.
    for (int i = 0; i < result.moveCount; ++i) {
        if (result.moves[i].value == NoPosition) {
            why = TableDamaged;
            return ProbeStatus::Damaged;
        }
    }
    // A value that does not follow from its moves' is a damaged value, not an answer.
    if (valueFromMoves(result) != result.value) {
        why = TableDamaged;
        return ProbeStatus::Damaged;
    }
    return ProbeStatus::Answered;
}
