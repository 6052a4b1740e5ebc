// The analysis panel beside the handheld's screen, as text and as the parts a drawing needs: the
// shown position's value and its moves', the game so far with its verdicts, each side's first
// mistake. Every face (the desktop, the page, headless) shows this one model.
#pragma once

#include "explorer/analysis.h"

#include <string>
#include <vector>

struct PanelContent {
    std::string heading;            // which position is shown
    std::vector<std::string> value; // its value, or why there is none
    std::vector<std::string> moves; // "9-5  draw", best first
    std::vector<std::string> game;  // "1. White 9-5  draw: keeps the draw"
    int chosenGameLine = -1;        // the line of `game` whose position is shown, -1 for the live one
    std::string summary;            // each side's first mistake
    Position shown{};
    std::vector<Slide> bestMoves; // to mark on a drawing; empty without values
    bool hasValues = false;
};

class AnalysisPanel {
  public:
    // `table` outlives the panel. `whereItLooks` lists the places a table was looked for.
    AnalysisPanel(const SolvedTable& table, std::vector<std::string> whereItLooks, std::string tableError);

    // What the panel says without a table in place of how to make one here (the page's words).
    void setNoTableWords(std::vector<std::string> words) { noTableWords_ = std::move(words); }

    // The live game as seen now; while `tournament` (a tournament game is running) no value shows.
    void follow(const Position& live, bool tournament);

    // Review: the position before the game's ply `ply` (1 the first), or past the last for the
    // live position. Steps by `delta` plies from the one shown. Neither touches the live game.
    void choosePly(int ply);
    void stepChoice(int delta);
    void chooseLive();
    int chosenPly() const { return chosen_; } // -1: the live position

    PanelContent content() const;
    std::string text() const; // content() as lines, for headless and tests

  private:
    const SolvedTable& table_;
    std::vector<std::string> whereItLooks_;
    std::string tableError_;
    std::vector<std::string> noTableWords_;
    GameLine line_;
    bool tournament_ = false;
    int chosen_ = -1;
};
