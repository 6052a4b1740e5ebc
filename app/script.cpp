#include "app/script.h"

#include "app/analysis_view.h"

#include "game/game_record.h"
#include "opponent/computer_thread.h"
#include "platform/headless/headless_presenter.h"
#include "platform/system/crt.h"
#include "platform/system/resource.h"
#include "platform/wm/window.h"
#include "shell/main_window.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <pthread.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace app {

namespace {

using Clock = std::chrono::steady_clock;
using Kind = platform::InputEvent::Kind;

std::string runtimeFolder;
constexpr const char* RuntimePrefix = "quintarole-headless-";

// SIGTERM, SIGINT and SIGHUP end a scripted run as the end of its input does. The handler only
// notes it and, from any other thread, passes the signal on to the window thread, so that a read
// of the script there is cut short; the window thread acts on it at its next wait.
std::atomic<bool> endSignalled{false};
pthread_t windowThread;
int nullInput = -1;

extern "C" void onEndSignal(int signal) {
    endSignalled.store(true);
    // The script's input ends here: a read about to start finds its end at once.
    if (nullInput >= 0) {
        dup2(nullInput, STDIN_FILENO);
    }
    if (!pthread_equal(pthread_self(), windowThread)) {
        pthread_kill(windowThread, signal);
    }
}

constexpr int EndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Before anything else of a headless run, the program's own static records included: a signal at
// any moment of its start then ends it as cleanly as one in the middle. glibc hands a constructor
// the program's arguments. A signal that was held back when the program started (blocked by its
// starter) is taken too, rather than kept from it for the whole run.
[[gnu::constructor(101)]] void handleEndSignals(int argc, char** argv, char**) {
    if (std::none_of(argv, argv + argc,
                     [](const char* arg) { return std::strcmp(arg, "--headless") == 0; })) {
        return;
    }
    windowThread = pthread_self();
    nullInput = open("/dev/null", O_RDONLY | O_CLOEXEC);
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no restart: a blocked read of the script returns
    sigset_t ends;
    sigemptyset(&ends);
    for (int signal : EndSignals) {
        sigaction(signal, &action, nullptr);
        sigaddset(&ends, signal);
    }
    sigprocmask(SIG_UNBLOCK, &ends, nullptr);
}

// Runtime folders of scripted runs whose process is gone (killed by SIGKILL, or the machine
// stopped) are removed; the folder's name holds the process id of the run that made it.
void removeStaleRuntimeFolders(const std::filesystem::path& temporary) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(temporary, error)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(RuntimePrefix)) {
            continue;
        }
        const std::string rest = name.substr(std::strlen(RuntimePrefix));
        char* end = nullptr;
        const long pid = std::strtol(rest.c_str(), &end, 10);
        struct stat info {};
        if (pid <= 0 || end == rest.c_str() || *end != '-' || lstat(entry.path().c_str(), &info) != 0 ||
            !S_ISDIR(info.st_mode) || info.st_uid != getuid()) {
            continue;
        }
        if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            std::filesystem::remove_all(entry.path(), error);
        }
    }
}

platform::InputEvent keyEvent(Kind kind, UINT virtualKey, bool control, bool shift = false) {
    platform::InputEvent event;
    event.kind = kind;
    event.virtualKey = virtualKey;
    event.control = control;
    event.shift = shift;
    return event;
}

// The keys `key` takes by name besides a letter or digit; `--help` lists them from here.
constexpr struct {
    const char* name;
    const char* alias;
    UINT key;
    WCHAR character;
} NamedKeys[] = {{"return", "enter", VK_RETURN, u'\r'}, {"escape", "esc", VK_ESCAPE, 27},
                 {"tab", nullptr, VK_TAB, u'\t'},      {"space", nullptr, VK_SPACE, u' '},
                 {"backspace", nullptr, VK_BACK, 8},   {"left", nullptr, VK_LEFT, 0},
                 {"right", nullptr, VK_RIGHT, 0},      {"up", nullptr, VK_UP, 0},
                 {"down", nullptr, VK_DOWN, 0},        {"home", nullptr, VK_HOME, 0},
                 {"end", nullptr, VK_END, 0},          {"f10", nullptr, VK_F10, 0},
                 {"f2", nullptr, VK_F2, 0},            {"pageup", nullptr, VK_PRIOR, 0},
                 {"pagedown", nullptr, VK_NEXT, 0}};

// The commands readCommand takes, as `--help` lists them.
constexpr const char* CommandForms[] = {"tap X Y", "key NAME", "wait MS", "idle", "shot FILE.png", "sounds", "said", "analysis"};

template <typename Items, typename Name> std::string joined(const Items& items, Name name) {
    std::string text;
    for (const auto& item : items) {
        text += (text.empty() ? "" : ", ") + std::string(name(item));
    }
    return text;
}

