// The real `quintarole` binary: its flags, its scripted headless runs, and, under a private X
// server, the desktop window driven by mouse and keys and read back from screenshots.
#include "support/process.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace apptest;

namespace {

const std::string Binary = QUINTAROLE_BINARY_DIR "/app/quintarole";
constexpr int Screen = 240;
constexpr int ScreenRows = 320;
// The main window's client area on the screen, below the navigation bar and above the menu bar:
// the board, its stones and the status line.
constexpr int BoardTop = 26;
constexpr int BoardBottom = 294;

// Each board point's client pixel, as the game's table has it.
constexpr int BoardPointXY[][2] = {{120, 10},  {10, 120},  {230, 120}, {120, 230}, {120, 120}, {120, 85},
                                   {120, 155}, {155, 120}, {85, 120},  {120, 55},  {55, 120},  {120, 185},
                                   {185, 120}, {164, 19},  {75, 19},   {164, 220}, {75, 220},  {19, 164},
                                   {19, 75},   {220, 164}, {220, 75}};

// A tap on the screen, in the handheld's pixels.
struct Tap {
    int x;
    int y;
};

// Board point p of the game's table lies at client (x, y), screen (x, y + 26).
Tap point(int x, int y) {
    return {x, y + BoardTop};
}

// The opening of the scripted game, in stages; after each stage the program is left to settle
// (the computer answers a White move at the Novice level, the same every time) and the screen
// is compared.
const std::vector<std::vector<Tap>> Opening = {
    {{25, 307}, {35, 254}},           // Game, New Game
    {point(120, 55), point(120, 85)}, // White 9 to 5
    {point(75, 19), point(120, 55)},  // White 14 to 9
};

Environment desktopEnvironment(const std::string& display, const std::string& runtime) {
    return {{"DISPLAY", display},
            {"WAYLAND_DISPLAY", ""},
            {"SDL_AUDIODRIVER", "dummy"},
            {"XDG_RUNTIME_DIR", runtime},
            {"QUINTAROLE_STORE", ""}};
}

Environment headlessEnvironment(const std::string& runtime) {
    return {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"XDG_RUNTIME_DIR", runtime}, {"QUINTAROLE_STORE", ""}};
}

std::string script(const std::vector<std::vector<Tap>>& stages, const std::string& folder) {
    std::ostringstream text;
    text << "idle\nshot " << folder << "/stage0.png\n";
    for (std::size_t s = 0; s < stages.size(); ++s) {
        for (const Tap& tap : stages[s]) {
            text << "tap " << tap.x << " " << tap.y << "\n";
        }
        text << "idle\nshot " << folder << "/stage" << s + 1 << ".png\n";
    }
    return text.str();
}

// The headless frames of a script's `shot`s, read back through a conversion to PPM.
std::optional<Image> readPng(const std::string& png) {
    const std::string ppm = png + ".ppm";
    if (run({"convert", png, "-depth", "8", "ppm:" + ppm}).status != 0) {
        return std::nullopt;
    }
    return readPpm(ppm);
}

struct Geometry {
    long id = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// How the window shows the screen: its zoom, the screen's turn, and the rows compared (the board
// area unless said otherwise).
struct View {
    int scale = 2;
    int orientation = 0; // 0, or 90: turned clockwise
    int top = BoardTop;
    int bottom = BoardBottom;

