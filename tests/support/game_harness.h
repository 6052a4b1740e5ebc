// Drives the whole program through the headless presenter: WinMain runs on the test's thread, and
// a script of steps runs on that same thread whenever the window manager waits for input, so that
// each step may read and write the program's records exactly as the window procedure does.
#pragma once

#include "game/board.h"
#include "game/captures.h"
#include "game/game_record.h"
#include "opponent/computer_thread.h"
#include "platform/controls/controls.h"
#include "platform/controls/dialog.h"
#include "platform/gdi/gdi.h"
#include "platform/headless/headless_presenter.h"
#include "platform/menubar/shell.h"
#include "platform/store/store.h"
#include "platform/system/resource.h"
#include "platform/wm/presenter.h"
#include "platform/wm/window.h"
#include "records/scoreboard.h"
#include "records/settings.h"
#include "resources/ids.h"
#include "shell/main_window.h"
#include "shell/render.h"
#include "support/store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace harness {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A store of its own for one test, and a runtime folder of its own, so that tests running side by
// side never take each other's main window for a running copy.
class TemporaryStore : public ::TemporaryStore {
  public:
    TemporaryStore() { setenv("XDG_RUNTIME_DIR", root().c_str(), 1); }
};

struct Sound {
    double at;        // ms since the presenter was made
    std::string what; // "IDR_REMOVED", "IDR_GAMEOVER", "stop", "wave" or "beep:<kind>"
};

struct CursorChange {
    double at;
    platform::CursorShape shape;
};

struct FrameRecord {
    double at;
    std::vector<std::uint32_t> pixels;
};

// What a step answers: Done moves on to the next step, Again runs it once more at the next wait.
enum class Step { Done, Again };

class ScriptedPresenter : public platform::Presenter {
  public:
    ScriptedPresenter() : start_(Clock::now()) { platform::setPresenter(this); }
    ~ScriptedPresenter() override { platform::setPresenter(nullptr); }

    // Adds a step; `limitMs` bounds how long it may keep answering Again.
    void then(std::function<Step()> step, double limitMs = 120000, std::string name = {}) {
        script_.push_back({std::move(step), limitMs, std::move(name), -1});
    }
    // A step that only acts once.
    void thenDo(std::function<void()> action) {
        then([action] {
            action();
            return Step::Done;
        });
    }
    // A step that waits until `condition` holds.
    void thenWaitFor(std::function<bool()> condition, double limitMs = 120000, std::string name = {}) {
        then([condition] { return condition() ? Step::Done : Step::Again; }, limitMs, std::move(name));
    }
    bool scriptFinished() const { return script_.empty(); }

    // Input, in screen pixels.
    void tapScreen(int x, int y) {
        platform::InputEvent down;
        down.kind = platform::InputEvent::Kind::PointerDown;
        down.x = x;
        down.y = y;
        platform::InputEvent up = down;
        up.kind = platform::InputEvent::Kind::PointerUp;
        pending_.push_back(down);
        pending_.push_back(up);
    }
    // A tap on the main window's client pixel (x, y): the navigation bar is 26 pixels high.
    void tapClient(int x, int y) { tapScreen(x, y + platform::NavigationBarHeight); }
    void tapPoint(int point) { tapClient(board[point].x, board[point].y); }
    void controlKey(UINT key) { pressKey(key, true); }
    // A key down and up, as the presenters give it; no pointer event at all.
    void pressKey(UINT key, bool control = false) {
        platform::InputEvent down;
        down.kind = platform::InputEvent::Kind::KeyDown;
        down.virtualKey = key;
        down.control = control;
        platform::InputEvent up = down;
        up.kind = platform::InputEvent::Kind::KeyUp;
        pending_.push_back(down);
        pending_.push_back(up);
    }

