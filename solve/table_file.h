// The table file: a header that says what the values are for (format, a hash of the link table
// and of the rules' constants, counts per class and value, a checksum of the data), then every
// class's slots, one byte a slot when the longest distance fits (else two).
#pragma once

#include "solve/retrograde.h"

#include <cstdint>
#include <string>

constexpr std::uint32_t TableFormat = 1;

struct ClassCounts {
    std::uint64_t slots;
    std::uint64_t wins;
    std::uint64_t losses;
    std::uint64_t draws;
    std::uint64_t
        noPositions; // twins and positions whose side to move has a group without an Empty neighbour
};

struct TableHeader {
    std::uint32_t format;
    std::uint32_t bytesPerValue;
    std::uint64_t rulesHash;
    std::uint32_t longestPlies;
    ClassCounts counts[ClassCount];
    std::uint64_t checksum; // of the data that follows the header
};

// The hash of the board's links, its point count and the stone counts the table covers.
std::uint64_t rulesHash();

ClassCounts countValues(const TableView& table, int materialClass);

// Writes the solved values to `path` (through a temporary file beside it, renamed when complete).
bool writeTable(const SolvedValues& solved, const std::string& path, TableHeader& header, std::string& error);

// A table file mapped into memory, read-only; shared by every process that opens it.
class TableFile {
  public:
    TableFile() = default;
    TableFile(const TableFile&) = delete;
    TableFile& operator=(const TableFile&) = delete;
    ~TableFile();

    // Checks the header against this program's board and rules and the file's size.
    bool open(const std::string& path, std::string& error);
    const TableHeader& header() const { return header_; }
    const TableView& view() const { return view_; }
    std::uint64_t dataChecksum() const;

  private:
    TableHeader header_{};
    TableView view_;
    void* mapped_ = nullptr;
    std::size_t size_ = 0;
    std::size_t dataOffset_ = 0;
};

// One pass over every slot: each stored value follows from its children's stored values, the
// counts and the checksum match the header. False with the first contradiction in `error`.
bool verifyTable(const TableFile& table, int threads, ClassCounts counts[ClassCount], std::string& error);

// The same check of the values alone, over the given classes (the classes their moves reach
// must be in the table too).
bool verifyValues(const TableView& view, const std::vector<int>& classes, int threads,
                  ClassCounts counts[ClassCount], std::string& error);

// The board text of a position with `mover` to move, its stones shown as `moverSide`'s.
std::string positionText(PointSet mover, PointSet other, std::int32_t moverSide);