    // The window pixel at the top-left of the block that shows screen pixel (x, y).
    Tap windowPixel(int x, int y) const {
        return orientation == 90 ? Tap{(ScreenRows - 1 - y) * scale, x * scale} : Tap{x * scale, y * scale};
    }
};

// How many pixels of the compared rows differ between the window in `shot` and the frame, with
// the first of them described in `where`.
int differences(const Image& shot, const Geometry& window, const View& view, const Image& frame,
                std::string& where) {
    int count = 0;
    for (int y = view.top; y < view.bottom; ++y) {
        for (int x = 0; x < frame.width; ++x) { // the screen, and the panel right of it when it shows
            const std::uint32_t want = frame.at(x, y);
            const Tap corner = view.windowPixel(x, y);
            for (int j = 0; j < view.scale; ++j) {
                for (int i = 0; i < view.scale; ++i) {
                    const int sx = window.x + corner.x + i;
                    const int sy = window.y + corner.y + j;
                    const bool inside = sx >= 0 && sy >= 0 && sx < shot.width && sy < shot.height;
                    const std::uint32_t got = inside ? shot.at(sx, sy) : 0xFFFFFFFF;
                    if (got != want && count++ == 0) {
                        char text[128];
                        std::snprintf(text, sizeof text, "screen (%d,%d): window %06X, headless %06X", x, y,
                                      got, want);
                        where = text;
                    }
                }
            }
        }
    }
    return count;
}

// A test with its own X server, store and runtime folder.
class Desktop : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(display_.ok()) << "Xvfb did not start";
        env_ = desktopEnvironment(display_.name(), runtime_.path());
    }

    Result tool(const std::vector<std::string>& argv, int timeoutMs = 20000) {
        return run(argv, {{"DISPLAY", display_.name()}}, "", timeoutMs);
    }

    // At the zoom of View{} unless the flags say otherwise: by itself the window takes the
    // largest zoom that fits the display.
    std::unique_ptr<Child> start(std::vector<std::string> flags = {}) {
        std::vector<std::string> argv = {Binary, "--store", store_.path()};
        if (std::find(flags.begin(), flags.end(), "--scale") == flags.end()) {
            argv.insert(argv.end(), {"--scale", "2"});
        }
        argv.insert(argv.end(), flags.begin(), flags.end());
        return std::make_unique<Child>(argv, env_);
    }

    // The program's window, once it is shown.
    std::optional<Geometry> findWindow() {
        const Result found = tool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Quintarole$"});
        if (found.status != 0) {
            return std::nullopt;
        }
        Geometry g;
        g.id = std::stol(found.out);
        const Result shell = tool({"xdotool", "getwindowgeometry", "--shell", std::to_string(g.id)});
        std::istringstream lines(shell.out);
        std::string line;
        while (std::getline(lines, line)) {
            const std::size_t equals = line.find('=');
            if (equals == std::string::npos) {
                continue;
            }
            const std::string name = line.substr(0, equals);
            const int value = std::stoi(line.substr(equals + 1));
            if (name == "X") {
                g.x = value;
            } else if (name == "Y") {
                g.y = value;
            } else if (name == "WIDTH") {
                g.width = value;
            } else if (name == "HEIGHT") {
                g.height = value;
            }
        }
        return g;
    }

    // The window once `ready` holds of its geometry, or as it is after 10 seconds.
    std::optional<Geometry> windowOnce(const std::function<bool(const Geometry&)>& ready) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::optional<Geometry> window;
        while ((window = findWindow()) && !ready(*window) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return window;
    }

    std::optional<Image> screenshot() {
        const std::string file = store_.path() + "/screen.ppm";
        if (tool({"import", "-window", "root", "-depth", "8", "ppm:" + file}).status != 0) {
            return std::nullopt;
        }
        return readPpm(file);
    }

    // Polls the screen until the board area shows `frame`; the number of differing pixels at the
    // last look otherwise. The program may still be busy (the computer's answer, a timer).
    int settleOn(const Geometry& window, const View& view, const Image& frame, std::string& where) {
        int count = -1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            if (std::optional<Image> shot = screenshot()) {
                count = differences(*shot, window, view, frame, where);
                if (count == 0) {
                    return 0;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        } while (std::chrono::steady_clock::now() < deadline);
        return count;
    }

    // A click in the middle of the block that shows screen pixel `tap`.
    void click(const Geometry& window, const View& view, Tap tap) {
        const Tap corner = view.windowPixel(tap.x, tap.y);
        const int x = window.x + corner.x + view.scale / 2;
        const int y = window.y + corner.y + view.scale / 2;
        ASSERT_EQ(tool({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"})
                      .status,
                  0);
    }

    // Ctrl+Q with the pointer over the window, which has the keyboard then (no window manager runs).
    void quit(const Geometry& window) {
        tool(
            {"xdotool", "mousemove", "--sync", std::to_string(window.x + 10), std::to_string(window.y + 10)});
        tool({"xdotool", "windowfocus", std::to_string(window.id)});
        ASSERT_EQ(tool({"xdotool", "key", "ctrl+q"}).status, 0);
    }

    // The headless frames of the opening's stages.
    std::vector<Image> headlessStages(const std::vector<std::vector<Tap>>& stages,
                                      std::vector<std::string> flags = {}) {
        TempDir store;
        TempDir runtime;
        std::vector<std::string> argv = {Binary, "--headless", "--store", store.path()};
        argv.insert(argv.end(), flags.begin(), flags.end());
        const Result result = run(argv, headlessEnvironment(runtime.path()), script(stages, shots_.path()));
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        std::vector<Image> frames;
        for (std::size_t s = 0; s <= stages.size(); ++s) {
            std::optional<Image> frame = readPng(shots_.path() + "/stage" + std::to_string(s) + ".png");
            EXPECT_TRUE(frame) << "stage " << s;
            if (!frame) {
                return {};
            }
            EXPECT_EQ(frame->width, Screen);
            EXPECT_EQ(frame->height, ScreenRows);
            frames.push_back(std::move(*frame));
        }
        return frames;
    }

    VirtualDisplay display_;
    TempDir store_;
    TempDir runtime_;
    TempDir shots_;
    Environment env_;
};

} // namespace

TEST(Flags, VersionAndHelp) {
    const Result version = run({Binary, "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "quintarole 1.0.3\n");

    const Result help = run({Binary, "--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* flag : {"--scale N", "--store DIR", "--landscape", "--headless", "--version"}) {
        EXPECT_NE(help.out.find(flag), std::string::npos) << flag;
    }
}

TEST(Flags, BadFlagsAreRefusedWithStatus2) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--bogus"}, "unknown flag \"--bogus\""},
        {{"-x"}, "unknown flag \"-x\""},
        {{"stray"}, "unexpected argument \"stray\""},
        {{"--scale"}, "--scale needs a value"},
        {{"--scale", "0"}, "from 1 to 8, not \"0\""},
        {{"--scale", "9"}, "from 1 to 8, not \"9\""},
        {{"--scale=3x"}, "from 1 to 8, not \"3x\""},
        {{"--scale", ""}, "from 1 to 8, not \"\""},
        {{"--store"}, "--store needs a value"},
        {{"--store="}, "--store needs a folder"},
        {{"--headless=yes"}, "unknown flag \"--headless=yes\""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {Binary};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const Result result = run(argv, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
        EXPECT_EQ(result.status, 2) << c.args[0];
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("usage: quintarole"), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

TEST(NoDisplay, ItSaysSoAndFails) {
    TempDir store;
    TempDir runtime;
    // With a runtime folder and without one, which the display libraries would complain of.
    for (const std::string& folder : {runtime.path(), std::string()}) {
        SCOPED_TRACE("XDG_RUNTIME_DIR=" + folder);
        const Result result = run({Binary, "--store", store.path()}, {{"DISPLAY", ""},
                                                                      {"WAYLAND_DISPLAY", ""},
                                                                      {"SDL_AUDIODRIVER", "dummy"},
                                                                      {"SDL_VIDEODRIVER", ""},
                                                                      {"XDG_RUNTIME_DIR", folder}});
        EXPECT_NE(result.status, 0);
        EXPECT_FALSE(result.timedOut);
        // Only the program's own two lines.
        EXPECT_EQ(result.err.rfind("quintarole: no display", 0), 0u) << result.err;
        EXPECT_NE(result.err.find("--headless\n"), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 2) << result.err;
    }
}

// Without a sound device (none on a test machine, or a driver that does not exist) the game opens
// its window and says so in one line of its own, with none of the sound libraries' own lines.
TEST_F(Desktop, WithoutASoundDeviceItPlaysSilentlyAndSaysSoOnce) {
    const std::string NoDevice = "quintarole: no sound device (";
    for (const char* driver : {"", "no-such-driver"}) {
        SCOPED_TRACE(std::string("SDL_AUDIODRIVER=") + driver);
        env_["SDL_AUDIODRIVER"] = driver;
        std::unique_ptr<Child> program = start();
        const std::optional<Geometry> window = findWindow();
        ASSERT_TRUE(window) << program->err();
        // A move that makes sounds: a new game, White's first move, the computer's answer.
        for (const Tap& tap : {Tap{25, 307}, Tap{35, 254}, point(120, 55), point(120, 85)}) {
            click(*window, View{}, tap);
        }
        ASSERT_TRUE(program->running()) << program->err();
        program->signal(SIGTERM);
        const std::optional<int> status = program->wait(15000);
        ASSERT_TRUE(status);
        EXPECT_EQ(*status, 0) << program->err();
        const std::string said = program->err();
        if (driver[0] != '\0' || !said.empty()) { // a machine with a sound device says nothing
            EXPECT_EQ(said.rfind(NoDevice, 0), 0u) << said;
            EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
            EXPECT_NE(said.find("; playing without sound"), std::string::npos) << said;
        }
    }
    // Asked for, the libraries' own account of the missing device comes too.
    env_["SDL_AUDIODRIVER"] = "";
    env_["QUINTAROLE_DEBUG_AUDIO"] = "1";
    std::unique_ptr<Child> program = start();
    ASSERT_TRUE(findWindow()) << program->err();
    program->signal(SIGTERM);
    ASSERT_TRUE(program->wait(15000));
    const std::string said = program->err();
    if (said.find(NoDevice) != std::string::npos) {
        EXPECT_LT(said.find('\n'), said.find(NoDevice)) << said;
    }
}

TEST(Headless, ScriptErrorsAreReportedAndTheRunGoesOn) {
    TempDir store;
    TempDir runtime;
    TempDir shots;
    const std::string shot = shots.path() + "/start.png";
    const Result result =
        run({Binary, "--headless", "--store", store.path()}, headlessEnvironment(runtime.path()),
            "idle\n"
            "fly away\n"
            "tap 240 10\n"
            "tap 10\n"
            "key ctrl+\n"
            "wait soon\n"
            "# a comment, and a blank line\n"
            "\n"
            "shot " +
                shot +
                "\n"
                "shot /no/such/folder/x.png\n"
                "sounds\n");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_FALSE(result.timedOut);
    for (const char* message :
         {"line 2: unknown command \"fly away\"", "line 3: tap 240 10 is off the 240 x 320",
          "line 4: tap wants two numbers", "line 5: key wants", "line 6: wait wants",
          "line 10: cannot write /no/such/folder/x.png"}) {
        EXPECT_NE(result.err.find(message), std::string::npos) << message << "\n" << result.err;
    }
    // Nothing was played before the first game.
    EXPECT_EQ(result.out, "");
    const std::string png = readFile(shot);
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // IHDR: the width and height, big-endian, right after the chunk's length and name.
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\0\xF0\0\0\x01\x40", 8));
}

TEST(Headless, AScriptedGameHearsItsMovesAndKeys) {
    TempDir store;
    TempDir runtime;
    TempDir shots;
    const std::string board = shots.path() + "/board.png";
    const std::string about = shots.path() + "/about.png";
    const Result result =
        run({Binary, "--headless", "--store", store.path()}, headlessEnvironment(runtime.path()),
            "tap 25 307\ntap 35 254\nidle\nsounds\n"  // New Game: any sound stops
            "tap 120 81\ntap 120 111\nidle\nsounds\n" // White's move and the computer's
            "tap 120 307\nidle\nsounds\n"             // Undo
            "tap 152 307\nidle\nsounds\n"             // Redo
            "shot " +
                board + "\nkey ctrl+a\nidle\nshot " + about + "\n");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "stop\nbeep 0x0\nbeep 0x0\nbeep 0x10\nbeep 0x20\n");
    // Ctrl+A opened About over the board.
    const std::optional<Image> before = readPng(board);
    const std::optional<Image> after = readPng(about);
    ASSERT_TRUE(before && after);
    EXPECT_NE(before->pixels, after->pixels);
}

// What a screen reader hears comes from the program: each selected stone, each move with its
// captures, the status line when it changes, a dialog's texts when it opens.
TEST(Headless, AScriptedGameSaysItsMovesInWords) {
    TempDir store;
    TempDir runtime;
    // White's moves against Novice, which answers the same every time; Black's last reply captures.
    const int moves[][2] = {{9, 5}, {0, 9}, {13, 0}, {5, 4}, {20, 2}, {18, 1}, {4, 6}};
    std::string script = "said\ntap 25 307\ntap 35 254\nidle\n";
    for (const auto& move : moves) {
        for (int p : move) {
            script += "tap " + std::to_string(BoardPointXY[p][0]) + " " +
                      std::to_string(BoardPointXY[p][1] + 26) + "\n";
        }
        script += "idle\n";
    }
    script += "said\nkey ctrl+a\nidle\nsaid\n";
    const Result result =
        run({Binary, "--headless", "--store", store.path()}, headlessEnvironment(runtime.path()), script);
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string game =
        "Please start a new game\nWhite's turn...\n"
        "point 9, White stone, selected\n"
        "White moved from 9 to 5.\nBlack's turn...\nBlack moved from 11 to 6.\nWhite's turn...\n"
        "point 0, White stone, selected\n"
        "White moved from 0 to 9.\nBlack's turn...\nBlack moved from 17 to 10.\nWhite's turn...\n"
        "point 13, White stone, selected\n"
        "White moved from 13 to 0.\nBlack's turn...\nBlack moved from 19 to 12.\nWhite's turn...\n"
        "point 5, White stone, selected\n"
        "White moved from 5 to 4.\nBlack's turn...\nBlack moved from 15 to 19.\nWhite's turn...\n"
        "point 20, White stone, selected\n"
        "White moved from 20 to 2.\nBlack's turn...\nBlack moved from 12 to 20.\nWhite's turn...\n"
        "point 18, White stone, selected\n"
        "White moved from 18 to 1.\nBlack's turn...\nBlack moved from 6 to 7.\nWhite's turn...\n"
        "point 4, White stone, selected\n"
        "White moved from 4 to 6.\nBlack's turn...\nBlack moved from 7 to 12. 1 stone came off.\n"
        "White's turn...\n";
    ASSERT_EQ(result.out.substr(0, game.size()), game);
    const std::string about = result.out.substr(game.size());
    EXPECT_EQ(about.rfind("About. Quintarole Version ", 0), 0u) << about;
    EXPECT_NE(about.find(". Keep three stones or more to win. We wish you"), std::string::npos) << about;
}

// Undo and redo change the board without a move: they say where the stones stand then.
TEST(Headless, UndoAndRedoSayThePosition) {
    TempDir store;
    TempDir runtime;
    const Result result =
        run({Binary, "--headless", "--store", store.path()}, headlessEnvironment(runtime.path()),
            "tap 25 307\ntap 35 254\ntap 120 81\ntap 120 111\nidle\nsaid\n"
            "tap 120 307\nidle\ntap 152 307\nidle\nsaid\n");
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string undone = "Undo. White on 0, 9, 13, 14, 18, 20. Black on 3, 11, 15, 16, 17, 19.\n"
                               "Redo. White on 0, 5, 13, 14, 18, 20. Black on 3, 6, 15, 16, 17, 19.\n";
    ASSERT_GE(result.out.size(), undone.size());
    EXPECT_EQ(result.out.substr(result.out.size() - undone.size()), undone) << result.out;
}

// By keys alone a screen reader hears where the stylus stands and what is there, the menus' items
// as they are lit, and in a dialog the focused control's label, kind and state.
TEST(Headless, KeysSayTheStylusTheMenusAndTheFocusedControl) {
    TempDir store;
    TempDir runtime;
    const Result result =
        run({Binary, "--headless", "--store", store.path()}, headlessEnvironment(runtime.path()),
            "tap 25 307\ntap 35 254\nidle\nsaid\n"
            "key up\nkey up\nkey up\nkey return\nkey down\n"
            "key f10\nkey down\nkey down\nkey escape\n"
            "key f10\nkey right\nkey return\nidle\nsaid\n"
            "key tab\nkey tab\nkey tab\nkey space\nkey down\nkey down\n"
            "key tab\nkey tab\nkey tab\nkey space\n"
            "idle\nsaid\n");
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string said = "point 4, empty\npoint 5, empty\npoint 9, White stone\n"
                             "point 9, White stone, selected\npoint 5, empty\n"
                             "Game menu\nNew Game\nExit\nNew Game\n"
                             "Game menu\nNew Game\nTools menu\nOptions\n";
    const std::string options =
        "Options. Human (Dude), radio button, not checked. Computer AI (Novice), radio "
        "button, not checked. Computer AI (Amateur), radio button, checked.";
    const std::string focus = "Computer AI (Novice), radio button, not checked\n"
                              "Computer AI (Amateur), radio button, checked\n"
                              "Computer AI (Pro), radio button, not checked\n"
                              "Computer AI (Diehard), radio button, not checked\n"
                              "Computer AI (Diehard), radio button, checked\n"
                              "Computer AI (Novice), radio button, checked\n"
                              "Computer AI (Amateur), radio button, checked\n"
                              "Computer AI (Pro), radio button, not checked\n"
                              "Computer AI (Diehard), radio button, not checked\n"
                              "Enter Tournament Mode, check box, not checked\n"
                              "Enter Tournament Mode, check box, checked\n";
    const std::size_t start = result.out.find("point 4");
    ASSERT_NE(start, std::string::npos) << result.out;
    const std::string heard = result.out.substr(start);
    EXPECT_EQ(heard.substr(0, said.size()), said) << heard;
    EXPECT_NE(heard.find(options), std::string::npos) << heard;
    ASSERT_GE(heard.size(), focus.size());
    EXPECT_EQ(heard.substr(heard.size() - focus.size()), focus) << heard;
}

TEST(Headless, TheEndOfTheInputClosesTheProgram) {
    TempDir store;
    TempDir runtime;
    // Ended by itself rather than killed at the bound, which only keeps a hang from lasting.
    const Result result =
        run({Binary, "--headless", "--store", store.path()}, headlessEnvironment(runtime.path()), "", 120000);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_FALSE(result.timedOut);
}

// The runtime folders of scripted runs in a temporary folder.
std::vector<std::string> runtimeFolders(const std::string& temporary) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(temporary)) {
        if (entry.path().filename().string().starts_with("quintarole-headless-")) {
            found.push_back(entry.path().filename().string());
        }
    }
    return found;
}

// A terminal's or a session's end of a scripted run is the end of its input, whether the run
// waits for its next line or runs a `wait`.
TEST(Headless, TheEndSignalsCloseTheProgramCleanly) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        for (const char* waiting : {"", "wait 600000\n"}) {
            TempDir store;
            TempDir temporary;
            const std::string input = temporary.path() + "/input";
            ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
            // Held open for writing, so that the program's read of its script waits.
            const int writer = open(input.c_str(), O_RDWR);
            ASSERT_GE(writer, 0);
            ASSERT_EQ(write(writer, waiting, std::strlen(waiting)),
                      static_cast<ssize_t>(std::strlen(waiting)));
            Environment environment = headlessEnvironment(temporary.path());
            environment["TMPDIR"] = temporary.path();
            Child program({"/bin/sh", "-c", "exec \"$0\" --headless --store \"$1\" < \"$2\"", Binary,
                           store.path(), input},
                          environment);
            for (int i = 0; i < 6000 && runtimeFolders(temporary.path()).empty(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            ASSERT_EQ(runtimeFolders(temporary.path()).size(), 1u);
            // The program takes the end signals before it makes its folder, and a signal from then
            // on ends the run wherever it is; a run given `wait` has read it once the pipe is empty.
            int unread = 0;
            ASSERT_TRUE(
                waitUntil([&] { return ioctl(writer, FIONREAD, &unread) == 0 && unread == 0; }, 60000));
            program.signal(signal);
            const std::optional<int> status = program.wait(60000);
            close(writer);
            ASSERT_TRUE(status) << "signal " << signal << " did not end the program";
            EXPECT_EQ(*status, 0) << "signal " << signal << ": " << program.err();
            EXPECT_TRUE(runtimeFolders(temporary.path()).empty()) << "signal " << signal;
        }
    }
}

// A signal that reaches a run before its first instruction (held back by its starter until then)
// ends it as cleanly as one in the middle of the game.
TEST(Headless, AnEndSignalBeforeTheProgramStartsClosesItCleanly) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        TempDir store;
        TempDir temporary;
        int input[2];
        ASSERT_EQ(pipe(input), 0);
        sigset_t ends;
        sigset_t before;
        sigemptyset(&ends);
        sigaddset(&ends, signal);
        pthread_sigmask(SIG_BLOCK, &ends, &before);
        const pid_t child = fork();
        if (child == 0) {
            dup2(input[0], STDIN_FILENO);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            setenv("TMPDIR", temporary.path().c_str(), 1);
            setenv("XDG_RUNTIME_DIR", temporary.path().c_str(), 1);
            unsetenv("DISPLAY");
            kill(getpid(), signal); // pending from before the program's start
            execl(Binary.c_str(), Binary.c_str(), "--headless", "--store", store.path().c_str(), nullptr);
            _exit(127);
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        close(input[0]);
        // The script's input stays open: only the signal can end the run.
        int raw = 0;
        pid_t ended = 0;
        for (int i = 0; i < 6000 && (ended = waitpid(child, &raw, WNOHANG)) == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (ended == 0) {
            kill(child, SIGKILL);
            waitpid(child, &raw, 0);
        }
        close(input[1]);
        ASSERT_EQ(ended, child) << "signal " << signal << " did not end the program";
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << "signal " << signal << ": status " << raw;
        EXPECT_TRUE(runtimeFolders(temporary.path()).empty()) << "signal " << signal;
    }
}

TEST(Headless, RuntimeFoldersOfRunsThatAreGoneAreRemovedAtTheNextStart) {
    TempDir store;
    TempDir temporary;
    // A run killed by SIGKILL left its folder; this test's own process is still running.
    pid_t gone = fork();
    if (gone == 0) {
        _exit(0);
    }
    waitpid(gone, nullptr, 0);
    const std::string stale = "quintarole-headless-" + std::to_string(gone) + "-Stale1";
    const std::string live = "quintarole-headless-" + std::to_string(getpid()) + "-Live01";
    for (const std::string& name : {stale, live}) {
        std::filesystem::create_directories(temporary.path() + "/" + name + "/inside");
    }
    Environment environment = headlessEnvironment(temporary.path());
    environment["TMPDIR"] = temporary.path();
    const Result result = run({Binary, "--headless", "--store", store.path()}, environment, "");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(runtimeFolders(temporary.path()), std::vector<std::string>{live});
}

TEST_F(Desktop, AScriptedOpeningByMouseShowsWhatTheHeadlessRunShows) {
    const std::vector<Image> frames = headlessStages(Opening);
    ASSERT_EQ(frames.size(), Opening.size() + 1);
    // The positions differ from stage to stage, so that each comparison below can fail.
    for (std::size_t s = 1; s < frames.size(); ++s) {
        EXPECT_NE(frames[s].pixels, frames[s - 1].pixels) << "stage " << s;
    }

    constexpr int Scale = 3;
    std::unique_ptr<Child> program = start({"--scale", std::to_string(Scale)});
    const std::optional<Geometry> window = findWindow();
    ASSERT_TRUE(window) << program->err();
    EXPECT_EQ(window->width, Screen * Scale);
    EXPECT_EQ(window->height, ScreenRows * Scale);

    // Both show the same pixels: the window is the headless frame zoomed by whole pixels, nearest
    // neighbour, on a 24-bit server; no smoothing, so no tolerance is needed.
    for (std::size_t s = 0; s < frames.size(); ++s) {
        if (s > 0) {
            for (const Tap& tap : Opening[s - 1]) {
                click(*window, View{Scale}, tap);
            }
            // Out of the way of the screenshot.
            tool({"xdotool", "mousemove", "--sync", "1270", "1010"});
        }
        std::string where;
        EXPECT_EQ(settleOn(*window, View{Scale}, frames[s], where), 0)
            << "stage " << s << ": first at " << where;
    }

    quit(*window);
    const std::optional<int> status = program->wait(15000);
    ASSERT_TRUE(status) << "Ctrl+Q did not end the program";
    EXPECT_EQ(*status, 0) << program->err();
}

// The same opening by keys alone: the menu bar by F10, the Options dialog with its focus
// rectangle, and White's moves by the keyboard stylus, whose mark both runs show.
TEST_F(Desktop, AnOpeningByKeysAloneShowsWhatTheHeadlessRunShows) {
    // Each key by its xdotool name and its headless script name.
    const std::vector<std::vector<std::pair<std::string, std::string>>> stages = {
        {{"F10", "f10"}, {"Right", "right"}, {"Return", "return"}}, // Tools, Options
        {{"Tab", "tab"}},
        {{"Escape", "escape"}},
        {{"F10", "f10"}, {"Return", "return"}}, // Game, New Game
        // The first arrow shows the stylus on the centre; 9 to 5.
        {{"Up", "up"},
         {"Up", "up"},
         {"Up", "up"},
         {"Return", "return"},
         {"Down", "down"},
         {"space", "space"}},
        // 14 to 9.
        {{"Up", "up"},
         {"Left", "left"},
         {"Return", "return"},
         {"Right", "right"},
         {"Down", "down"},
         {"space", "space"}},
    };
    std::ostringstream text;
    text << "idle\nshot " << shots_.path() << "/stage0.png\n";
    for (std::size_t s = 0; s < stages.size(); ++s) {
        for (const auto& key : stages[s]) {
            text << "key " << key.second << "\n";
        }
        text << "idle\nshot " << shots_.path() << "/stage" << s + 1 << ".png\n";
    }
    TempDir store;
    TempDir runtime;
    const Result headless =
        run({Binary, "--headless", "--store", store.path()}, headlessEnvironment(runtime.path()), text.str());
    ASSERT_EQ(headless.status, 0) << headless.err;
    std::vector<Image> frames;
    for (std::size_t s = 0; s <= stages.size(); ++s) {
        std::optional<Image> frame = readPng(shots_.path() + "/stage" + std::to_string(s) + ".png");
        ASSERT_TRUE(frame) << "stage " << s;
        frames.push_back(std::move(*frame));
        if (s > 0) {
            EXPECT_NE(frames[s].pixels, frames[s - 1].pixels) << "stage " << s;
        }
    }

    std::unique_ptr<Child> program = start();
    const std::optional<Geometry> window = findWindow();
    ASSERT_TRUE(window) << program->err();
    // The keyboard goes to the window under the pointer (no window manager runs); the pointer
    // only moves, it never clicks.
    tool({"xdotool", "mousemove", "--sync", std::to_string(window->x + 10), std::to_string(window->y + 10)});
    tool({"xdotool", "windowfocus", std::to_string(window->id)});
    for (std::size_t s = 0; s < frames.size(); ++s) {
        if (s > 0) {
            for (const auto& key : stages[s - 1]) {
                ASSERT_EQ(tool({"xdotool", "key", key.first}).status, 0);
            }
        }
        std::string where;
        EXPECT_EQ(settleOn(*window, View{2}, frames[s], where), 0) << "stage " << s << ": first at " << where;
    }

    quit(*window);
    const std::optional<int> status = program->wait(15000);
    ASSERT_TRUE(status) << "Ctrl+Q did not end the program";
    EXPECT_EQ(*status, 0) << program->err();
}

TEST_F(Desktop, ASecondStartRaisesTheFirstAndEnds) {
    const std::vector<Image> frames = headlessStages({});
    ASSERT_EQ(frames.size(), 1u);

    std::unique_ptr<Child> first = start();
    const std::optional<Geometry> window = findWindow();
    ASSERT_TRUE(window) << first->err();
    std::string where;
    ASSERT_EQ(settleOn(*window, View{}, frames[0], where), 0) << where;

    // Another program covers the whole screen.
    Child cover({"xlogo", "-geometry", "1280x1024+0+0"}, {{"DISPLAY", display_.name()}});
    tool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "xlogo"});
    const std::optional<Image> covered = screenshot();
    ASSERT_TRUE(covered);
    ASSERT_GT(differences(*covered, *window, View{}, frames[0], where), 0);

    // Without a sound device too, the second copy says only that.
    env_["SDL_AUDIODRIVER"] = "no-such-driver";
    std::unique_ptr<Child> second = start();
    const std::optional<int> status = second->wait(20000);
    ASSERT_TRUE(status) << "the second copy did not end";
    EXPECT_EQ(*status, 0) << second->err();
    EXPECT_EQ(second->err(), "quintarole: the game is already running; its window was brought forward\n");
    EXPECT_TRUE(first->running());

    EXPECT_EQ(settleOn(*window, View{}, frames[0], where), 0) << "not raised: " << where;
    const Result windows = tool({"xdotool", "search", "--name", "^Quintarole$"});
    EXPECT_EQ(std::count(windows.out.begin(), windows.out.end(), '\n'), 1) << windows.out;

    quit(*window);
    const std::optional<int> end = first->wait(15000);
    ASSERT_TRUE(end);
    EXPECT_EQ(*end, 0) << first->err();
}