// The events of one key press as the desktop presenter makes them; false when the name is unknown.
bool keyEvents(std::string keyName, std::deque<platform::InputEvent>& out) {
    for (char& c : keyName) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    bool control = false;
    bool shift = false;
    for (bool more = true; more;) {
        more = false;
        if (keyName.starts_with("ctrl+")) {
            control = more = true;
            keyName.erase(0, 5);
        } else if (keyName.starts_with("shift+")) {
            shift = more = true;
            keyName.erase(0, 6);
        }
    }
    UINT key = 0;
    WCHAR character = 0;
    if (keyName.size() == 1 && std::isalnum(static_cast<unsigned char>(keyName[0]))) {
        key = static_cast<UINT>(std::toupper(static_cast<unsigned char>(keyName[0])));
        character = static_cast<WCHAR>(keyName[0]);
    } else {
        for (const auto& entry : NamedKeys) {
            if (keyName == entry.name || (entry.alias != nullptr && keyName == entry.alias)) {
                key = entry.key;
                character = entry.character;
            }
        }
    }
    if (key == 0) {
        return false;
    }
    if (control) {
        out.push_back(keyEvent(Kind::KeyDown, VK_CONTROL, true, shift));
    }
    if (shift) {
        out.push_back(keyEvent(Kind::KeyDown, VK_SHIFT, control, true));
    }
    out.push_back(keyEvent(Kind::KeyDown, key, control, shift));
    // With Ctrl held the key gives no character: it is a command for the accelerators.
    if (character != 0 && !control) {
        platform::InputEvent text;
        text.kind = Kind::Character;
        text.character = character;
        out.push_back(text);
    }
    out.push_back(keyEvent(Kind::KeyUp, key, control, shift));
    if (shift) {
        out.push_back(keyEvent(Kind::KeyUp, VK_SHIFT, control, false));
    }
    if (control) {
        out.push_back(keyEvent(Kind::KeyUp, VK_CONTROL, false, false));
    }
    return true;
}

// The headless screen with its input taken from the script. A command is read only when the
// window manager is about to wait (it has run every message, painted and composed the screen),
// so each command acts on a program that has caught up with the one before.
class ScriptedPresenter final : public platform::headless::HeadlessPresenter {
  public:
    using HeadlessPresenter::HeadlessPresenter;

    void present(const platform::Frame& frame) override {
        HeadlessPresenter::present(frame);
        if (platform::SidePanel* panel = platform::sidePanel()) {
            panel->screenChanged();
        }
    }

    bool waitInput(platform::InputEvent& event, int timeoutMs) override {
        for (;;) {
            if (endSignalled.load() && mode_ != Mode::Closing) {
                endOfInput();
            }
            if (!pending_.empty()) {
                event = pending_.front();
                pending_.pop_front();
                return true;
            }
            // A look in passing, before the window manager has painted: the next command must
            // wait until it has nothing left to do.
            if (timeoutMs == 0) {
                return false;
            }
            switch (mode_) {
            case Mode::Commands:
                readCommand();
                break;
            case Mode::Waiting:
                if (Clock::now() >= deadline_) {
                    mode_ = Mode::Commands;
                    break;
                }
                return pause(timeoutMs, deadline_);
            case Mode::Idle:
                // Without a timer the window manager would wait for ever: only the computer can
                // still bring anything. The worker clears its flag after its last tap without a
                // word to the window thread, so the flag is watched.
                if (!game.thinking()) {
                    if (timeoutMs < 0) {
                        mode_ = Mode::Commands;
                        break;
                    }
                    return pause(timeoutMs, Clock::time_point::max());
                }
                return pause(timeoutMs, Clock::now() + ThinkingPoll);
            case Mode::Closing:
                if (Clock::now() < deadline_) {
                    return pause(timeoutMs, deadline_);
                }
                // Ctrl+Q did not end it (a dialog may be open): close the window in front.
                if (++closeAttempts_ > MaxCloseAttempts) {
                    std::fprintf(stderr, "quintarole: the program did not end at the end of its input\n");
                    stopComputerThread();
                    std::fflush(stdout);
                    std::error_code ignored;
                    std::filesystem::remove_all(runtimeFolder, ignored);
                    std::_Exit(1);
                }
                pending_.push_back(platform::InputEvent{.kind = Kind::Close});
                deadline_ = Clock::now() + CloseGrace;
                break;
            }
        }
    }

    void wake() override {
        {
            std::lock_guard lock(mutex_);
            woken_ = true;
        }
        woken_condition_.notify_all();
    }

  private:
    enum class Mode { Commands, Waiting, Idle, Closing };
    static constexpr int MaxCloseAttempts = 5;
    static constexpr auto CloseGrace = std::chrono::milliseconds(500);
    static constexpr auto ThinkingPoll = std::chrono::milliseconds(5);
    static constexpr auto SignalPoll = std::chrono::milliseconds(20);

