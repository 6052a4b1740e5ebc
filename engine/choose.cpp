#include "engine/choose.h"

#include "game/board.h"
#include "game/game_record.h"
#include "opponent/analysis_board.h"
#include "opponent/novice.h"
#include "opponent/search.h"
#include "platform/system/thread.h"

void prepareEngine() {
    loadAnalysisBoard();
}

ChooseAnswer chooseMove(const ChooseQuery& query) {
    for (int p = 0; p < PointCount; ++p) {
        board[p].state = query.states[p];
        // After White's move the marks stand on exactly the stones of the side to move.
        board[p].reached = query.states[p] == Black ? 1 : 0;
    }
    game.sideToMove = Black;
    game.selectedPoint = -1;
    game.opponentLevel = query.level;
    game.lastComputerFrom = query.lastFrom;
    game.lastComputerTo = query.lastTo;
    game.computerMoveCount = query.count;
    platform::setFixedTickCount(true, query.tick);
    syncAnalysisBoard();

    ChooseAnswer answer{};
    const std::uint64_t nodesBefore = searchNodeCount;
    if (query.level < 2) {
        answer.moved = chooseNoviceMove(answer.from, answer.to);
    } else {
        answer.moved = chooseSearchMove(answer.from, answer.to);
        answer.searched = !lastSearchReport.opening;
        answer.score = lastSearchReport.score;
        answer.depth = lastSearchReport.depth;
    }
    answer.nodes = searchNodeCount - nodesBefore;
    platform::setFixedTickCount(false);
    return answer;
}