TEST_F(Desktop, ALandscapeStartAsksInATurnedWindowAndTurnsUpright) {
    const Tap yes{85, 185};
    const std::vector<Image> frames = headlessStages({{yes}}, {"--landscape"});
    ASSERT_EQ(frames.size(), 2u);
    ASSERT_NE(frames[0].pixels, frames[1].pixels);

    std::unique_ptr<Child> program = start({"--landscape"});
    std::optional<Geometry> window = findWindow();
    ASSERT_TRUE(window) << program->err();
    EXPECT_EQ(window->width, ScreenRows * 2);
    EXPECT_EQ(window->height, Screen * 2);
    // The whole screen, with the question on it, turned on its side.
    const View turned{2, 90, 0, ScreenRows};
    std::string where;
    ASSERT_EQ(settleOn(*window, turned, frames[0], where), 0) << where;

    // A click on Yes where the turned window shows it: the pointer is mapped back to the screen.
    click(*window, turned, yes);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((window = findWindow()) && window->width != Screen * 2 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(window);
    EXPECT_EQ(window->width, Screen * 2);
    EXPECT_EQ(window->height, ScreenRows * 2);
    EXPECT_EQ(settleOn(*window, View{2, 0, 0, ScreenRows}, frames[1], where), 0) << where;

    quit(*window);
    const std::optional<int> status = program->wait(15000);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0) << program->err();
}

