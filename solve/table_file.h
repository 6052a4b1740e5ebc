// The table file: a header (format, a hash of the rules, the stones a side it covers, counts per
// class, its own checksum), a block index (each block's stored size, compressed, with a checksum),
// then every class's slots in blocks of BlockSlots, each compressed on its own and followed by its
// checksum. A slot is a byte: a draw (0), a loss in a number of plies (plies + 1), or a win
// (WinByMoves), whose distance is worked out from its moves: one more than the quickest loss they
// leave, and losses are stored. Slots that hold no position, and positions that cannot arise (the
// side that moved last has a group without an Empty neighbour, which no move leaves), hold
// whatever compresses best: nothing reads them. Damage is found when a part is read, never
// answered as a value.
#pragma once

#include "solve/retrograde.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

constexpr std::uint32_t TableFormat = 2;
constexpr std::size_t BlockSlots = 4096;
constexpr std::uint8_t WinByMoves = 255;
constexpr int LongestStoredPlies = 253;

// Every damage found says this first; the rest says where.
constexpr const char* TableDamaged = "the table is damaged";

struct ClassCounts {
    std::uint64_t slots;
    std::uint64_t wins;
    std::uint64_t losses;
    std::uint64_t draws;
    std::uint64_t noPositions; // twins, and positions whose side to move has a group without an Empty neighbour
    std::uint64_t cannotArise; // the side that moved last has a group without an Empty neighbour
};

struct TableHeader {
    std::uint32_t format;
    std::uint64_t rulesHash;
    std::uint32_t mostStones; // the table holds the classes of 3 to mostStones stones a side
    std::uint32_t longestPlies;
    std::uint32_t blockCount;
    ClassCounts counts[ClassCount]; // all zero for a class the table does not hold
};

// The hash of the board's links, its point count and the stone counts the table covers.
std::uint64_t rulesHash();

enum class SlotKind { None, CannotArise, Position };
SlotKind slotKind(int materialClass, std::size_t slot, PointSet& mover, PointSet& other);

// The counts of a class's values, positions that cannot arise counted apart.
ClassCounts countValues(const TableView& table, int materialClass);

// Whether `path` can take a table of about `bytesNeeded` bytes: not a folder, in a folder that
// exists and can be written, with the room. False with the reason in `error`.
bool checkTarget(const std::string& path, std::uint64_t bytesNeeded, std::string& error);

// The room a table of 3 to `mostStones` stones a side takes, with a margin.
std::uint64_t tableBytesNeeded(int mostStones);

// Writes the solved values of the classes up to `mostStones` stones a side to `path` (through a
// temporary file beside it, renamed when complete). `progress` hears of blocks compressed.
bool writeTable(const SolvedValues& solved, int mostStones, const std::string& path, int threads,
                TableHeader& header, std::string& error,
                const std::function<void(std::size_t done, std::size_t total)>& progress = {});

// A table file, read block by block as probes need them; the blocks read last are kept. Safe to
// use from several threads.
class TableFile {
  public:
    TableFile();
    TableFile(const TableFile&) = delete;
    TableFile& operator=(const TableFile&) = delete;
    ~TableFile();

    // Checks the header, the index and the file's size against each other and this program's
    // board and rules.
    bool open(const std::string& path, std::string& error);
    const TableHeader& header() const { return header_; }
    std::uint64_t fileBytes() const { return fileBytes_; }
    int mostStones() const { return static_cast<int>(header_.mostStones); }
    bool holds(int moverStones, int otherStones) const;

    // A slot's stored byte; false with TableDamaged and where in `error` when its block is.
    bool stored(int materialClass, std::size_t slot, std::uint8_t& byte, std::string& error) const;
    // The value of the position with `mover` to move (both sides in the table's classes).
    bool value(PointSet mover, PointSet other, PositionValue& v, std::string& error) const;
    // Every value of every class, read and checked; wins' distances worked out, the slots
    // nothing reads NoPosition.
    bool expand(SolvedValues& values, int threads, std::string& error) const;

  private:
    struct Cached;
    bool readBlock(std::size_t block, std::uint8_t* out, void* context, std::string& error) const;

    TableHeader header_{};
    std::string path_;
    int fd_ = -1;
    std::uint64_t fileBytes_ = 0;
    std::size_t firstBlock_[ClassCount] = {};
    std::vector<std::uint64_t> blockStart_; // blockCount + 1 offsets in the file
    mutable std::mutex mutex_;
    mutable std::vector<Cached> cache_;
    void* context_ = nullptr;
};

// One pass over every position: each value follows from its children's, the counts match the
// header. False with the first contradiction (or the damage found) in `error`.
bool verifyTable(const TableFile& table, int threads, ClassCounts counts[ClassCount], std::string& error);

// The same check of the values alone, over the given classes (the classes their moves reach
// must be in the table too). Positions that cannot arise are counted, not checked.
bool verifyValues(const TableView& view, const std::vector<int>& classes, int threads,
                  ClassCounts counts[ClassCount], std::string& error);

// The board text of a position with `mover` to move, its stones shown as `moverSide`'s.
std::string positionText(PointSet mover, PointSet other, std::int32_t moverSide);