    // Lets the program run until its own timeout, the script's deadline or a wake, whichever is
    // first; never has input to give.
    bool pause(int timeoutMs, Clock::time_point until) {
        if (timeoutMs >= 0) {
            until = std::min(until, Clock::now() + std::chrono::milliseconds(timeoutMs));
        }
        std::unique_lock lock(mutex_);
        // In slices, since a signal cannot wake a condition: an end signal is seen within one.
        while (!woken_ && !endSignalled.load()) {
            const Clock::time_point now = Clock::now();
            if (now >= until) {
                break;
            }
            woken_condition_.wait_until(lock, std::min(until, now + SignalPoll));
        }
        woken_ = false;
        return false;
    }

    void endOfInput() {
        mode_ = Mode::Closing;
        deadline_ = Clock::now() + CloseGrace;
        keyEvents("ctrl+q", pending_);
    }

    void error(const std::string& message) {
        std::fprintf(stderr, "quintarole: line %d: %s\n", lineNumber_, message.c_str());
        std::fflush(stderr);
    }

    void readCommand() {
        std::string line;
        // An end signal cuts a read short: the line read so far is dropped with the rest.
        if (!std::getline(std::cin, line) || endSignalled.load()) {
            endOfInput();
            return;
        }
        ++lineNumber_;
        std::istringstream words(line);
        std::string command;
        if (!(words >> command) || command.starts_with("#")) {
            return;
        }
        std::string rest;
        platform::SidePanel* panel = platform::sidePanel();
        const bool panelShown = panel != nullptr && panel->shown();
        if (command == "tap") {
            int x = 0;
            int y = 0;
            if (!(words >> x >> y) || (words >> rest)) {
                error("tap wants two numbers: tap X Y");
            } else if (panelShown && x >= platform::ScreenWidth &&
                       x < platform::ScreenWidth + platform::SidePanelWidth && y >= 0 &&
                       y < platform::ScreenHeight) {
                // Right of the screen, as in the desktop's window: the analysis panel.
                panel->tap(x - platform::ScreenWidth, y);
            } else if (x < 0 || x >= platform::ScreenWidth || y < 0 || y >= platform::ScreenHeight) {
                error("tap " + std::to_string(x) + " " + std::to_string(y) + " is off the 240 x 320 screen");
            } else {
                pending_.push_back(platform::InputEvent{.kind = Kind::PointerDown, .x = x, .y = y});
                pending_.push_back(platform::InputEvent{.kind = Kind::PointerUp, .x = x, .y = y});
            }
        } else if (command == "key") {
            std::string keyName;
            const bool named = static_cast<bool>(words >> keyName) && !(words >> rest);
            // The keys the desktop's window keeps from the handheld: F2, and the panel's own.
            if (named && keyName == "f2" && panel != nullptr) {
                panel->setShown(!panel->shown());
            } else if (named && panelShown && (keyName == "pageup" || keyName == "pagedown")) {
                panel->key(keyName == "pageup" ? VK_PRIOR : VK_NEXT);
            } else if (!named || !keyEvents(keyName, pending_)) {
                error("key wants a key name (a letter or digit, " + scriptKeyNames() +
                      "), after ctrl+ or shift+ when held with it");
            }
        } else if (command == "wait") {
            long ms = 0;
            if (!(words >> ms) || (words >> rest) || ms < 0) {
                error("wait wants a number of milliseconds");
            } else {
                mode_ = Mode::Waiting;
                deadline_ = Clock::now() + std::chrono::milliseconds(ms);
            }
        } else if (command == "idle" && !(words >> rest)) {
            mode_ = Mode::Idle;
        } else if (command == "shot") {
            std::string file;
            std::getline(words >> std::ws, file);
            if (file.empty()) {
                error("shot wants a file name");
            } else if (!(panelShown ? saveWithPanel(file, *panel) : savePng(file))) {
                error("cannot write " + file);
            }
        } else if (command == "sounds" && !(words >> rest)) {
            printSounds();
        } else if (command == "said" && !(words >> rest)) {
            printSaid();
        } else if (command == "analysis") {
            std::string choice;
            int ply = 0;
            words >> choice;
            if (words >> rest ||
                !(choice.empty() || choice == "live" || (std::istringstream(choice) >> ply && ply > 0))) {
                error("analysis wants nothing, a ply to review (1 the first) or live");
                return;
            }
            followLiveGame();
            if (choice == "live") {
                analysisPanel().chooseLive();
            } else if (ply > 0) {
                analysisPanel().choosePly(ply);
            }
            std::fputs(analysisPanel().text().c_str(), stdout);
            std::fflush(stdout);
        } else {
            error("unknown command \"" + line + "\" (the commands: " + scriptCommands() + ")");
        }
    }