// At the zoom that fits the display (1280 x 1024 here), the window that grows when the screen turns
// upright is moved up to stay on the display.
TEST_F(Desktop, ALandscapeStartTurnedUprightStaysOnTheDisplay) {
    const Tap yes{85, 185};
    const std::vector<Image> frames = headlessStages({{yes}}, {"--landscape"});
    ASSERT_EQ(frames.size(), 2u);
    Child program({Binary, "--store", store_.path(), "--landscape"}, env_);
    std::optional<Geometry> window = findWindow();
    ASSERT_TRUE(window) << program.err();
    ASSERT_EQ(window->width, ScreenRows * 3);
    const View turned{3, 90, 0, ScreenRows};
    std::string where;
    ASSERT_EQ(settleOn(*window, turned, frames[0], where), 0) << where;
    click(*window, turned, yes);
    window = windowOnce([](const Geometry& g) { return g.width == Screen * 3 && g.y + g.height <= 1024; });
    ASSERT_TRUE(window);
    EXPECT_EQ(window->height, ScreenRows * 3);
    EXPECT_GE(window->y, 0);
    EXPECT_LE(window->y + window->height, 1024);
    EXPECT_GE(window->x, 0);
    EXPECT_LE(window->x + window->width, 1280);
    EXPECT_EQ(settleOn(*window, View{3, 0, 0, ScreenRows}, frames[1], where), 0) << where;
}

