/*
 * Serves table reads from byte ranges that arrive piecemeal, and works out which blocks an
 * analysis needs next. add stores what has come; read copies from it, or fails and notes the range
 * for takeMissing. One mutex guards the size, the ranges and the notes, so ranges can be added on
 * one thread while another reads. blocksToFetch works in rounds: it can look past a position only
 * when that position's block is held, so the caller fetches what it names, adds it and asks again
 * until the list is empty.
 */
#include "explorer/fetched_table.h"

#include "solve/position_index.h"
#include "solve/position_value.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

void RangeSource::setSize(std::uint64_t size) {
    std::lock_guard lock(mutex_);
    size_ = size;
}

void RangeSource::add(std::uint64_t offset, std::vector<std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    std::vector<std::uint8_t>& kept = ranges_[offset];
    // Ranges are keyed by their start, and the longer of two with the same start is kept, so a
    // short repeat cannot take away bytes already held.
    if (bytes.size() > kept.size()) {
        kept = std::move(bytes);
    }
}

// Takes no lock itself: has and read call it with mutex_ held, and a std::mutex must not be locked
// twice by one thread. The pointer is good only under that same lock, since add may replace the
// bytes.
const std::vector<std::uint8_t>* RangeSource::find(std::uint64_t offset, std::uint64_t bytes) const {
    // The range that starts last at or before `offset` is the only one that may hold it.
    auto at = ranges_.upper_bound(offset);
    if (at == ranges_.begin()) {
        return nullptr;
    }
    --at;
    // One range must cover the whole request; neighbouring ranges are not joined. A range at 100
    // with 50 bytes answers 30 bytes at 120 but not 31.
    return at->first + at->second.size() >= offset + bytes ? &at->second : nullptr;
}

bool RangeSource::has(std::uint64_t offset, std::uint64_t bytes) const {
    std::lock_guard lock(mutex_);
    return find(offset, bytes) != nullptr;
}

std::vector<TableFile::Extent> RangeSource::takeMissing() {
    std::lock_guard lock(mutex_);
    return std::exchange(missing_, {});
}

std::uint64_t RangeSource::size() const {
    std::lock_guard lock(mutex_);
    // Until the host has said, a size no check refuses, so that the first read asks for the header.
    return size_ != 0 ? size_ : UINT64_MAX;
}

bool RangeSource::read(std::uint64_t offset, std::size_t bytes, void* out) const {
    std::lock_guard lock(mutex_);
    auto start = ranges_.upper_bound(offset);
    if (const std::vector<std::uint8_t>* range = find(offset, bytes)) {
        // find succeeded, so a range starts at or before `offset` and stepping back from
        // upper_bound is valid.
        --start;
        std::memcpy(out, range->data() + (offset - start->first), bytes);
        return true;
    }
    const TableFile::Extent wanted{offset, bytes};
    // Only an identical request is dropped as a repeat; overlapping ones are noted separately.
    if (std::none_of(missing_.begin(), missing_.end(),
                     [&](const TableFile::Extent& e) { return e.offset == offset && e.bytes == bytes; })) {
        missing_.push_back(wanted);
    }
    return false;
}

namespace {

// Holds only a reference, so destroying this source leaves the ranges and the notes in the
// RangeSource untouched.
class Through final : public TableSource {
  public:
    explicit Through(const RangeSource& source) : source_(source) {}
    std::uint64_t size() const override { return source_.size(); }
    bool read(std::uint64_t offset, std::size_t bytes, void* out) const override {
        return source_.read(offset, bytes, out);
    }

  private:
    const RangeSource& source_;
};

} // namespace

std::unique_ptr<TableSource> readThrough(const RangeSource& source) {
    return std::make_unique<Through>(source);
}

std::vector<std::size_t> blocksToFetch(const TableFile& table, const RangeSource& held, const Position& position) {
    const PointSetTables& t = pointSetTables();
    const PositionIndex& x = positionIndex();
    // A set, because several moves can lead into one block; the result names each block once, in
    // ascending order.
    std::set<std::size_t> lacking;
    // The block of a position, or SIZE_MAX for one the table does not hold; `known` gets its stored
    // byte when the block is here.
    auto blockOf = [&](PointSet mover, PointSet other, bool& winByMoves) {
        winByMoves = false;
        if (!table.holds(stoneCount(mover), stoneCount(other))) {
            return SIZE_MAX;
        }
        const Canonical c = canonicalise(t, x, mover, other);
        const std::size_t block = table.blockOf(c.materialClass, c.slot);
        const TableFile::Extent e = table.extentOf(block);
        // The block's presence is tested before `stored` reads from it. For a lacking block
        // `winByMoves` stays false, so its children wait for a later round.
        if (!held.has(e.offset, e.bytes)) {
            lacking.insert(block);
        } else {
            std::uint8_t byte = 0;
            std::string error;
            winByMoves = table.stored(c.materialClass, c.slot, byte, error) && byte == WinByMoves;
        }
        return block;
    };
    auto children = [&](PointSet mover, PointSet other, auto&& visit) {
        forEachMove(t, mover, other, [&](int, int, const SetSlide& s) {
            if (stoneCount(s.other) >= FewestSolved) {
                // The sides swap places, because after the move the opponent is the one to move.
                // Children in which that side has fewer than FewestSolved stones are left out.
                visit(s.other, s.mover);
            }
        });
    };
    // A win's children give its distance: their blocks are read too.
    auto withWinsChildren = [&](PointSet mover, PointSet other) {
        bool win = false;
        if (blockOf(mover, other, win) != SIZE_MAX && win) {
            children(mover, other, [&](PointSet m, PointSet o) {
                bool ignored = false;
                blockOf(m, o, ignored);
            });
        }
    };
    const PointSet mover = stonesOf(position.states, position.sideToMove);
    const PointSet other = stonesOf(position.states, opponentOf(position.sideToMove));
    if (stoneCount(mover) < FewestSolved || stoneCount(other) < FewestSolved) {
        return {};
    }
    withWinsChildren(mover, other);
    // The position and each of its children get the same treatment, so the search reaches at most
    // two moves deep, and that far only below children stored as WinByMoves.
    children(mover, other, withWinsChildren);
    return {lacking.begin(), lacking.end()};
}