    // The screen and the panel right of it, as the desktop's window shows them at zoom 1.
    bool saveWithPanel(const std::string& path, platform::SidePanel& panel) const {
        constexpr int Width = platform::ScreenWidth + platform::SidePanelWidth;
        const std::vector<std::uint32_t> screen = frame();
        std::vector<std::uint32_t> side(static_cast<std::size_t>(platform::SidePanelWidth) *
                                        platform::ScreenHeight);
        panel.draw(side.data());
        std::vector<std::uint32_t> both(static_cast<std::size_t>(Width) * platform::ScreenHeight);
        for (int y = 0; y < platform::ScreenHeight; ++y) {
            std::copy_n(screen.data() + static_cast<std::size_t>(y) * platform::ScreenWidth,
                        platform::ScreenWidth, both.data() + static_cast<std::size_t>(y) * Width);
            std::copy_n(side.data() + static_cast<std::size_t>(y) * platform::SidePanelWidth,
                        platform::SidePanelWidth,
                        both.data() + static_cast<std::size_t>(y) * Width + platform::ScreenWidth);
        }
        const std::vector<unsigned char> png =
            platform::headless::encodePng(both.data(), Width, platform::ScreenHeight);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        out.close();
        return static_cast<bool>(out);
    }

    // Waves are named by the program's WAVE resource they come from.
    static std::string describe(const platform::headless::PlayedSound& sound) {
        using Played = platform::headless::PlayedSound::Kind;
        if (sound.kind == Played::Stop) {
            return "stop";
        }
        if (sound.kind == Played::Beep) {
            char text[32];
            std::snprintf(text, sizeof text, "beep 0x%X", sound.beepKind);
            return text;
        }
        for (const char16_t* name : {u"IDR_REMOVED", u"IDR_GAMEOVER"}) {
            const HINSTANCE module = platform::moduleInstance();
            const HRSRC resource = FindResourceW(module, name, u"WAVE");
            if (resource == nullptr) {
                continue;
            }
            const auto* data =
                static_cast<const unsigned char*>(LockResource(LoadResource(module, resource)));
            const DWORD size = SizeofResource(module, resource);
            if (data != nullptr && sound.bytes.size() == size &&
                std::equal(data, data + size, sound.bytes.begin())) {
                return platform::toUtf8(name);
            }
        }
        return "wave of " + std::to_string(sound.bytes.size()) + " bytes";
    }

    void printSounds() {
        const std::vector<platform::headless::PlayedSound> played = sounds();
        for (std::size_t i = soundsPrinted_; i < played.size(); ++i) {
            std::printf("%s\n", describe(played[i]).c_str());
        }
        soundsPrinted_ = played.size();
        std::fflush(stdout);
    }

    void printSaid() {
        const std::vector<std::u16string> said = announcements();
        for (std::size_t i = saidPrinted_; i < said.size(); ++i) {
            std::printf("%s\n", platform::toUtf8(said[i].c_str()).c_str());
        }
        saidPrinted_ = said.size();
        std::fflush(stdout);
    }

    std::deque<platform::InputEvent> pending_;
    Mode mode_ = Mode::Commands;
    Clock::time_point deadline_{};
    int closeAttempts_ = 0;
    int lineNumber_ = 0;
    std::size_t soundsPrinted_ = 0;
    std::size_t saidPrinted_ = 0;
    std::mutex mutex_;
    std::condition_variable woken_condition_;
    bool woken_ = false;
};

} // namespace

std::string scriptCommands() {
    return joined(CommandForms, [](const char* form) { return form; });
}

std::string scriptKeyNames() {
    return joined(NamedKeys, [](const auto& key) { return key.name; });
}

int runScripted(int orientation) {
    // A scripted run is a device of its own: it must not hand its script over to a copy that a
    // player runs on the desktop, nor take calls from one, so it finds other copies in a runtime
    // folder of its own.
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    removeStaleRuntimeFolders(temporary);
    runtimeFolder = (temporary / (RuntimePrefix + std::to_string(getpid()) + "-XXXXXX")).string();
    if (error || mkdtemp(runtimeFolder.data()) == nullptr) {
        std::fprintf(stderr, "quintarole: cannot make a private runtime folder %s: %s\n",
                     runtimeFolder.c_str(), std::strerror(errno));
        return 1;
    }
    setenv("XDG_RUNTIME_DIR", runtimeFolder.c_str(), 1);

    // Lives to the end of the process: a worker still running may wake it until then.
    static ScriptedPresenter presenter(orientation);
    platform::setPresenter(&presenter);
    const int status = WinMain(platform::moduleInstance(), nullptr, nullptr, SW_SHOW);
    std::filesystem::remove_all(runtimeFolder, error);
    return status;
}

} // namespace app
