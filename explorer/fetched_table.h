// A table whose bytes come a range at a time from elsewhere (the page's host). A read of bytes
// not here yet fails and is noted, and `blocksToFetch` says ahead which blocks a position's
// analysis reads, so that the caller fetches them all at once and asks again.
#pragma once

#include "game/rules.h"
#include "solve/table_file.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class RangeSource final : public TableSource {
  public:
    // The whole file's size, as the host said it.
    void setSize(std::uint64_t size);
    void add(std::uint64_t offset, std::vector<std::uint8_t> bytes);
    bool has(std::uint64_t offset, std::uint64_t bytes) const;
    // The ranges reads asked for and did not find since the last call, each once.
    std::vector<TableFile::Extent> takeMissing();

    std::uint64_t size() const override;
    bool read(std::uint64_t offset, std::size_t bytes, void* out) const override;

  private:
    const std::vector<std::uint8_t>* find(std::uint64_t offset, std::uint64_t bytes) const;

    mutable std::mutex mutex_;
    std::uint64_t size_ = 0;
    std::map<std::uint64_t, std::vector<std::uint8_t>> ranges_; // by offset
    mutable std::vector<TableFile::Extent> missing_;
};

// A source for TableFile::open that reads through `source`, which outlives it: an open that
// failed for bytes not here yet leaves what arrived in `source` for the next try.
std::unique_ptr<TableSource> readThrough(const RangeSource& source);

// The blocks the analysis of `position` reads that `held` lacks, found from what is held so far:
// the position's and its children's blocks, then, once those are held, the blocks of the
// children of every position among them whose win is worked out from its moves. Empty when every
// block the analysis reads is held; a position the table does not hold needs none.
std::vector<std::size_t> blocksToFetch(const TableFile& table, const RangeSource& held, const Position& position);
