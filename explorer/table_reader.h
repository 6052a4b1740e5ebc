// The one place the analysis reads the table of the solved game: a file opened by path, or values
// held in memory (a small solve). A probe of a position the table should hold that fails is a
// damaged table, never a value.
#pragma once

#include "game/rules.h"
#include "solve/perfect_play.h"
#include "solve/table_file.h"

#include <memory>
#include <string>
#include <vector>

enum class ProbeStatus {
    Answered,
    NotHeld, // fewer than three or more than the table's stones a side, or a class it lacks
    Damaged,
};

class SolvedTable {
  public:
    SolvedTable();
    ~SolvedTable();
    SolvedTable(const SolvedTable&) = delete;
    SolvedTable& operator=(const SolvedTable&) = delete;

    // Opens the table file at `path`; false with the reason in `error`.
    bool open(const std::string& path, std::string& error);
    // The same from another source (the page's host); `name` says which table in messages.
    bool open(std::unique_ptr<TableSource> source, const std::string& name, std::string& error);
    // The first of `paths` that holds a file opens; false with the reasons of the files that would
    // not open in `error` (a place without a file is no fault, unless it is the only one).
    bool openFirst(const std::vector<std::string>& paths, std::string& error);
    // Values in memory that outlive this reader; a class without values is not held.
    void useValues(const TableView& view);

    bool ready() const { return ready_; }
    const std::string& path() const { return path_; }
    const TableFile* file() const { return file_.get(); }

    // The position's value and its moves', best first. `why` says what is missing when the
    // answer is not Answered.
    ProbeStatus probe(const Position& position, ProbeResult& result, std::string& why) const;

  private:
    bool use(std::unique_ptr<TableFile> opened, const std::string& path);

    std::unique_ptr<TableFile> file_;
    TableView view_;
    bool ready_ = false;
    std::string path_;
};

