// The desktop program: the port's own flags, the presenter, then the handheld program's WinMain.
#include "app/analysis_view.h"
#include "app/script.h"
#include "opponent/computer_thread.h"
#include "platform/sdl/sdl_presenter.h"
#include "platform/store/store.h"
#include "platform/system/resource.h"
#include "platform/wm/presenter.h"
#include "platform/wm/window.h"
#include "shell/main_window.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

namespace {

// Goes to stdout after the help text and to stderr after an error, so it ends in its own line
// break.
constexpr const char* Usage = "usage: quintarole [--scale N] [--store DIR] [--landscape] [--headless]\n"
                              "       quintarole --help | --version\n";

constexpr const char* HelpBeforeScript =
    "Quintarole: a board game for two, 21 points and six stones a side. You play White;\n"
    "the computer plays Black at four levels, or a friend plays it in tournament mode.\n"
    "\n"
    "  --scale N      show the 240 x 320 screen N times as large, 1 to 8 (default: the\n"
    "                 largest that fits the display)\n"
    "  --store DIR    keep the settings and the scoreboard in DIR (default\n"
    "                 $XDG_DATA_HOME/quintarole, else ~/.local/share/quintarole)\n"
    "  --landscape    start with the emulated screen turned on its side\n"
    "  --headless     no window: read commands from standard input, one a line:\n";

constexpr const char* HelpAfterScript =
    "  --help         this text\n"
    "  --version      the program's version\n"
    "\n"
    "Tap with the mouse. On the board, Ctrl+Q quits and Ctrl+A shows About. F2 shows the\n"
    "analysis of the solved game beside the screen (QUINTAROLE_TABLE names its table).\n"
    "Without a sound device the game plays silently.\n";

// The words of `text` in lines of at most 80 columns, each after `indent`.
std::string wrapped(const std::string& text, const std::string& indent) {
    std::string lines;
    std::string line;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        if (!line.empty() && indent.size() + line.size() + 1 + word.size() > 80) {
            lines += indent + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return line.empty() ? lines : lines + indent + line + "\n";
}

std::string help() {
    return HelpBeforeScript +
           wrapped(app::scriptCommands() + "; NAME a letter or digit, " + app::scriptKeyNames() +
                       ", after ctrl+ or shift+ when held with it; the end of the input closes the program",
                   std::string(19, ' ')) +
           HelpAfterScript;
}

struct Flags {
    int scale = 0; // the largest that fits the display
    std::string store;
    // Kept apart from the text so that main leaves the store's default folder alone unless the
    // flag was given.
    bool storeGiven = false;
    bool landscape = false;
    bool headless = false;
};

// Exits with status 2, which sets a wrong command line apart from the 1 that main gives when no
// presenter can be made. It does not return, so callers need no code after it to leave their own
// path.
[[noreturn]] void badUsage(const std::string& message) {
    std::fprintf(stderr, "quintarole: %s\n%s", message.c_str(), Usage);
    std::fflush(stderr);
    std::exit(2);
}

// Takes the value of a flag, given as "--flag VALUE" or "--flag=VALUE".
std::string valueOf(std::string_view flag, std::string_view inlineValue, bool hasInline, int& i, int argc,
                    char** argv) {
    if (hasInline) {
        return std::string(inlineValue);
    }
    if (i + 1 >= argc) {
        badUsage(std::string(flag) + " needs a value");
    }
    // Moves the caller's index on as well, so the loop in parseFlags does not read the value again
    // as an argument. The next argument is taken whatever it looks like: "--store --landscape"
    // names a folder "--landscape".
    return argv[++i];
}

Flags parseFlags(int argc, char** argv) {
    Flags flags;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view name = arg;
        std::string_view inlineValue;
        const std::size_t equals = arg.find('=');
        const bool hasInline = arg.starts_with("--") && equals != std::string_view::npos;
        if (hasInline) {
            name = arg.substr(0, equals);
            inlineValue = arg.substr(equals + 1);
        }
        if (name == "--help" && !hasInline) {
            std::fputs(help().c_str(), stdout);
            std::fputs(Usage, stdout);
            std::exit(0);
        } else if (name == "--version" && !hasInline) {
            std::printf("quintarole %s\n", QUINTAROLE_VERSION);
            std::exit(0);
        } else if (name == "--scale") {
            const std::string value = valueOf(name, inlineValue, hasInline, i, argc, argv);
            int scale = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), scale);
            if (error != std::errc() || end != value.data() + value.size() || scale < 1 || scale > 8) {
                badUsage("--scale wants a whole number from 1 to 8, not \"" + value + "\"");
            }
            flags.scale = scale;
        } else if (name == "--store") {
            flags.store = valueOf(name, inlineValue, hasInline, i, argc, argv);
            if (flags.store.empty()) {
                badUsage("--store needs a folder");
            }
            flags.storeGiven = true;
        } else if (name == "--landscape" && !hasInline) {
            flags.landscape = true;
        } else if (name == "--headless" && !hasInline) {
            flags.headless = true;
        } else if (arg.starts_with("-")) {
            badUsage("unknown flag \"" + std::string(arg) + "\"");
        } else {
            badUsage("unexpected argument \"" + std::string(arg) + "\"");
        }
    }
    return flags;
}

// Ends the process at once, without the destructors of the program-wide records. The worker has
// ended before: the main window's end brings it down, and so does this, on every other way out.
// Everything the program keeps is in the store by then.
[[noreturn]] void endProcess(int status) {
    stopComputerThread();
    // What a busy store could not take yet.
    platform::finishStore();
    // _Exit does not flush the stdio buffers, so output still held there would be lost without
    // these two calls.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

} // namespace

int main(int argc, char** argv) {
    const Flags flags = parseFlags(argc, argv);
    if (flags.storeGiven) {
        platform::setStoreDirectory(flags.store);
    }
    const int orientation = flags.landscape ? 90 : 0;

    // Beside the handheld's screen, outside it: the analysis of the solved game (F2).
    platform::setSidePanel(&app::analysisSidePanel());
    if (flags.headless) {
        endProcess(app::runScripted(orientation));
    }

    platform::sdl::Options options;
    options.scale = flags.scale;
    options.orientation = orientation;
    std::unique_ptr<platform::sdl::SdlPresenter> presenter = platform::sdl::SdlPresenter::create(options);
    if (!presenter) {
        endProcess(1);
    }
    platform::setPresenter(presenter.get());
    // The presenter stays in place to the end: a worker still running may wake it until then.
    endProcess(WinMain(platform::moduleInstance(), nullptr, nullptr, SW_SHOW));
}