// F11 and Alt+Enter fill the display with the screen at the largest whole zoom, and turn back.
TEST_F(Desktop, FullScreenByF11OrAltEnterKeepsWholePixels) {
    const std::vector<Image> frames = headlessStages({});
    ASSERT_EQ(frames.size(), 1u);
    std::unique_ptr<Child> program = start();
    std::optional<Geometry> window = findWindow();
    ASSERT_TRUE(window) << program->err();
    const Geometry before = *window;
    std::string where;
    ASSERT_EQ(settleOn(before, View{}, frames[0], where), 0) << where;
    const std::string id = std::to_string(window->id);
    for (const char* key : {"F11", "alt+Return"}) {
        SCOPED_TRACE(key);
        tool(
            {"xdotool", "mousemove", "--sync", std::to_string(before.x + 10), std::to_string(before.y + 10)});
        tool({"xdotool", "windowfocus", id});
        ASSERT_EQ(tool({"xdotool", "key", key}).status, 0);
        window = windowOnce([](const Geometry& g) { return g.width == 1280; });
        ASSERT_TRUE(window);
        ASSERT_EQ(window->width, 1280);
        ASSERT_EQ(window->height, 1024);
        // Three times 240 x 320 in 1280 x 1024: 280 pixels left and right, 32 above and below.
        Geometry screen = *window;
        screen.x += 280;
        screen.y += 32;
        EXPECT_EQ(settleOn(screen, View{3}, frames[0], where), 0) << where;

        ASSERT_EQ(tool({"xdotool", "key", key}).status, 0);
        window = windowOnce([&](const Geometry& g) { return g.width == before.width; });
        ASSERT_TRUE(window);
        EXPECT_EQ(window->width, before.width);
        EXPECT_EQ(window->height, before.height);
        EXPECT_EQ(settleOn(*window, View{}, frames[0], where), 0) << where;
    }
    EXPECT_TRUE(program->running());
}

