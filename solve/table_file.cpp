/*
 * Stores the solved values of every class as one file, maps such a file back into memory and
 * checks its values against the moves of the game. The writer encodes the classes in class order,
 * chaining one checksum through them, and puts a header of counts and hashes in front. Opening
 * reads that header field by field in the same order, refuses a table whose format, rules or class
 * sizes differ, and then points a view straight into the mapping. The checks need such a view:
 * they work out each slot again from its moves, one ply deep, and then compare the totals and the
 * checksum with the header.
 */
#include "solve/table_file.h"

#include "game/board_text.h"
#include "game/rules.h"
#include "solve/perfect_play.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// The table ends the game below FewestSolved stones (childValue), the rules below FewestStones;
// were they to differ, the stored distances would belong to another game.
static_assert(FewestSolved == FewestStones);

namespace {

constexpr char Magic[8] = {'Q', 'T', 'R', 'L', 'T', 'A', 'B', 'L'};
// 40 bytes of single fields and 48 for each class. This must equal the length headerBytes builds,
// since open finds the data at this offset.
constexpr std::uint64_t HeaderBytes = 8 + 4 + 4 + 8 + 4 + 4 + ClassCount * (8 + 5 * 8) + 8;

// FNV-1a, 64 bits. The hash so far goes in and the new one comes out, so hashing the classes one
// after another gives the same result as one pass over their joined bytes; dataChecksum relies on
// this.
std::uint64_t fnv(std::uint64_t hash, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        hash = (hash ^ bytes[i]) * 0x100000001b3u;
    }
    return hash;
}
constexpr std::uint64_t FnvStart = 0xcbf29ce484222325u;

// Appends the low `bytes` bytes of the value, lowest first: 258 in 4 bytes becomes 2, 1, 0, 0.
// Higher bits are dropped.
void put(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
    }
}

// The reverse of put. It moves `in` past the field, so the order of the calls is the layout of the
// header; the caller makes sure that enough bytes are left.
std::uint64_t get(const std::uint8_t*& in, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        // The byte is widened before the shift: in an 8-byte field the shift reaches 56, too far
        // for an int.
        value |= std::uint64_t{in[i]} << (8 * i);
    }
    in += bytes;
    return value;
}

// The order and widths here are the file format. open repeats them by hand, so a change here needs
// the same change there, in HeaderBytes and in TableFormat.
std::string headerBytes(const TableHeader& h) {
    std::string out(Magic, sizeof Magic);
    put(out, h.format, 4);
    put(out, h.bytesPerValue, 4);
    put(out, h.rulesHash, 8);
    put(out, h.longestPlies, 4);
    put(out, ClassCount, 4);
    for (int c = 0; c < ClassCount; ++c) {
        put(out, static_cast<std::uint64_t>(moverStonesOf(c)), 4);
        put(out, static_cast<std::uint64_t>(otherStonesOf(c)), 4);
        const ClassCounts& n = h.counts[c];
        for (std::uint64_t v : {n.slots, n.wins, n.losses, n.draws, n.noPositions}) {
            put(out, v, 8);
        }
    }
    put(out, h.checksum, 8);
    return out;
}

std::string describeValue(PositionValue v) {
    // Tested first because isDecided is false for NoPosition too, which would then be described as
    // a draw.
    if (v == NoPosition) {
        return "no position";
    }
    if (!isDecided(v)) {
        return "draw";
    }
    return std::string(isWin(v) ? "win " : "loss ") + std::to_string(pliesOf(v));
}

} // namespace

// Covers the links of the points, in board order, and the constants below, so a table made for
// other links or stone limits is refused by open.
std::uint64_t rulesHash() {
    std::uint64_t hash = FnvStart;
    for (const BoardPoint& point : board) {
        hash = fnv(hash, point.links, sizeof point.links);
    }
    const std::int32_t constants[] = {PointCount, LinkSlots, FewestStones, MaxStones, Black, White, Empty};
    return fnv(hash, constants, sizeof constants);
}

// Reads as many slots as the index gives the class, so the table must hold that class in full.
ClassCounts countValues(const TableView& table, int materialClass) {
    ClassCounts n{positionIndex().classSize[materialClass], 0, 0, 0, 0};
    for (std::size_t slot = 0; slot < n.slots; ++slot) {
        const PositionValue v = table.at(materialClass, slot);
        // Exactly one of the four tests holds for any value, so the four counts add up to n.slots.
        n.wins += isWin(v);
        n.losses += isLoss(v);
        n.draws += v == DrawValue;
        n.noPositions += v == NoPosition;
    }
    return n;
}

