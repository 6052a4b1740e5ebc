// The life of a game: new games, the tournament endings and the one-time game-over step.
#pragma once

#include "platform/system/types.h"
#include "resources/ids.h"

void startNewGame(HWND window);
void newGameCommand(HWND window);
void quitGameCommand(HWND window);
void gameOverStep();
