// The program keeps its state in program-wide records, as the handheld program does. A test
// program runs many tests in one process, so every test leaves those records as it found them:
// the test programs' main puts them back after each test.
#pragma once

namespace testsupport {

// Takes the records as they stand at the start of the process, before any test ran.
void rememberProgramRecords();

// Puts every program-wide record back as rememberProgramRecords found it: the game's (the live
// board, the game record, the history, the handles), the opponent's (the analysis board, the root
// moves, the search's counters and its stop request), the scoreboard's and the shell's; and the
// window thread's (its windows, timers and queue, the presenter, the open store).
void restoreProgramRecords();

} // namespace testsupport