    double now() const { return msSince(start_); }
    const std::vector<std::uint32_t>& frame() const { return frame_; }
    std::uint32_t clientPixel(int x, int y) const {
        return frame_[static_cast<std::size_t>(y + platform::NavigationBarHeight) * platform::ScreenWidth +
                      static_cast<std::size_t>(x)];
    }
    std::vector<Sound>& sounds() { return sounds_; }
    std::vector<CursorChange>& cursors() { return cursors_; }
    std::vector<FrameRecord>& frames() { return frames_; }
    void keepFrames(bool keep) { keepFrames_ = keep; }
    int countSounds(const std::string& what) const {
        int n = 0;
        for (const Sound& s : sounds_) {
            n += s.what == what;
        }
        return n;
    }
    platform::headless::HeadlessPresenter& inner() { return inner_; }
    // The pen's events handed to the program so far.
    int pointerEvents() const { return pointerEvents_; }

    // Presenter.
    void present(const platform::Frame& frame) override {
        frame_.assign(frame.pixels, frame.pixels + static_cast<std::size_t>(frame.width) * frame.height);
        if (keepFrames_) {
            frames_.push_back({now(), frame_});
        }
        inner_.present(frame);
    }
    bool waitInput(platform::InputEvent& event, int timeoutMs) override {
        runStep();
        if (!pending_.empty()) {
            event = pending_.front();
            pending_.pop_front();
            pointerEvents_ += event.kind == platform::InputEvent::Kind::PointerDown ||
                              event.kind == platform::InputEvent::Kind::PointerUp;
            return true;
        }
        const int slice = script_.empty() ? timeoutMs : (timeoutMs < 0 || timeoutMs > 5 ? 5 : timeoutMs);
        return inner_.waitInput(event, slice);
    }
    void wake() override { inner_.wake(); }
    void playWave(const void* data, std::size_t size) override {
        sounds_.push_back({now(), nameOfWave(data, size)});
        inner_.playWave(data, size);
    }
    void beep(UINT kind, const void* wave, std::size_t size) override {
        sounds_.push_back({now(), "beep:" + std::to_string(kind)});
        inner_.beep(kind, wave, size);
    }
    void setCursor(platform::CursorShape shape) override {
        cursors_.push_back({now(), shape});
        inner_.setCursor(shape);
    }
    void raise() override { inner_.raise(); }
    int orientation() const override { return inner_.orientation(); }
    void setOrientation(int degrees) override { inner_.setOrientation(degrees); }

  private:
    struct ScriptStep {
        std::function<Step()> run;
        double limitMs;
        std::string name;
        double startedAt;
    };

    void runStep() {
        if (script_.empty() || running_) {
            return;
        }
        ScriptStep step = std::move(script_.front());
        script_.pop_front();
        if (step.startedAt < 0) {
            step.startedAt = now();
        }
        running_ = true;
        const Step answer = step.run();
        running_ = false;
        if (answer == Step::Again) {
            if (now() - step.startedAt > step.limitMs) {
                ADD_FAILURE() << "step '" << step.name << "' did not finish within " << step.limitMs << " ms";
                script_.clear();
                HWND window = FindWindowW(u"QUINTAROLE", u"Quintarole");
                if (window != nullptr) {
                    DestroyWindow(window);
                }
                return;
            }
            script_.push_front(std::move(step));
        }
    }

    static std::string nameOfWave(const void* data, std::size_t size) {
        if (data == nullptr) {
            return "stop";
        }
        for (const char16_t* name : {u"IDR_REMOVED", u"IDR_GAMEOVER"}) {
            HRSRC found = FindResourceW(platform::moduleInstance(), name, u"WAVE");
            if (found == nullptr) {
                continue;
            }
            const void* bytes = LockResource(LoadResource(platform::moduleInstance(), found));
            const DWORD length = SizeofResource(platform::moduleInstance(), found);
            if (length == size && std::memcmp(bytes, data, size) == 0) {
                return name == std::u16string_view(u"IDR_REMOVED") ? "IDR_REMOVED" : "IDR_GAMEOVER";
            }
        }
        return "wave";
    }

