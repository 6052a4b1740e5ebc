// The one program-wide record of game state.
#pragma once

#include "game/rules.h"

#include <atomic>
#include <cstdint>

enum GameStatus : std::int32_t { NoGame = 0, InPlay = 1, GameOverPending = 2, GameOverShown = 3 };

enum OpponentLevel : std::int32_t { Novice = 1, Amateur = 5, Pro = 7, Diehard = 8, Human = 500 };

// The first of a level's three scoreboard counters (won, lost, drawn).
enum ScoreSlot : std::int32_t {
    NoviceSlot = 0,
    AmateurSlot = 3,
    ProSlot = 6,
    DiehardSlot = 9,
    HumanSlot = 12
};

// The wParam that marks the computer's own taps.
constexpr unsigned ComputerTapMarker = 777;

struct GameRecord {
    std::int32_t sideToMove = NoSide; // until the first game
    std::int32_t winner = NoSide;
    std::int32_t selectedPoint = -1;
    GameStatus status = NoGame;
    std::uint8_t computerPlays = 1;
    // Set by the window thread when the computer's turn begins; cleared by the worker with release
    // ordering after its last write of the turn, read with acquire ordering everywhere.
    std::atomic<std::uint8_t> computerThinking{0};
    std::uint8_t drawAgreed = 0;
    std::int32_t computerMoveCount = 0;
    std::int32_t opponentLevel = Novice;
    std::int32_t scoreSlot = AmateurSlot;
    std::int32_t tournamentMode = 0;
    std::uint8_t gameOverSoundOff = 0;
    std::int32_t lastComputerFrom = 0;
    std::int32_t lastComputerTo = 0;

    bool thinking() const { return computerThinking.load(std::memory_order_acquire) != 0; }
    void setThinking(bool on) { computerThinking.store(on ? 1 : 0, std::memory_order_release); }
};

extern GameRecord game;