// The window shows the program's icon 113, clear around the disc.
TEST_F(Desktop, TheWindowCarriesTheProgramIcon) {
    std::unique_ptr<Child> program = start();
    const std::optional<Geometry> window = findWindow();
    ASSERT_TRUE(window) << program->err();
    const Result icon = tool({"xprop", "-id", std::to_string(window->id), "-f", "_NET_WM_ICON", "32c",
                              " = $0+\n", "_NET_WM_ICON"});
    ASSERT_EQ(icon.status, 0);
    // The width, the height, then the pixels as 0xAARRGGBB: the corner clear, the middle not.
    std::vector<unsigned long> words;
    std::istringstream numbers(icon.out.substr(icon.out.find('=') + 1));
    std::string number;
    while (std::getline(numbers, number, ',')) {
        words.push_back(std::stoul(number));
    }
    ASSERT_GE(words.size(), 2u) << icon.out;
    ASSERT_EQ(words[0], 32u);
    ASSERT_EQ(words[1], 32u);
    ASSERT_EQ(words.size(), 2u + 32 * 32);
    EXPECT_EQ(words[2] >> 24, 0u);
    EXPECT_EQ(words[2 + 16 * 32 + 16] >> 24, 0xFFu);
}

TEST_F(Desktop, AHeadlessRunBesideTheDesktopCopyRunsItsOwnScript) {
    std::unique_ptr<Child> desktop = start();
    ASSERT_TRUE(findWindow()) << desktop->err();

    // Same user, same runtime folder: a desktop start would hand over, a scripted run does not.
    TempDir store;
    const std::string shot = shots_.path() + "/own.png";
    const Result result = run({Binary, "--headless", "--store", store.path()},
                              headlessEnvironment(runtime_.path()), "idle\nshot " + shot + "\n");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(readFile(shot).substr(0, 4), "\x89PNG");
    EXPECT_TRUE(desktop->running());
}

