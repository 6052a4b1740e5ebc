// The life of a game: new games, the tournament endings and the one-time game-over step.
#pragma once

#include "platform/system/types.h"

// Results of the tournament question (dialog 125).
constexpr INT_PTR TournamentDraw = 21;
constexpr INT_PTR TournamentGiveUp = 22;

void startNewGame(HWND window);
void newGameCommand(HWND window);
void quitGameCommand(HWND window);
void gameOverStep();