    platform::headless::HeadlessPresenter inner_;
    Clock::time_point start_;
    std::deque<ScriptStep> script_;
    std::deque<platform::InputEvent> pending_;
    int pointerEvents_ = 0;
    std::vector<std::uint32_t> frame_ =
        std::vector<std::uint32_t>(static_cast<std::size_t>(platform::ScreenWidth) * platform::ScreenHeight);
    std::vector<Sound> sounds_;
    std::vector<CursorChange> cursors_;
    std::vector<FrameRecord> frames_;
    bool keepFrames_ = false;
    bool running_ = false;
};

inline void saveFrame(const ScriptedPresenter& screen, const std::string& name) {
    const std::string folder = std::string(QUINTAROLE_BINARY_DIR) + "/frames";
    std::filesystem::create_directories(folder);
    const std::vector<unsigned char> png =
        platform::headless::encodePng(screen.frame().data(), platform::ScreenWidth, platform::ScreenHeight);
    std::ofstream out(folder + "/" + name + ".png", std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    EXPECT_TRUE(static_cast<bool>(out));
}

inline HWND mainWindow() {
    return FindWindowW(u"QUINTAROLE", u"Quintarole");
}

inline void command(WORD id) {
    PostMessageW(mainWindow(), WM_COMMAND, id, 0);
}

// Taps the middle of a control of the innermost modal dialog or message box; false when there
// is no such control yet.
inline bool tapDialogItem(ScriptedPresenter& screen, int id) {
    HWND dialog = platform::activeModalDialog();
    HWND item = dialog != nullptr ? GetDlgItem(dialog, id) : nullptr;
    if (item == nullptr) {
        return false;
    }
    RECT rect = {};
    GetWindowRect(item, &rect);
    screen.tapScreen((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    return true;
}

// Taps the menu-bar button that sends `id`.
inline void tapMenuBarButton(ScriptedPresenter& screen, WORD id) {
    const RECT rect = platform::menuBarButtonRect(platform::menuBarOf(mainWindow()), id);
    screen.tapScreen((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
}

// The options as the Options dialog stores them.
inline void storeOptions(DWORD opponentButton, DWORD tournament, DWORD soundOff) {
    ASSERT_TRUE(accessSetting(u"Opponent", &opponentButton, WriteSetting));
    ASSERT_TRUE(accessSetting(u"Tournament", &tournament, WriteSetting));
    ASSERT_TRUE(accessSetting(u"Gameover Sound", &soundOff, WriteSetting));
}

// The owner's fifteen counters as the scoreboard database holds them.
inline std::vector<int> scoreCounters() {
    ScoreRecordBuffer record = {};
    std::vector<int> counters;
    if (scoreDatabase(OpenScores, ScoreDatabaseName, &record, 0)) {
        if (scoreDatabase(ReadScores, ownerName, &record, 0)) {
            for (int i = 0; i < ScoreCounters; ++i) {
                counters.push_back(record.props[i].val.uiVal);
            }
        }
    }
    scoreDatabase(CloseScores, ownerName, &record, 0);
    return counters;
}

// The status line as paintBoard should leave it: `text` drawn the way the program draws it, on
// the plain green of the picture's lower rows. Compared over the rows the menu bar leaves visible.
inline bool statusShows(const ScriptedPresenter& screen, const char16_t* text) {
    constexpr int Width = 240;
    constexpr int Height = 288;
    HDC memory = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(memory, Width, Height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    const RECT all = {0, 0, Width, Height};
    FillRect(memory, &all, green);
    DeleteObject(green);
    SetBkColor(memory, RGB(0, 253, 0));
    SetTextColor(memory, RGB(0, 0, 0));
    RECT rect = statusRect;
    DrawTextW(memory, text, -1, &rect, DT_CENTER);
    SelectObject(memory, old);
    int width = 0;
    int height = 0;
    const std::uint32_t* pixels = platform::bitmapPixels(bitmap, &width, &height);
    bool same = pixels != nullptr;
    const int lastRow = platform::ScreenHeight - platform::MenuBarHeight - platform::NavigationBarHeight;
    for (int y = statusRect.top; same && y < lastRow; ++y) {
        for (int x = statusRect.left; x < statusRect.right; ++x) {
            if ((pixels[y * width + x] & 0xFFFFFF) != screen.clientPixel(x, y)) {
                same = false;
                break;
            }
        }
    }
    DeleteDC(memory);
    DeleteObject(bitmap);
    return same;
}

// The legal moves of the side to move on the live board, in point and link order.
inline std::vector<std::pair<int, int>> legalMoves() {
    std::vector<std::pair<int, int>> moves;
    for (int p = 0; p < PointCount; ++p) {
        if (board[p].state != game.sideToMove) {
            continue;
        }
        for (int link : board[p].links) {
            if (link >= 0 && board[link].state == Empty) {
                moves.emplace_back(p, link);
            }
        }
    }
    return moves;
}

// A White player that walks through its moves by a fixed rule and loses at every level.
inline std::pair<int, int> walkerMove(int whiteMoveNumber) {
    const auto moves = legalMoves();
    return moves[static_cast<std::size_t>(14 * whiteMoveNumber + 3) % moves.size()];
}

inline bool frameMatchesBoard(const ScriptedPresenter& screen);

// Plays White's moves with `chooseWhite` by taps until the game is over, checking at each of
// White's turns that the frame shows the live board. Ends the script step when the game-over text
// is up, or after `maxWhiteMoves`.
class WhitePlayer {
  public:
    WhitePlayer(ScriptedPresenter& screen, std::function<std::pair<int, int>(int)> chooseWhite,
                int maxWhiteMoves)
        : screen_(screen), choose_(std::move(chooseWhite)), maxMoves_(maxWhiteMoves) {}

    Step operator()() {
        if (game.status == GameOverShown) {
            return Step::Done;
        }
        if (waitingForMove_) {
            // Landed once the board is no longer the one tapped on. Black to move is no sign to
            // wait for: both of the worker's taps may run between two looks, and then the next
            // look finds White to move again.
            if (game.status == InPlay && stillTheBoardTappedOn()) {
                return Step::Again;
            }
            waitingForMove_ = false;
            if (moves_ == maxMoves_) {
                return Step::Done; // the last move has landed
            }
        }
        if (game.thinking() || game.status != InPlay || game.sideToMove != White) {
            return Step::Again;
        }
        if (movedAt_ >= 0) {
            longestTurnMs_ = std::max(longestTurnMs_, screen_.now() - movedAt_);
            movedAt_ = -1;
        }
        if (moves_ == maxMoves_) {
            return Step::Done;
        }
        if (!frameMatchesBoard(screen_)) {
            return Step::Again; // the paint of the last move has not reached the screen yet
        }
        const auto [from, to] = choose_(moves_);
        ++moves_;
        tappedOn_ = livePosition();
        screen_.tapPoint(from);
        screen_.tapPoint(to);
        waitingForMove_ = true;
        movedAt_ = screen_.now();
        return Step::Again;
    }
    int moves() const { return moves_; }
    // The longest wait from White's move to White's next turn: the computer's turn as seen.
    double longestTurnMs() const { return longestTurnMs_; }

  private:
    bool stillTheBoardTappedOn() const {
        const Position now = livePosition();
        return std::equal(std::begin(now.states), std::end(now.states), std::begin(tappedOn_.states));
    }

    ScriptedPresenter& screen_;
    std::function<std::pair<int, int>(int)> choose_;
    int maxMoves_;
    int moves_ = 0;
    bool waitingForMove_ = false;
    Position tappedOn_ = {};
    double movedAt_ = -1;
    double longestTurnMs_ = 0;
};

// Runs the program until its window closes; returns WinMain's exit code.
inline int runProgram() {
    return WinMain(platform::moduleInstance(), nullptr, nullptr, SW_SHOW);
}

// How a whole-program test's script ends the program.
enum class Closing { CtrlQ, ByTheScript };

// The opening and closing lines of a whole-program test: a store of its own and the scripted
// screen before the test body, gone after it (the screen first); the body writes the options it
// needs, scripts the steps and ends with runToTheEnd.
template <class Base> class ProgramFixture : public Base {
  protected:
    // A last step that closes the program with Ctrl+Q.
    void closeProgram() {
        screen.thenDo([this] { screen.controlKey('Q'); });
    }
    // Runs the program and checks that it ended normally after the script's last step. A failure
    // names the caller's line (the builtins, not std::source_location, which Clang 14 lacks).
    void runToTheEnd(Closing closing = Closing::CtrlQ, const char* file = __builtin_FILE(),
                     int line = __builtin_LINE()) {
        const testing::ScopedTrace trace(file, line, "the program ran here");
        if (closing == Closing::CtrlQ) {
            closeProgram();
        }
        EXPECT_EQ(runProgram(), 0);
        EXPECT_TRUE(screen.scriptFinished());
    }

    TemporaryStore store;
    ScriptedPresenter screen;
};

using ProgramTest = ProgramFixture<testing::Test>;
template <class Param> using ProgramTestWithParam = ProgramFixture<testing::TestWithParam<Param>>;

// What a point shows in a frame, judged from 16 samples on a circle around it.
enum class Shows { Nothing, BlackStone, WhiteStone };

inline int countOnCircle(const ScriptedPresenter& screen, int point, double radius, std::uint32_t colour) {
    int n = 0;
    for (int k = 0; k < 16; ++k) {
        const double angle = (k + 0.5) * 3.14159265358979 / 8;
        const int x = board[point].x + static_cast<int>(std::lround(radius * std::cos(angle)));
        const int y = board[point].y + static_cast<int>(std::lround(radius * std::sin(angle)));
        if (y + platform::NavigationBarHeight < 0 ||
            y + platform::NavigationBarHeight >= platform::ScreenHeight) {
            continue;
        }
        n += screen.clientPixel(x, y) == colour;
    }
    return n;
}

inline Shows showsAt(const ScriptedPresenter& screen, int point) {
    if (countOnCircle(screen, point, 6, 0x000000) >= 12) {
        return Shows::BlackStone;
    }
    if (countOnCircle(screen, point, 6, 0xFFFFFF) >= 12) {
        return Shows::WhiteStone;
    }
    return Shows::Nothing;
}

// The ring of a selected stone: a white band just outside the stone's outline, inside the ring's
// own. Distances are taken from the middle of the 22 x 22 square the ellipses fill.
inline bool showsRing(const ScriptedPresenter& screen, int point) {
    int white = 0;
    for (int dy = -12; dy <= 12; ++dy) {
        for (int dx = -12; dx <= 12; ++dx) {
            const double d = std::hypot(dx + 0.5, dy + 0.5);
            const int y = board[point].y + dy;
            if (d < 9.0 || d > 10.0 || y + platform::NavigationBarHeight < 0) {
                continue;
            }
            white += screen.clientPixel(board[point].x + dx, y) == 0xFFFFFF;
        }
    }
    return white >= 24;
}

inline Shows expectedShow(int point) {
    return board[point].state == Black   ? Shows::BlackStone
           : board[point].state == White ? Shows::WhiteStone
                                         : Shows::Nothing;
}

// Whether every point of the frame shows what the live board holds.
inline bool frameMatchesBoard(const ScriptedPresenter& screen) {
    for (int p = 0; p < PointCount; ++p) {
        if (showsAt(screen, p) != expectedShow(p)) {
            return false;
        }
    }
    return true;
}

} // namespace harness