// Without --scale the window takes the largest whole zoom that fits the display (1280 x 1024 here).
TEST_F(Desktop, ByItselfTheWindowTakesTheLargestZoomThatFitsTheDisplay) {
    const std::vector<Image> frames = headlessStages({});
    ASSERT_EQ(frames.size(), 1u);
    Child program({Binary, "--store", store_.path()}, env_);
    const std::optional<Geometry> window = findWindow();
    ASSERT_TRUE(window) << program.err();
    EXPECT_EQ(window->width, 3 * Screen);
    EXPECT_EQ(window->height, 3 * ScreenRows);
    std::string where;
    EXPECT_EQ(settleOn(*window, View{3}, frames[0], where), 0) << where;
}

// A window made larger shows the screen at the largest whole zoom that fits, centred between black
// borders, and a click lands on the screen pixel shown under it.
TEST_F(Desktop, AResizedWindowKeepsWholePixelsAndClicksLandThroughIt) {
    const std::vector<Image> frames = headlessStages({Opening[0]});
    ASSERT_EQ(frames.size(), 2u);
    std::unique_ptr<Child> program = start();
    std::optional<Geometry> window = findWindow();
    ASSERT_TRUE(window) << program->err();
    std::string where;
    ASSERT_EQ(settleOn(*window, View{}, frames[0], where), 0) << where;
    // Into the corner of the 1280 x 1024 display, where the larger window fits whole.
    const std::string id = std::to_string(window->id);
    ASSERT_EQ(tool({"xdotool", "windowmove", "--sync", id, "0", "0"}).status, 0);
    ASSERT_EQ(tool({"xdotool", "windowsize", "--sync", id, "1000", "1000"}).status, 0);
    window = findWindow();
    ASSERT_TRUE(window);
    ASSERT_EQ(window->width, 1000);
    ASSERT_EQ(window->y, 0);
    // Three times 240 x 320 in 1000 x 1000: 140 pixels left and right, 20 above and below.
    Geometry screen = *window;
    screen.x += 140;
    screen.y += 20;
    ASSERT_EQ(settleOn(screen, View{3}, frames[0], where), 0) << where;
    const std::optional<Image> shot = screenshot();
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->at(window->x + 70, window->y + 500), 0u);
    EXPECT_EQ(shot->at(window->x + 500, window->y + 10), 0u);
    for (const Tap& tap : Opening[0]) {
        click(screen, View{3}, tap);
    }
    EXPECT_EQ(settleOn(screen, View{3}, frames[1], where), 0) << where;
}

TEST_F(Desktop, TheDesktopsRequestToQuitClosesItAsTheCloseButtonDoes) {
    std::unique_ptr<Child> program = start();
    ASSERT_TRUE(findWindow()) << program->err();
    // The session's request to end a program arrives as the window's close does.
    program->signal(SIGTERM);
    const std::optional<int> status = program->wait(15000);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0) << program->err();
}

// The analysis panel's text in a scripted run: without a table it says how to make one and the
// game plays on; with the whole table (where ./run solve writes it, or QUINTAROLE_TABLE), a game
// against Novice, the same every time, and its review.
namespace {

std::string whiteMovesScript(const std::vector<std::pair<int, int>>& moves) {
    std::string script = "tap 25 307\ntap 35 254\nidle\n"; // Game, New Game
    for (const auto& [from, to] : moves) {
        for (int p : {from, to}) {
            const Tap tap = point(BoardPointXY[p][0], BoardPointXY[p][1]);
            script += "tap " + std::to_string(tap.x) + " " + std::to_string(tap.y) + "\n";
        }
        script += "idle\n";
    }
    return script;
}

} // namespace

TEST(Headless, WithoutATableTheAnalysisSaysHowToMakeOneAndTheGamePlays) {
    TempDir store;
    TempDir runtime;
    Environment environment = headlessEnvironment(runtime.path());
    environment["QUINTAROLE_TABLE"] = store.path() + "/none.table";
    const Result result = run({Binary, "--headless", "--store", store.path()}, environment,
                              "analysis\n" + whiteMovesScript({{9, 5}}) + "said\nanalysis\n");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out.rfind("Analysis: no game yet\n", 0), 0u) << result.out;
    EXPECT_NE(result.out.find("Black moved from 11 to 6."), std::string::npos) << result.out;
    const std::string panel = result.out.substr(result.out.rfind("Analysis: "));
    for (const std::string& needed :
         {std::string("./run solve"), std::string("QUINTAROLE_TABLE"), store.path() + "/none.table"}) {
        EXPECT_NE(panel.find(needed), std::string::npos) << needed << " in\n" << panel;
    }
}

