/*
 * Packs solved position values into one compressed table file and reads them back, one position at
 * a time or all at once. writeTable turns each class into blocks of one byte a slot and puts a
 * header and a block index before them; open checks those two and works out where each block
 * starts. A lookup then goes from value through stored and its block cache to readBlock, while
 * expand calls readBlock for the whole file on several threads. Losses and draws are stored as
 * they are, but a win is only marked, and both readers get its distance from the positions its
 * moves lead to. verifyTable expands a table and tests it move by move.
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
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zstd.h>

// value and expand take a capture that leaves fewer than FewestSolved stones as the end of the
// game, so the smallest class stored must also be the smallest in which play goes on.
static_assert(FewestSolved == FewestStones);

namespace {

constexpr char Magic[8] = {'Q', 'T', 'R', 'L', 'T', 'B', 'L', 'Z'};
constexpr std::size_t ClassBytes = 4 + 4 + 6 * 8;
// The terms follow the order in which headerBytes writes the fields and come to 60 bytes plus 56
// for each class. A field added to the header has to be added here, in headerBytes and in open
// alike, since open takes the last 8 of these bytes as the checksum.
constexpr std::size_t HeaderBytes = 8 + 4 + 8 + 4 + 4 + 4 + 4 + ClassCount * ClassBytes + 4 + 4 + 8 + 8;
constexpr std::size_t ChecksumBytes = 4;
constexpr int CompressionLevel = 19;
constexpr std::size_t CachedBlocks = 1024;
// A byte from a block is at most 255, so this mark cannot be mistaken for a value copied from the
// file.
constexpr PositionValue WinToWorkOut = 0xFFFE; // while a table is expanded

// Takes the running hash as an argument, so that several pieces can be chained: the result of one
// call is the start of the next, and the order of the pieces matters.
std::uint64_t fnv(std::uint64_t hash, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        hash = (hash ^ bytes[i]) * 0x100000001b3u;
    }
    return hash;
}
constexpr std::uint64_t FnvStart = 0xcbf29ce484222325u;

// A block's checksum covers its number too, so that a block read from the wrong place fails it.
std::uint32_t blockChecksum(std::size_t block, const std::uint8_t* data, std::size_t size) {
    // Widened to 64 bits so that the same 8 bytes are hashed whatever the width of size_t. The sum
    // is then cut to its low 32 bits, which fill the ChecksumBytes after each block.
    const std::uint64_t number = block;
    return static_cast<std::uint32_t>(fnv(fnv(FnvStart, &number, sizeof number), data, size));
}

// Appends the lowest byte first, whatever the machine's own byte order: 300 in 4 bytes becomes 44,
// 1, 0, 0. Bits above the width asked for are dropped.
void put(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
    }
}

// The reverse of put. It moves the caller's pointer past the bytes read, so successive calls walk
// through the fields in order; the caller makes sure that enough bytes are left.
std::uint64_t get(const std::uint8_t*& in, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value |= std::uint64_t{in[i]} << (8 * i);
    }
    in += bytes;
    return value;
}

// A table for mostStones covers a class only when both sides are within the limit. Writing,
// opening and the size estimate all use this one test, so they agree on which classes have blocks.
bool held(int mostStones, int materialClass) {
    return moverStonesOf(materialClass) <= mostStones && otherStonesOf(materialClass) <= mostStones;
}

std::string className(int c) {
    return std::to_string(moverStonesOf(c)) + "-" + std::to_string(otherStonesOf(c));
}

// The order and widths here are what open reads back. The index must already be compressed,
// because its stored length and checksum are part of the header.
std::string headerBytes(const TableHeader& h, std::uint32_t indexBytes, std::uint64_t indexChecksum) {
    std::string out(Magic, sizeof Magic);
    put(out, h.format, 4);
    put(out, h.rulesHash, 8);
    put(out, h.mostStones, 4);
    put(out, h.longestPlies, 4);
    put(out, BlockSlots, 4);
    put(out, ClassCount, 4);
    for (int c = 0; c < ClassCount; ++c) {
        put(out, static_cast<std::uint64_t>(moverStonesOf(c)), 4);
        put(out, static_cast<std::uint64_t>(otherStonesOf(c)), 4);
        const ClassCounts& n = h.counts[c];
        for (std::uint64_t v : {n.slots, n.wins, n.losses, n.draws, n.noPositions, n.cannotArise}) {
            put(out, v, 8);
        }
    }
    put(out, h.blockCount, 4);
    put(out, indexBytes, 4);
    put(out, indexChecksum, 8);
    // The hash is worked out before put appends anything, so it covers all the bytes before it and
    // not itself.
    put(out, fnv(FnvStart, out.data(), out.size()), 8);
    return out;
}

std::string describeValue(PositionValue v) {
    return v == NoPosition ? "no position" : valueText(v);
}

// The kind of slot is decided before the value is looked at, so whatever value lies in a slot
// without a reachable position does not reach the three results. Anything not decided counts as a
// draw.
void tallyValue(ClassCounts& n, SlotKind kind, PositionValue v) {
    if (kind == SlotKind::None) {
        ++n.noPositions;
    } else if (kind == SlotKind::CannotArise) {
        ++n.cannotArise;
    } else {
        n.wins += isWin(v);
        n.losses += isLoss(v);
        n.draws += !isDecided(v);
    }
}

// The slot total is left out: writeTable sets it once for the class, from the index.
void addCounts(ClassCounts& into, const ClassCounts& n) {
    into.wins += n.wins;
    into.losses += n.losses;
    into.draws += n.draws;
    into.noPositions += n.noPositions;
    into.cannotArise += n.cannotArise;
}

} // namespace

// Covers the board's links in the order they are stored as well as the constants, so a mere
// renumbering of points changes the hash too, as it would change which position a slot means. open
// refuses a table whose hash differs.
std::uint64_t rulesHash() {
    std::uint64_t hash = FnvStart;
    for (const BoardPoint& point : board) {
        hash = fnv(hash, point.links, sizeof point.links);
    }
    const std::int32_t constants[] = {PointCount, LinkSlots, FewestStones, MaxStones, Black, White, Empty};
    return fnv(hash, constants, sizeof constants);
}

// A slot is turned into its two sets and back again: if the way back ends at another slot, this
// one is a twin and that other slot speaks for the position. What is left is split by whether the
// side that has just moved has a group without an Empty neighbour, which no move leaves behind.
// The sets are filled in for the caller whatever the answer.
SlotKind slotKind(int materialClass, std::size_t slot, PointSet& mover, PointSet& other) {
    const PointSetTables& t = pointSetTables();
    const PositionIndex& x = positionIndex();
    slotPosition(x, materialClass, slot, mover, other);
    if (!allGroupsBreathe(t, mover, other) || canonicalise(t, x, mover, other).slot != slot) {
        return SlotKind::None;
    }
    return allGroupsBreathe(t, other, mover) ? SlotKind::Position : SlotKind::CannotArise;
}

// Walks the whole class on the calling thread, working out each slot's kind afresh from the index.
ClassCounts countValues(const TableView& table, int materialClass) {
    ClassCounts n{positionIndex().classSize[materialClass], 0, 0, 0, 0, 0};
    for (std::size_t slot = 0; slot < n.slots; ++slot) {
        PointSet mover;
        PointSet other;
        tallyValue(n, slotKind(materialClass, slot, mover, other), table.at(materialClass, slot));
    }
    return n;
}

std::string positionText(PointSet mover, PointSet other, std::int32_t moverSide) {
    return boardToText(positionFromSets(mover, other, moverSide).states);
}

// An estimate, not a bound: a third of a byte for each slot held, plus 4 MB. With 30,000,000 slots
// that is 10,000,000 + 4,194,304 bytes.
std::uint64_t tableBytesNeeded(int mostStones) {
    std::uint64_t slots = 0;
    for (int c = 0; c < ClassCount; ++c) {
        slots += held(mostStones, c) ? positionIndex().classSize[c] : 0;
    }
    return slots / 3 + (4u << 20);
}

bool checkTarget(const std::string& path, std::uint64_t bytesNeeded, std::string& error) {
    struct stat info {};
    if (path.empty() || path.back() == '/' || (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))) {
        error = path + " is a folder: give the table's file name (say " +
                (path.empty() || path.back() == '/' ? path : path + "/") + "quintarole.table)";
        return false;
    }
    const std::size_t slash = path.rfind('/');
    // The name alone gives ".", "/name" gives "/", and "a/b/name" gives "a/b".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        error = "cannot write " + path + ": the folder " + folder + " does not exist";
        return false;
    }
    const std::string temporary = path + ".part";
    // Finds out whether the folder can be written to by creating the very file that writeTable
    // will write first, then deletes it again. A file already there under the .part name is lost.
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot write " + temporary + ": " + std::strerror(errno);
        return false;
    }
    std::fclose(file);
    std::remove(temporary.c_str());
    struct statvfs room {};
    // A file system that cannot tell its free space is not held against the path; the check is
    // then skipped.
    if (statvfs(folder.c_str(), &room) == 0) {
        // f_bavail counts blocks of f_frsize bytes that an ordinary user may still take. The first
        // operand is widened so that the product is worked out in 64 bits.
        const std::uint64_t free = std::uint64_t{room.f_bavail} * room.f_frsize;
        if (free < bytesNeeded) {
            // Megabytes free are rounded down and megabytes needed are rounded up: 14,194,304
            // bytes shift down to 13 and are shown as 14.
            error = "cannot write " + path + ": " + folder + " has " + std::to_string(free >> 20) +
                    " MB free, the table needs about " + std::to_string((bytesNeeded >> 20) + 1) + " MB";
            return false;
        }
    }
    return true;
}

bool writeTable(const SolvedValues& solved, int mostStones, const std::string& path, int threads,
                TableHeader& header, std::string& error,
                const std::function<void(std::size_t, std::size_t)>& progress) {
    const PositionIndex& x = positionIndex();
    header = {};
    header.format = TableFormat;
    header.rulesHash = rulesHash();
    header.mostStones = static_cast<std::uint32_t>(mostStones);
    struct Block {
        int materialClass;
        std::size_t first;
        std::size_t slots;
        std::string stored;
        ClassCounts counts;
        int longest;
    };
    // A block's place in this list is its number in the file, in its checksum and in the index.
    // open counts blocks the same way, class by class in ascending order, so the order of this
    // loop is part of the format.
    std::vector<Block> blocks;
    for (int c = 0; c < ClassCount; ++c) {
        if (!held(mostStones, c)) {
            continue;
        }
        // Catches both a class left empty by a shorter solve and one of the wrong size, before any
        // slot is read.
        if (solved.values[c].size() != x.classSize[c]) {
            error = "class " + className(c) + " is not solved";
            return false;
        }
        header.counts[c].slots = x.classSize[c];
        for (std::size_t first = 0; first < x.classSize[c]; first += BlockSlots) {
            // Each class starts a new block and its last one may be short: a class of two and a
            // half times BlockSlots gets three blocks, the third half full. That is what lets a
            // reader find a slot by plain division.
            blocks.push_back({c, first, std::min(BlockSlots, x.classSize[c] - first), {}, {}, 0});
        }
    }
    std::atomic<std::size_t> done{0};
    std::atomic<bool> tooLong{false};
    std::mutex told;
    parallelRanges(
        threads, blocks.size(),
        [&](std::size_t begin, std::size_t end) {
            // A compression context serves one thread at a time, so each piece of up to 16 blocks
            // makes its own and reuses it from block to block.
            ZSTD_CCtx* context = ZSTD_createCCtx();
            std::vector<std::uint8_t> bytes(BlockSlots);
            for (std::size_t k = begin; k < end; ++k) {
                Block& b = blocks[k];
                const std::vector<PositionValue>& values = solved.values[b.materialClass];
                // A slot nothing reads repeats the one before it: runs compress best.
                std::uint8_t previous = 0;
                for (std::size_t i = 0; i < b.slots; ++i) {
                    PointSet mover;
                    PointSet other;
                    const SlotKind kind = slotKind(b.materialClass, b.first + i, mover, other);
                    const PositionValue v = values[b.first + i];
                    tallyValue(b.counts, kind, v);
                    if (kind == SlotKind::Position) {
                        // Wins count towards the longest distance as well, although their distance
                        // is not stored, so the header's figure covers both results and the limit
                        // below is tested against both.
                        if (isDecided(v)) {
                            b.longest = std::max(b.longest, pliesOf(v));
                        }
                        // A win's distance follows from its moves, so one mark serves for all
                        // wins. Slots of the other kinds leave previous as it was: loss, none,
                        // none, draw is stored as loss, loss, loss, draw. The repeated bytes carry
                        // no meaning, so a reader of raw slots has to ask slotKind first.
                        previous = isWin(v) ? WinByMoves : static_cast<std::uint8_t>(v);
                    }
                    bytes[i] = previous;
                }
                if (b.longest > LongestStoredPlies) {
                    tooLong = true;
                }
                b.stored.resize(ZSTD_compressBound(b.slots) + ChecksumBytes);
                const std::size_t size = ZSTD_compressCCtx(context, b.stored.data(), b.stored.size(),
                                                           bytes.data(), b.slots, CompressionLevel);
                b.stored.resize(size);
                // The checksum covers the compressed bytes and goes after them, so a reader can
                // test a block before unpacking it. The block's length in the index includes these
                // 4 bytes.
                put(b.stored, blockChecksum(k, reinterpret_cast<const std::uint8_t*>(b.stored.data()), size),
                    ChecksumBytes);
                // fetch_add gives each finished block its own number, so exactly one thread sees
                // each multiple of 256. With 1000 blocks, progress hears of 256, 512 and 768, and
                // the lock keeps its calls from overlapping.
                const std::size_t now = done.fetch_add(1) + 1;
                if (progress && now % 256 == 0) {
                    std::lock_guard<std::mutex> lock(told);
                    progress(now, blocks.size());
                }
            }
            ZSTD_freeCCtx(context);
        },
        16);
    if (tooLong) {
        error = "a distance is longer than the " + std::to_string(LongestStoredPlies) + " plies a slot holds";
        return false;
    }
    std::string index;
    // Gathered on one thread after the workers are done, in block order: entry k of the index is
    // the stored length of block k.
    for (const Block& b : blocks) {
        addCounts(header.counts[b.materialClass], b.counts);
        header.longestPlies = std::max(header.longestPlies, static_cast<std::uint32_t>(b.longest));
        put(index, b.stored.size(), 4);
    }
    header.blockCount = static_cast<std::uint32_t>(blocks.size());
    std::string storedIndex(ZSTD_compressBound(index.size()), '\0');
    storedIndex.resize(ZSTD_compress(storedIndex.data(), storedIndex.size(), index.data(), index.size(),
                                     CompressionLevel));
    const std::string head = headerBytes(header, static_cast<std::uint32_t>(storedIndex.size()),
                                         fnv(FnvStart, storedIndex.data(), storedIndex.size()));

    // The table grows under another name and takes its own only when complete, so an older table
    // at path stays as it was if the writing fails.
    const std::string temporary = path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot write " + temporary + ": " + std::strerror(errno);
        return false;
    }
    bool written = std::fwrite(head.data(), 1, head.size(), file) == head.size() &&
                   std::fwrite(storedIndex.data(), 1, storedIndex.size(), file) == storedIndex.size();
    for (const Block& b : blocks) {
        written = written && std::fwrite(b.stored.data(), 1, b.stored.size(), file) == b.stored.size();
    }
    // fflush hands the buffered bytes to the system and fsync has them put on the disk; both come
    // before the rename, so that the final name does not point at data still on its way.
    written = std::fflush(file) == 0 && written && fsync(fileno(file)) == 0;
    // Taken before fclose, which may set errno itself.
    const int writeError = errno;
    written = std::fclose(file) == 0 && written;
    // A failed write stops at the first test, so the rename is tried only for a complete file.
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(written ? errno : writeError);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// One place in the block cache. SIZE_MAX is no block's number, so it marks a place that holds
// nothing usable.
struct TableFile::Cached {
    std::size_t block = SIZE_MAX;
    std::uint8_t bytes[BlockSlots];
};

TableFile::TableFile() = default;

// A table that was never opened has no descriptor to close, and ZSTD_freeDCtx accepts a null
// context.
TableFile::~TableFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    ZSTD_freeDCtx(static_cast<ZSTD_DCtx*>(context_));
}

// False for every class until a table has been opened. Both counts must lie in the range, so a
// table of at most 4 stones holds 3-4 but not 3-5.
bool TableFile::holds(int moverStones, int otherStones) const {
    return fd_ >= 0 && moverStones >= FewestSolved && otherStones >= FewestSolved &&
           moverStones <= mostStones() && otherStones <= mostStones();
}

// Checks from the outside in: size, magic, format, header checksum, rules, layout, classes, then
// the index and the file's length. Each test relies on those before it. The descriptor, header and
// block positions are set outside the mutex, so no other thread may be reading from this object
// meanwhile.
bool TableFile::open(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open the table " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    std::string head(HeaderBytes, '\0');
    const bool whole = fstat(fd, &info) == 0 && static_cast<std::uint64_t>(info.st_size) >= HeaderBytes &&
                       pread(fd, head.data(), HeaderBytes, 0) == static_cast<ssize_t>(HeaderBytes);
    // Closes the new descriptor and returns false, so that each failed check can leave in one
    // statement.
    auto refuse = [&](const std::string& why) {
        ::close(fd);
        error = why;
        return false;
    };
    if (!whole) {
        return refuse("the table " + path + " is too short to be one");
    }
    const auto* in = reinterpret_cast<const std::uint8_t*>(head.data());
    if (std::memcmp(in, Magic, sizeof Magic) != 0) {
        return refuse(path + " is not a table of this game");
    }
    const std::string damaged = std::string(TableDamaged) + ": " + path + ": ";
    // Taken over the header without its last 8 bytes, where the sum itself is stored.
    const std::uint64_t headerChecksum = fnv(FnvStart, in, HeaderBytes - 8);
    in += sizeof Magic;
    TableHeader h{};
    h.format = static_cast<std::uint32_t>(get(in, 4));
    // Tested before the checksum, because a table of another format may have a header of another
    // length; it should be named as such and not as damaged.
    if (h.format != TableFormat) {
        return refuse(path + " is a table of another format (" + std::to_string(h.format) +
                      ", this program reads " + std::to_string(TableFormat) + ")");
    }
    const auto* end = reinterpret_cast<const std::uint8_t*>(head.data()) + HeaderBytes - 8;
    // get moves the pointer it is given, so it works on a copy.
    const auto* checksumAt = end;
    if (get(checksumAt, 8) != headerChecksum) {
        return refuse(damaged + "its header fails its checksum");
    }
    h.rulesHash = get(in, 8);
    h.mostStones = static_cast<std::uint32_t>(get(in, 4));
    h.longestPlies = static_cast<std::uint32_t>(get(in, 4));
    const std::uint64_t blockSlots = get(in, 4);
    const std::uint64_t classes = get(in, 4);
    // Comes after the checksum, so a difference here means other rules and not a spoiled header.
    if (h.rulesHash != rulesHash()) {
        return refuse(path + " was made for another board or other rules");
    }
    // The class loop below uses mostStones to decide which classes to expect, so its range is
    // settled first.
    if (blockSlots != BlockSlots || classes != ClassCount || h.mostStones < FewestSolved ||
        h.mostStones > MaxStones) {
        return refuse(path + " is a table of another layout");
    }
    const PositionIndex& x = positionIndex();
    std::size_t blocks = 0;
    for (int c = 0; c < ClassCount; ++c) {
        const std::uint64_t m = get(in, 4);
        const std::uint64_t o = get(in, 4);
        ClassCounts& n = h.counts[c];
        for (std::uint64_t* field : {&n.slots, &n.wins, &n.losses, &n.draws, &n.noPositions, &n.cannotArise}) {
            *field = get(in, 8);
        }
        const bool inTable = held(static_cast<int>(h.mostStones), c);
        // A class beyond the table's limit is still listed, but with no slots.
        if (m != static_cast<std::uint64_t>(moverStonesOf(c)) ||
            o != static_cast<std::uint64_t>(otherStonesOf(c)) || n.slots != (inTable ? x.classSize[c] : 0)) {
            return refuse(path + " has classes other than this program's index");
        }
        firstBlock_[c] = blocks;
        // Rounds up, so a short last block counts and a class without slots adds none. firstBlock_
        // is thus the number of blocks in all the classes before this one.
        blocks += (n.slots + BlockSlots - 1) / BlockSlots;
    }
    h.blockCount = static_cast<std::uint32_t>(get(in, 4));
    const auto indexBytes = static_cast<std::size_t>(get(in, 4));
    const std::uint64_t indexChecksum = get(in, 8);
    if (h.blockCount != blocks) {
        return refuse(path + " has classes other than this program's index");
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    std::string storedIndex(indexBytes, '\0');
    if (HeaderBytes + indexBytes > size ||
        pread(fd, storedIndex.data(), indexBytes, HeaderBytes) != static_cast<ssize_t>(indexBytes)) {
        return refuse(damaged + "it is cut short, before the end of its block index");
    }
    if (fnv(FnvStart, storedIndex.data(), storedIndex.size()) != indexChecksum) {
        return refuse(damaged + "its block index fails its checksum");
    }
    std::string index(std::size_t{h.blockCount} * 4, '\0');
    // On failure ZSTD_decompress returns an error code far larger than any real size, so one
    // comparison catches both an error and an index of the wrong length.
    if (ZSTD_decompress(index.data(), index.size(), storedIndex.data(), storedIndex.size()) != index.size()) {
        return refuse(damaged + "its block index does not unpack");
    }
    // Running sums with one entry more than there are blocks: block k lies from entry k up to
    // entry k + 1. If the first block starts at 1000 and the lengths are 50 and 70, the entries
    // are 1000, 1050 and 1120.
    blockStart_.assign(1, HeaderBytes + indexBytes);
    in = reinterpret_cast<const std::uint8_t*>(index.data());
    for (std::size_t k = 0; k < h.blockCount; ++k) {
        blockStart_.push_back(blockStart_.back() + get(in, 4));
    }
    // The last sum is where the file must end, so this finds a file cut short as well as one with
    // bytes added.
    if (blockStart_.back() != size) {
        return refuse(damaged + "it is " + std::to_string(size) + " bytes, its index says " +
                      std::to_string(blockStart_.back()) + (size < blockStart_.back() ? " (cut short)" : ""));
    }
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = fd;
    header_ = h;
    path_ = path;
    fileBytes_ = size;
    std::lock_guard<std::mutex> lock(mutex_);
    // Entries are known by block number alone, so one left from an earlier table would pass for
    // the same block of this one.
    cache_.assign(CachedBlocks, Cached{});
    if (context_ == nullptr) {
        context_ = ZSTD_createDCtx();
    }
    return true;
}

// Room for BlockSlots bytes at out is enough for any block. The context must not be in use by
// another thread: stored passes the shared one under the mutex, expand one of its own for each
// piece.
bool TableFile::readBlock(std::size_t block, std::uint8_t* out, void* context, std::string& error) const {
    int c = ClassCount - 1;
    // Goes down from the last class to the one whose blocks include this one. With first blocks 0,
    // 3, 3 and 5, where the second class is empty, block 4 passes the fourth class and stops at
    // the third.
    while (c > 0 && (header_.counts[c].slots == 0 || firstBlock_[c] > block)) {
        --c;
    }
    // Full for all but the last block of a class, which holds the rest. The unpacked length must
    // match this exactly.
    const std::size_t slots =
        std::min(BlockSlots, static_cast<std::size_t>(header_.counts[c].slots) - (block - firstBlock_[c]) * BlockSlots);
    const auto size = static_cast<std::size_t>(blockStart_[block + 1] - blockStart_[block]);
    std::vector<std::uint8_t> stored(size);
    const std::string where = std::string(TableDamaged) + ": " + path_ + ": block " + std::to_string(block) +
                              " (class " + className(c) + ") ";
    // A length of 4 or less would leave no data before the checksum, and the subtraction below
    // relies on there being some.
    if (size <= ChecksumBytes ||
        pread(fd_, stored.data(), size, static_cast<off_t>(blockStart_[block])) != static_cast<ssize_t>(size)) {
        error = where + "cannot be read";
        return false;
    }
    const std::uint8_t* trailer = stored.data() + size - ChecksumBytes;
    // The sum is tested before unpacking, so the decompressor gets only bytes that match what was
    // written for this block number.
    if (get(trailer, ChecksumBytes) != blockChecksum(block, stored.data(), size - ChecksumBytes)) {
        error = where + "fails its checksum";
        return false;
    }
    if (ZSTD_decompressDCtx(static_cast<ZSTD_DCtx*>(context), out, slots, stored.data(), size - ChecksumBytes) !=
        slots) {
        error = where + "does not unpack";
        return false;
    }
    return true;
}

bool TableFile::stored(int materialClass, std::size_t slot, std::uint8_t& byte, std::string& error) const {
    if (!holds(moverStonesOf(materialClass), otherStonesOf(materialClass))) {
        error = "the table holds positions with 3 to " + std::to_string(mostStones()) + " stones a side";
        return false;
    }
    const std::size_t block = firstBlock_[materialClass] + slot / BlockSlots;
    // Guards the cache and the shared context_, and is held through the disk read, so lookups from
    // several threads take turns.
    std::lock_guard<std::mutex> lock(mutex_);
    // Each block has just one place it can be in: blocks 5 and 1029 share entry 5 and push each
    // other out.
    Cached& entry = cache_[block % CachedBlocks];
    if (entry.block != block) {
        // A failed read may leave the bytes half overwritten, so the entry is marked empty first
        // and gets its number only after success.
        entry.block = SIZE_MAX;
        if (!readBlock(block, entry.bytes, context_, error)) {
            return false;
        }
        entry.block = block;
    }
    byte = entry.bytes[slot % BlockSlots];
    return true;
}

// Needs a position that play can reach, since other slots hold filler bytes. A loss or draw costs
// one lookup; a win costs one more for each move tried, because its distance is one ply more than
// the quickest loss it can force.
bool TableFile::value(PointSet mover, PointSet other, PositionValue& v, std::string& error) const {
    const PointSetTables& t = pointSetTables();
    const PositionIndex& x = positionIndex();
    const Canonical self = canonicalise(t, x, mover, other);
    std::uint8_t byte = 0;
    if (!stored(self.materialClass, self.slot, byte, error)) {
        return false;
    }
    if (byte != WinByMoves) {
        v = byte;
        return true;
    }
    int quickestLoss = NoPlies;
    bool read = true;
    forEachMove(t, mover, other, [&](int, int, const SetSlide& s) {
        // forEachMove runs through all the moves, so the rest are skipped here once a read has
        // failed or no quicker win is possible.
        if (!read || quickestLoss == 0) {
            return;
        }
        // Such a capture ends the game at once, which makes the position a win in 1. It is tested
        // before canonicalise because no class holds so few stones.
        if (stoneCount(s.other) < FewestSolved) {
            quickestLoss = 0;
            return;
        }
        // After the move the other side is to move, so the sets change places and the child's
        // value is seen from that side: its loss is our win.
        const Canonical child = canonicalise(t, x, s.other, s.mover);
        std::uint8_t b = 0;
        read = stored(child.materialClass, child.slot, b, error);
        // WinByMoves is a mark and not a distance, so it is kept out whatever isLoss makes of that
        // byte.
        if (read && isLoss(b) && b != WinByMoves) {
            quickestLoss = quickestLoss == NoPlies ? pliesOf(b) : std::min(quickestLoss, pliesOf(b));
        }
    });
    if (!read) {
        return false;
    }
    if (quickestLoss == NoPlies) {
        error = std::string(TableDamaged) + ": " + path_ + ": a win in class " + className(self.materialClass) +
                " slot " + std::to_string(self.slot) + " has no move to a loss";
        return false;
    }
    // Moves to losses in 4 and in 2 plies make this a win in 3.
    v = valueIn(quickestLoss + 1);
    return true;
}

// Two passes: the first unpacks every block and marks the wins, the second works out their
// distances. The second needs the first complete, because a move may lead into any block and, by a
// capture, into another class.
bool TableFile::expand(SolvedValues& values, int threads, std::string& error) const {
    const PositionIndex& x = positionIndex();
    std::vector<int> classOfBlock(header_.blockCount);
    for (int c = 0; c < ClassCount; ++c) {
        values.values[c].clear();
        if (header_.counts[c].slots != 0) {
            values.values[c].resize(x.classSize[c]);
            std::fill(classOfBlock.begin() + static_cast<std::ptrdiff_t>(firstBlock_[c]),
                      classOfBlock.begin() +
                          static_cast<std::ptrdiff_t>(firstBlock_[c] + (x.classSize[c] + BlockSlots - 1) / BlockSlots),
                      c);
        }
    }
    std::mutex mutex;
    std::atomic<bool> failed{false};
    parallelRanges(
        threads, header_.blockCount,
        [&](std::size_t begin, std::size_t end) {
            ZSTD_DCtx* context = ZSTD_createDCtx();
            std::uint8_t bytes[BlockSlots];
            for (std::size_t k = begin; k < end && !failed.load(); ++k) {
                const int c = classOfBlock[k];
                const std::size_t first = (k - firstBlock_[c]) * BlockSlots;
                std::string why;
                if (!readBlock(k, bytes, context, why)) {
                    std::lock_guard<std::mutex> lock(mutex);
                    // Only the first thread to fail writes the error; the others see the flag and
                    // stop.
                    if (!failed.exchange(true)) {
                        error = why;
                    }
                    // Leaves the loop instead of returning, so that the context is still freed.
                    break;
                }
                const std::size_t slots = std::min(BlockSlots, x.classSize[c] - first);
                for (std::size_t i = 0; i < slots; ++i) {
                    // Threads fill separate ranges of slots, so no lock is needed here.
                    values.values[c][first + i] = bytes[i] == WinByMoves ? WinToWorkOut : bytes[i];
                }
            }
            ZSTD_freeDCtx(context);
        },
        16);
    if (failed) {
        return false;
    }
    // Wins' distances from their moves' losses; the threads only write slots no move leads to
    // (wins and slots without a position), read only losses, and meet at the end.
    const PointSetTables& t = pointSetTables();
    for (int c = 0; c < ClassCount; ++c) {
        if (values.values[c].empty()) {
            continue;
        }
        parallelRanges(threads, x.classSize[c], [&](std::size_t begin, std::size_t end) {
            for (std::size_t slot = begin; slot < end && !failed.load(); ++slot) {
                PointSet mover;
                PointSet other;
                PositionValue& v = values.values[c][slot];
                if (slotKind(c, slot, mover, other) != SlotKind::Position) {
                    // Replaces the filler byte that writeTable left in such a slot. The store is
                    // atomic because other threads may be reading this array.
                    __atomic_store_n(&v, NoPosition, __ATOMIC_RELAXED);
                    continue;
                }
                if (__atomic_load_n(&v, __ATOMIC_RELAXED) != WinToWorkOut) {
                    continue;
                }
                int quickestLoss = NoPlies;
                forEachMove(t, mover, other, [&](int, int, const SetSlide& s) {
                    if (stoneCount(s.other) < FewestSolved) {
                        // Later moves cannot raise this again, since the smaller of 0 and any
                        // distance is 0.
                        quickestLoss = 0;
                        return;
                    }
                    const Canonical child = canonicalise(t, x, s.other, s.mover);
                    const PositionValue w =
                        __atomic_load_n(&values.values[child.materialClass][child.slot], __ATOMIC_RELAXED);
                    // A child that is a win may be read before or after another thread has worked
                    // it out. Neither form is taken for a loss, so the result does not depend on
                    // the order of the threads.
                    if (isLoss(w) && w != WinToWorkOut && w != NoPosition) {
                        quickestLoss = quickestLoss == NoPlies ? pliesOf(w) : std::min(quickestLoss, pliesOf(w));
                    }
                });
                if (quickestLoss == NoPlies) {
                    std::lock_guard<std::mutex> lock(mutex);
                    if (!failed.exchange(true)) {
                        error = std::string(TableDamaged) + ": " + path_ + ": a win in class " + className(c) +
                                " slot " + std::to_string(slot) + " has no move to a loss";
                    }
                    return;
                }
                __atomic_store_n(&v, valueIn(quickestLoss + 1), __ATOMIC_RELAXED);
            }
        });
    }
    return !failed;
}

// Tests each value against the values one move further on, without solving anything again. Counts
// are filled in class by class, and the first class with a contradiction ends the run.
bool verifyValues(const TableView& view, const std::vector<int>& classes, int threads,
                  ClassCounts counts[ClassCount], std::string& error) {
    const PositionIndex& x = positionIndex();
    std::mutex mutex;
    std::atomic<bool> failed{false};
    auto contradiction = [&](int c, std::size_t slot, PointSet mover, PointSet other, PositionValue v,
                             const std::string& why) {
        std::lock_guard<std::mutex> lock(mutex);
        // Several threads may find contradictions at once; the first to get here is reported and
        // the rest are dropped.
        if (!failed.exchange(true)) {
            error = "class " + className(c) + " slot " + std::to_string(slot) + ", " +
                    positionText(mover, other, White) + " w: stored " + describeValue(v) + ", but " + why;
        }
    };
    const PointSetTables& t = pointSetTables();
    for (int c : classes) {
        counts[c] = {x.classSize[c], 0, 0, 0, 0, 0};
        // Wins, losses, draws, no positions and cannot arise, in the order in which the loop below
        // adds them and the end of the class reads them.
        std::atomic<std::uint64_t> tally[5] = {0, 0, 0, 0, 0};
        parallelRanges(threads, x.classSize[c], [&](std::size_t begin, std::size_t end) {
            // Counted locally and added once for each piece, so the threads do not contend for the
            // shared tallies at every slot.
            ClassCounts here{};
            for (std::size_t slot = begin; slot < end && !failed.load(std::memory_order_relaxed); ++slot) {
                PointSet mover;
                PointSet other;
                const SlotKind kind = slotKind(c, slot, mover, other);
                const PositionValue v = view.at(c, slot);
                tallyValue(here, kind, v);
                if (kind == SlotKind::CannotArise) {
                    continue; // nothing reads it: no move leads there
                }
                // The slot's kind and its value must agree that there is no position; if just one
                // of them says so, it is a contradiction.
                if (kind == SlotKind::None || v == NoPosition) {
                    if (kind != SlotKind::None || v != NoPosition) {
                        contradiction(c, slot, mover, other, v,
                                      kind == SlotKind::Position
                                          ? "it is a position"
                                          : "it is no position (a twin, or the mover has a group "
                                            "without an Empty neighbour)");
                    }
                    continue;
                }
                int moves = 0;
                int quickestLoss = NoPlies;
                int slowestWin = NoPlies;
                bool draw = false;
                bool broken = false;
                // Children are valued for the side that moves there, so a child's loss is good for
                // the mover here. The whole set is gathered first and judged afterwards.
                forEachMove(t, mover, other, [&](int, int, const SetSlide& s) {
                    ++moves;
                    const ChildValue child = childValue(view, s);
                    if (child.value == NoPosition) {
                        broken = true;
                    } else if (isLoss(child.value)) {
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
                    // A win in 5 needs a move to a loss in 4 and none to a quicker one.
                    if (quickestLoss != plies - 1) {
                        contradiction(c, slot, mover, other, v,
                                      quickestLoss == NoPlies
                                          ? "no move leads to a loss"
                                          : "its quickest move to a loss takes " +
                                                std::to_string(quickestLoss + 1) + " plies");
                    }
                } else if (isLoss(v)) {
                    // In a lost position every move must lead to a win for the other side, and the
                    // loser holds out as long as possible: children won in 3 and 5 plies make a
                    // loss in 6. Without any move slowestWin stays NoPlies, and the loss must have
                    // the matching distance.
                    if (quickestLoss != NoPlies || draw) {
                        contradiction(c, slot, mover, other, v,
                                      "a move leads to a loss or a draw for the other side");
                    } else if (slowestWin != plies - 1) {
                        contradiction(c, slot, mover, other, v,
                                      moves == 0 ? "it has no move"
                                                 : "its slowest move to a win takes " +
                                                       std::to_string(slowestWin + 1) + " plies");
                    }
                } else if (quickestLoss != NoPlies || !draw) {
                    contradiction(c, slot, mover, other, v,
                                  quickestLoss != NoPlies ? "a move leads to a loss for the other side"
                                                          : "no move leads to a draw");
                }
            }
            int k = 0;
            for (std::uint64_t n : {here.wins, here.losses, here.draws, here.noPositions, here.cannotArise}) {
                tally[k++].fetch_add(n);
            }
        });
        if (failed.load()) {
            return false;
        }
        counts[c].wins = tally[0].load();
        counts[c].losses = tally[1].load();
        counts[c].draws = tally[2].load();
        counts[c].noPositions = tally[3].load();
        counts[c].cannotArise = tally[4].load();
    }
    return true;
}

bool verifyTable(const TableFile& table, int threads, ClassCounts counts[ClassCount], std::string& error) {
    SolvedValues values;
    // expand already gives each win the distance its moves call for, so the checks that follow
    // weigh most on losses and draws, whose bytes come straight from the file.
    if (!table.expand(values, threads, error)) {
        return false;
    }
    std::vector<int> classes;
    for (int c = 0; c < ClassCount; ++c) {
        if (!values.values[c].empty()) {
            classes.push_back(c);
        }
    }
    if (!verifyValues(values.view(), classes, threads, counts, error)) {
        return false;
    }
    for (int c : classes) {
        const ClassCounts& h = table.header().counts[c];
        const ClassCounts& n = counts[c];
        // The slot counts are not compared again, as open has already held them against the index.
        if (h.wins != n.wins || h.losses != n.losses || h.draws != n.draws || h.noPositions != n.noPositions ||
            h.cannotArise != n.cannotArise) {
            error = "class " + className(c) + ": the header's counts differ from the values";
            return false;
        }
    }
    return true;
}
