#include "engine/choose.h"

#include "opponent/analysis_board.h"
#include "opponent/computer_move.h"
#include "opponent/search.h"

void prepareEngine() {
    loadAnalysisBoard();
}

ChooseAnswer chooseMove(const ChooseQuery& query) {
    Position position;
    for (int p = 0; p < PointCount; ++p) {
        position.states[p] = query.states[p];
    }
    position.sideToMove = Black;
    const OpponentState state{query.level, query.lastFrom, query.lastTo, query.count, query.tick};

    ChooseAnswer answer{};
    const std::uint64_t nodesBefore = searchNodeCount;
    const ComputerMove chosen = chooseComputerMove(position, state);
    answer.moved = chosen.moved;
    answer.from = chosen.from;
    answer.to = chosen.to;
    if (query.level >= 2) {
        answer.searched = !lastSearchReport.opening;
        answer.score = lastSearchReport.score;
        answer.depth = lastSearchReport.depth;
    }
    answer.nodes = searchNodeCount - nodesBefore;
    return answer;
}