std::string positionText(PointSet mover, PointSet other, std::int32_t moverSide) {
    return boardToText(positionFromSets(mover, other, moverSide).states);
}

// Writes to a temporary name beside the target and renames it at the end, so a failed write leaves
// an older table at `path` as it was. Every class must be solved, as countValues reads them all.
// `header` is filled in for the caller.
bool writeTable(const SolvedValues& solved, const std::string& path, TableHeader& header,
                std::string& error) {
    const TableView view = solved.view();
    header = {};
    header.format = TableFormat;
    header.rulesHash = rulesHash();
    int longest = 0;
    for (int c = 0; c < ClassCount; ++c) {
        header.counts[c] = countValues(view, c);
        for (PositionValue v : solved.values[c]) {
            // Without this test NoPosition would count as 65534 plies and force two bytes a value.
            if (isDecided(v)) {
                longest = std::max(longest, pliesOf(v));
            }
        }
    }
    header.longestPlies = static_cast<std::uint32_t>(longest);
    // One byte holds a draw (0), "no position" (255) and distances up to 253 plies.
    header.bytesPerValue = longest <= 253 ? 1 : 2;
    std::uint64_t hash = FnvStart;
    const std::string temporary = path + ".part";
    // Opened before the encoding, so that a path that cannot be written is reported before that
    // work is done.
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot write " + temporary + ": " + std::strerror(errno);
        return false;
    }
    // All classes are kept encoded in memory because the header comes first in the file and holds
    // a checksum known only after the last class.
    std::vector<std::vector<std::uint8_t>> encoded(ClassCount);
    for (int c = 0; c < ClassCount; ++c) {
        const std::vector<PositionValue>& values = solved.values[c];
        std::vector<std::uint8_t>& bytes = encoded[c];
        if (header.bytesPerValue == 1) {
            bytes.resize(values.size());
            for (std::size_t i = 0; i < values.size(); ++i) {
                // The cast loses nothing: the longest distance allowed here, 253 plies, is stored
                // as 254, one below the 0xFF mark.
                bytes[i] = values[i] == NoPosition ? 0xFF : static_cast<std::uint8_t>(values[i]);
            }
        } else {
            bytes.resize(values.size() * 2);
            std::memcpy(bytes.data(), values.data(), bytes.size());
        }
        hash = fnv(hash, bytes.data(), bytes.size());
    }
    header.checksum = hash;
    const std::string head = headerBytes(header);
    bool written = std::fwrite(head.data(), 1, head.size(), file) == head.size();
    for (const auto& bytes : encoded) {
        written = written && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    // fclose stands on the left so that it runs even after a failed write. Its own result counts
    // as well, since buffered bytes may fail to reach the disk only then.
    written = std::fclose(file) == 0 && written;
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// The view's pointers lead into this mapping, so a copy of the view must not be used after the
// TableFile is gone.
TableFile::~TableFile() {
    if (mapped_ != nullptr) {
        munmap(mapped_, size_);
    }
}

// Checks the header and the file's size but does not read the values; verifyTable does that. When
// it fails after mapping, the mapping stays until the destructor.
bool TableFile::open(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open the table " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    // With at least HeaderBytes present, the get calls below stay inside the mapping.
    if (fstat(fd, &info) != 0 || static_cast<std::uint64_t>(info.st_size) < HeaderBytes) {
        ::close(fd);
        error = "the table " + path + " is too short to be one";
        return false;
    }
    size_ = static_cast<std::size_t>(info.st_size);
    // The mapping outlives the descriptor, which can therefore be closed at once.
    mapped_ = mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (mapped_ == MAP_FAILED) {
        // MAP_FAILED is not null, so the destructor would otherwise try to unmap it.
        mapped_ = nullptr;
        error = "cannot map the table " + path + ": " + std::strerror(errno);
        return false;
    }
    const auto* in = static_cast<const std::uint8_t*>(mapped_);
    if (std::memcmp(in, Magic, sizeof Magic) != 0) {
        error = path + " is not a table of this game";
        return false;
    }
    in += sizeof Magic;
    header_.format = static_cast<std::uint32_t>(get(in, 4));
    header_.bytesPerValue = static_cast<std::uint32_t>(get(in, 4));
    header_.rulesHash = get(in, 8);
    header_.longestPlies = static_cast<std::uint32_t>(get(in, 4));
    const std::uint64_t classes = get(in, 4);
    // The class count must match before the loop below reads that many entries, and the width must
    // be 1 or 2 because TableView::at takes anything but 1 as two bytes.
    if (header_.format != TableFormat || classes != ClassCount ||
        (header_.bytesPerValue != 1 && header_.bytesPerValue != 2)) {
        error = path + " is a table of another format (" + std::to_string(header_.format) +
                ", this program reads " + std::to_string(TableFormat) + ")";
        return false;
    }
    if (header_.rulesHash != rulesHash()) {
        error = path + " was made for another board or other rules";
        return false;
    }
    std::uint64_t expected = HeaderBytes;
    const PositionIndex& x = positionIndex();
    for (int c = 0; c < ClassCount; ++c) {
        const std::uint64_t m = get(in, 4);
        const std::uint64_t o = get(in, 4);
        ClassCounts& n = header_.counts[c];
        n.slots = get(in, 8);
        n.wins = get(in, 8);
        n.losses = get(in, 8);
        n.draws = get(in, 8);
        n.noPositions = get(in, 8);
        // Once the slots are known to equal the index's own size, the sum below no longer depends
        // on a number taken from the file.
        if (m != static_cast<std::uint64_t>(moverStonesOf(c)) ||
            o != static_cast<std::uint64_t>(otherStonesOf(c)) || n.slots != x.classSize[c]) {
            error = path + " has classes other than this program's index";
            return false;
        }
        expected += n.slots * header_.bytesPerValue;
    }
    header_.checksum = get(in, 8);
    // An exact match refuses both a cut-off file and one with extra bytes, and keeps each class's
    // slots inside the mapping.
    if (expected != size_) {
        error = path + " is " + std::to_string(size_) + " bytes, its header says " + std::to_string(expected);
        return false;
    }
    dataOffset_ = HeaderBytes;
    view_.bytesPerValue = static_cast<int>(header_.bytesPerValue);
    const auto* data = static_cast<const std::uint8_t*>(mapped_) + dataOffset_;
    // Classes lie back to back in class order, as writeTable wrote them: with two bytes a value,
    // class 1 starts 2 * counts[0].slots bytes after class 0.
    for (int c = 0; c < ClassCount; ++c) {
        view_.classData[c] = data;
        data += header_.counts[c].slots * header_.bytesPerValue;
    }
    return true;
}

// Covers the values but not the header, and reads the whole file. It needs a table that open has
// accepted.
std::uint64_t TableFile::dataChecksum() const {
    const auto* data = static_cast<const std::uint8_t*>(mapped_) + dataOffset_;
    return fnv(FnvStart, data, size_ - dataOffset_);
}

// Each stored value is compared with what its moves give, looking up the children in the same
// view, so the view must also hold the classes those moves lead to, not just the listed ones. One
// ply is enough: a win or loss rests on a child one ply shorter, and so on down to the end of the
// game.
bool verifyValues(const TableView& view, const std::vector<int>& classes, int threads,
                  ClassCounts counts[ClassCount], std::string& error) {
    const PointSetTables& t = pointSetTables();
    const PositionIndex& x = positionIndex();
    std::mutex mutex;
    std::atomic<bool> failed{false};
    auto contradiction = [&](int c, std::size_t slot, PointSet mover, PointSet other, PositionValue v,
                             const std::string& why) {
        std::lock_guard<std::mutex> lock(mutex);
        // exchange returns the old flag, so the first thread to get here writes the message and
        // later ones leave it alone. With several threads, which slot is named can vary from run
        // to run.
        if (!failed.exchange(true)) {
            error = "class " + std::to_string(moverStonesOf(c)) + "-" + std::to_string(otherStonesOf(c)) +
                    " slot " + std::to_string(slot) + ", " + positionText(mover, other, White) +
                    " w: stored " + describeValue(v) + ", but " + why;
        }
    };
    for (int c : classes) {
        counts[c] = {x.classSize[c], 0, 0, 0, 0};
        // Wins, losses, draws and empty slots, in that order, as in `here`.
        std::atomic<std::uint64_t> tally[4] = {0, 0, 0, 0};
        parallelRanges(threads, x.classSize[c], [&](std::size_t begin, std::size_t end) {
            // Counted locally and added once a piece, so the threads do not contend for the
            // tallies at each slot.
            std::uint64_t here[4] = {0, 0, 0, 0};
            for (std::size_t slot = begin; slot < end && !failed.load(std::memory_order_relaxed); ++slot) {
                PointSet mover;
                PointSet other;
                slotPosition(x, c, slot, mover, other);
                const PositionValue v = view.at(c, slot);
                // The same two conditions under which the solver's start keeps a slot: the groups
                // breathe, and the slot is the one its position is brought to by canonicalise.
                const bool position =
                    allGroupsBreathe(t, mover, other) && canonicalise(t, x, mover, other).slot == slot;
                if (v == NoPosition || !position) {
                    // Both sides agreeing that there is no position is fine; a contradiction is
                    // when just one of them says so.
                    if (v != NoPosition || position) {
                        contradiction(c, slot, mover, other, v,
                                      position ? "it is a position"
                                               : "it is no position (a twin, or the mover has a group "
                                                 "without an Empty neighbour)");
                    }
                    ++here[3];
                    continue;
                }
                int moves = 0;
                int quickestLoss = NoPlies;
                int slowestWin = NoPlies;
                bool draw = false;
                bool broken = false;
                forEachMove(t, mover, other, [&](int, int, const SetSlide& s) {
                    ++moves;
                    const ChildValue child = childValue(view, s);
                    // Must come before the other tests: NoPosition is neither a win nor a loss and
                    // would pass for a draw.
                    if (child.value == NoPosition) {
                        broken = true;
                    } else if (isLoss(child.value)) {
                        // NoPlies is -1, below any distance, so a plain min would keep it for
                        // good; the max for slowestWin needs no such care.
                        quickestLoss = quickestLoss == NoPlies ? pliesOf(child.value)
                                                               : std::min(quickestLoss, pliesOf(child.value));
                    } else if (isWin(child.value)) {
                        slowestWin = std::max(slowestWin, pliesOf(child.value));
                    } else {
                        draw = true;
                    }
                });
                const int plies = pliesOf(v);
                if (broken) {
                    contradiction(c, slot, mover, other, v, "a move leads to a slot that holds no position");
                } else if (isWin(v)) {
                    // The winner takes the quickest way: a win in 5 needs a quickest loss of 4
                    // among the children. Without a losing child the -1 cannot match, as a win
                    // takes at least 1 ply.
                    if (quickestLoss != plies - 1) {
                        contradiction(c, slot, mover, other, v,
                                      quickestLoss == NoPlies
                                          ? "no move leads to a loss"
                                          : "its quickest move to a loss takes " +
                                                std::to_string(quickestLoss + 1) + " plies");
                    }
                    ++here[0];
                } else if (isLoss(v)) {
                    if (quickestLoss != NoPlies || draw) {
                        contradiction(c, slot, mover, other, v,
                                      "a move leads to a loss or a draw for the other side");
                    } else if (slowestWin != plies - 1) {
                        // The loser holds out longest: a loss in 4 needs a slowest win of 3. A
                        // loss in 0 fits a side without moves, since slowestWin is then still -1,
                        // equal to 0 - 1.
                        contradiction(c, slot, mover, other, v,
                                      moves == 0 ? "it has no move"
                                                 : "its slowest move to a win takes " +
                                                       std::to_string(slowestWin + 1) + " plies");
                    }
                    ++here[1];
                } else {
                    // A draw needs a drawing move and no winning one; moves that hand the other
                    // side a win do not matter.
                    if (quickestLoss != NoPlies || !draw) {
                        contradiction(c, slot, mover, other, v,
                                      quickestLoss != NoPlies ? "a move leads to a loss for the other side"
                                                              : "no move leads to a draw");
                    }
                    ++here[2];
                }
            }
            for (int k = 0; k < 4; ++k) {
                tally[k].fetch_add(here[k]);
            }
        });
        // Looked at after the threads have joined, so `error` is complete. The tallies of a
        // stopped class are partial and are not copied out.
        if (failed.load()) {
            return false;
        }
        counts[c].wins = tally[0].load();
        counts[c].losses = tally[1].load();
        counts[c].draws = tally[2].load();
        counts[c].noPositions = tally[3].load();
    }
    return true;
}

// The values come first, so that a wrong one is reported with its slot and position; the counts
// and the checksum could tell only that something differs.
bool verifyTable(const TableFile& table, int threads, ClassCounts counts[ClassCount], std::string& error) {
    std::vector<int> classes;
    for (int c = 0; c < ClassCount; ++c) {
        classes.push_back(c);
    }
    if (!verifyValues(table.view(), classes, threads, counts, error)) {
        return false;
    }
    for (int c = 0; c < ClassCount; ++c) {
        const ClassCounts& h = table.header().counts[c];
        if (h.wins != counts[c].wins || h.losses != counts[c].losses || h.draws != counts[c].draws ||
            h.noPositions != counts[c].noPositions) {
            error = "class " + std::to_string(moverStonesOf(c)) + "-" + std::to_string(otherStonesOf(c)) +
                    ": the header's counts differ from the values";
            return false;
        }
    }
    if (table.dataChecksum() != table.header().checksum) {
        error = "the data's checksum differs from the header's";
        return false;
    }
    return true;
}
