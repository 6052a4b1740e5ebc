#include "opponent/computer_move.h"

#include "opponent/novice.h"
#include "opponent/search.h"

ComputerMove chooseComputerMove(const Position& position, const OpponentState& state) {
    ComputerMove move{};
    move.moved = state.level < 2 ? chooseNoviceMove(position, state, move.from, move.to)
                                 : chooseSearchMove(position, state, move.from, move.to);
    return move;
}
