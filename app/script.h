// `quintarole --headless`: the program without a window, driven by commands on standard input.
#pragma once

#include <string>

namespace app {

// Runs WinMain on the headless presenter, its screen turned by `orientation` degrees at the
// start, with input from standard input, one command a line:
//   tap X Y        a tap on screen pixel (X, Y); with the analysis panel shown, X from 240
//                  to 479 taps the panel, right of the screen
//   key NAME       a key: a letter or digit, return, escape, tab, space, home, end, f10,
//                  backspace, left, right, up, down; f2 shows or hides the analysis panel
//                  and pageup, pagedown step through its review, as in the desktop's window
//   wait MS        lets the program run that long (the computer's move, a timer)
//   idle           lets it run until no timer is set and the computer is not thinking
//   shot FILE.png  saves the screen as it is now, and the panel right of it when it shows
//   sounds         prints the sounds played since the last `sounds`, one a line
//   said           prints what the program said for a screen reader since the last `said`
//   analysis [PLY | live]  prints the analysis panel's text: the position's value and moves, the
//                  game's moves with their verdicts; with PLY, the position before that ply of
//                  the game (the live game goes on untouched), with live the live one again
// Blank lines and lines starting with '#' are skipped; a line that is none of these gets an
// error on stderr and the script goes on. The end of the input closes the program as Ctrl+Q
// does. Returns the program's exit status.
int runScripted(int orientation);

// The commands above, "tap X Y, key NAME, ...", and the key names besides a letter or digit,
// "return, escape, ...", for `--help` and the script's own errors.
std::string scriptCommands();
std::string scriptKeyNames();

} // namespace app