TEST(Headless, TheAnalysisOfAKnownGameAndItsReview) {
    const char* named = std::getenv("QUINTAROLE_TABLE");
    const std::string table = named != nullptr && *named != '\0'
                                  ? named
                                  : std::string(QUINTAROLE_SOURCE_DIR) + "/build/quintarole.table";
    if (!std::filesystem::exists(table)) {
        GTEST_SKIP() << "no table of the solved game at " << table << " (./run solve makes one)";
    }
    TempDir store;
    TempDir runtime;
    Environment environment = headlessEnvironment(runtime.path());
    environment["QUINTAROLE_TABLE"] = table;
    const Result result =
        run({Binary, "--headless", "--store", store.path()}, environment,
            whiteMovesScript({{9, 5}, {0, 9}, {13, 0}}) + "analysis\nanalysis 2\nanalysis live\n");
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string live = "Analysis: Now, White to move\n";
    ASSERT_EQ(result.out.rfind(live, 0), 0u) << result.out;
    const std::size_t review = result.out.find("Analysis: Before ply 2, Black to move\n");
    ASSERT_NE(review, std::string::npos) << result.out;
    const std::size_t again = result.out.find(live, review);
    ASSERT_NE(again, std::string::npos) << result.out;
    // The review left the live game as it was.
    EXPECT_EQ(result.out.substr(again), result.out.substr(0, review));
    EXPECT_NE(result.out.find("Game:\n"
                              "  1. White 9-5   draw: keeps the draw\n"
                              "  2. Black 11-6  draw: keeps the draw\n"
                              "  3. White 0-9   draw: keeps the draw\n"
                              "  4. Black 17-10 "),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("> 2. Black 11-6"), std::string::npos) << result.out;
}

// F2 opens the analysis panel beside the screen: the window grows by it at the same zoom and shows
// what a headless run draws, pixel for pixel; a click on a move of the game's list reviews that
// position (with the whole table at hand) and leaves the board alone; the next start opens with
// the panel shown.
TEST_F(Desktop, TheAnalysisPanelShowsBesideTheScreenAsTheHeadlessRunDrawsIt) {
    const std::string whole = std::string(QUINTAROLE_SOURCE_DIR) + "/build/quintarole.table";
    const char* named = std::getenv("QUINTAROLE_TABLE");
    std::string table = named != nullptr && *named != '\0' ? named : whole;
    if (!std::filesystem::exists(table)) {
        table = store_.path() + "/no.table"; // the panel then says how to make one
    }
    env_["QUINTAROLE_TABLE"] = table;
    // Stages: taps on the screen, or keys (a headless name and an xdotool name) for the panel.
    struct Stage {
        std::vector<Tap> taps;
        std::string key;
        std::string xkey;
    };
    const std::vector<Stage> stages = {
        {Opening[0], "", ""},
        {Opening[1], "", ""},
        {{}, "pageup", "Prior"}, // the review: the position before Black's reply
        {{{250, 8}}, "", ""},    // a tap on the panel's heading: the live position again
    };
    std::ostringstream text;
    text << "key f2\nidle\nshot " << shots_.path() << "/panel0.png\n";
    for (std::size_t s = 0; s < stages.size(); ++s) {
        for (const Tap& tap : stages[s].taps) {
            text << "tap " << tap.x << " " << tap.y << "\n";
        }
        if (!stages[s].key.empty()) {
            text << "key " << stages[s].key << "\n";
        }
        text << "idle\nshot " << shots_.path() << "/panel" << s + 1 << ".png\n";
    }
    TempDir store;
    TempDir runtime;
    Environment environment = headlessEnvironment(runtime.path());
    environment["QUINTAROLE_TABLE"] = table;
    const Result headless = run({Binary, "--headless", "--store", store.path()}, environment, text.str());
    ASSERT_EQ(headless.status, 0) << headless.err;
    std::vector<Image> frames;
    for (std::size_t s = 0; s <= stages.size(); ++s) {
        std::optional<Image> frame = readPng(shots_.path() + "/panel" + std::to_string(s) + ".png");
        ASSERT_TRUE(frame) << "stage " << s;
        EXPECT_EQ(frame->width, Screen + 240);
        frames.push_back(std::move(*frame));
    }
    EXPECT_NE(frames[1].pixels, frames[2].pixels);
    if (table != store_.path() + "/no.table") {
        EXPECT_NE(frames[3].pixels, frames[2].pixels) << "the review shows another position";
        EXPECT_EQ(frames[4].pixels, frames[2].pixels) << "the live position again";
    }

    constexpr int Scale = 2;
    const View view{Scale, 0, 0, ScreenRows};
    std::unique_ptr<Child> program = start({"--scale", std::to_string(Scale)});
    std::optional<Geometry> window = findWindow();
    ASSERT_TRUE(window) << program->err();
    EXPECT_EQ(window->width, Screen * Scale);
    tool({"xdotool", "mousemove", "--sync", std::to_string(window->x + 10), std::to_string(window->y + 10)});
    tool({"xdotool", "windowfocus", std::to_string(window->id)});
    ASSERT_EQ(tool({"xdotool", "key", "F2"}).status, 0);
    window = windowOnce([](const Geometry& g) { return g.width == (Screen + 240) * Scale; });
    ASSERT_TRUE(window);
    EXPECT_EQ(window->width, (Screen + 240) * Scale);
    EXPECT_EQ(window->height, ScreenRows * Scale);
    for (std::size_t s = 0; s < frames.size(); ++s) {
        if (s > 0) {
            for (const Tap& tap : stages[s - 1].taps) {
                click(*window, view, tap);
            }
            if (!stages[s - 1].xkey.empty()) {
                ASSERT_EQ(tool({"xdotool", "key", stages[s - 1].xkey}).status, 0);
            }
            tool({"xdotool", "mousemove", "--sync", "1270", "1010"});
        }
        std::string where;
        EXPECT_EQ(settleOn(*window, view, frames[s], where), 0) << "stage " << s << ": first at " << where;
    }
    quit(*window);
    ASSERT_TRUE(program->wait(15000)) << "Ctrl+Q did not end the program";

    // Kept between runs, in a file of its own beside the store.
    EXPECT_EQ(readFile(store_.path() + "/analysis-panel"), "shown\n");
    program = start({"--scale", std::to_string(Scale)});
    window = findWindow();
    ASSERT_TRUE(window) << program->err();
    EXPECT_EQ(window->width, (Screen + 240) * Scale);
    quit(*window);
    const std::optional<int> status = program->wait(15000);
    ASSERT_TRUE(status) << "Ctrl+Q did not end the program";
    EXPECT_EQ(*status, 0) << program->err();
}
