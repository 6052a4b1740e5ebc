/*
 * Shows the program's frames in an SDL window, plays its sounds, and turns SDL's events into the
 * program's input events. SdlPresenter::create sets the hints, starts SDL and opens a hidden
 * window; the first present() shows it and opens the sound device. A frame is copied into
 * `frame_`, and redraw() zooms and turns it through Geometry onto the window surface, with the
 * side panel next to it. waitInput() takes SDL events, translate() puts the results into
 * `pending_`, and wake() ends a wait early. Drawing and pointer positions share `geometry_`, so it
 * has to be refitted when the window's size, the turn or the panel changes.
 */
#include "platform/sdl/sdl_presenter.h"

#include "platform/gdi/gdi.h"
#include "platform/system/crt.h"
#include "platform/wm/window.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform::sdl {

namespace {

// What openAudio asks for. Sounds are converted to the rate and channels the device reports, not
// to these constants.
constexpr int DeviceRate = 44100;
constexpr int DeviceChannels = 2;

// Starts at the last byte, the highest one, so it works at odd addresses and on hosts of either
// byte order: 44 AC gives 0xAC44 = 44100. It holds four bytes at most.
std::uint32_t readLe(const std::uint8_t* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = (v << 8) | p[i];
    }
    return v;
}

// The sound libraries' own messages (a missing card, an unknown device) are noise to a player;
// QUINTAROLE_DEBUG_AUDIO=1 lets them through.
bool audioDebugging() {
    // Unset, empty and exactly "0" mean off; any other text turns the messages on.
    const char* value = std::getenv("QUINTAROLE_DEBUG_AUDIO");
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

void dropLog(void*, int, SDL_LogPriority, const char*) {}

extern "C" void dropAlsaError(const char*, int, const char*, int, const char*, ...) {}

void quietSoundLibraries() {
    if (audioDebugging()) {
        return;
    }
    // This drops all of SDL's log, not only the part about sound. The program's own messages use
    // fprintf and SDL_GetError and still appear.
    SDL_LogSetOutputFunction(dropLog, nullptr);
    // SDL opens ALSA's library itself, which prints every failed lookup of its configuration; its
    // error handler is set in the same, shared copy of the library. It stays loaded to the end.
    using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
    // Where the library or the function is missing nothing is set, and the start goes on.
    if (void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL)) {
        if (void* set = dlsym(alsa, "snd_lib_error_set_handler")) {
            reinterpret_cast<int (*)(ErrorHandler)>(set)(dropAlsaError);
        }
    }
}

} // namespace

// Measures the smaller side against the screen's longer one, so the zoom fits whichever way the
// screen is turned: 1920 x 1040 gives 1040 / 320 = 3.
int Geometry::fittingScale(int width, int height) {
    return std::clamp(std::min(width, height) / ScreenHeight, 1, 8);
}

// Picks the largest whole zoom that fits and centres the result. An upright screen without the
// panel in 800 x 700 gets min(800 / 240, 700 / 320) = 2, with borders of 160 and 30. The zoom has
// to be set before the borders, as the total size depends on it. A window that is too small gets
// zoom 1 and no border.
void Geometry::fitInto(int width, int height) {
    const int across = (turned() ? ScreenHeight : ScreenWidth) + (panel ? SidePanelWidth : 0);
    // The panel does not turn with the screen: beside a screen turned to 240 rows it still needs
    // its 320.
    const int down = std::max(turned() ? ScreenWidth : ScreenHeight, panel ? ScreenHeight : 0);
    scale = std::clamp(std::min(width / across, height / down), 1, 8);
    left = std::max(0, (width - totalWidth()) / 2);
    top = std::max(0, (height - totalHeight()) / 2);
}

// The panel starts where the screen ends on the right. `x` and `y` are set only when the point is
// on it.
bool Geometry::toPanel(int windowX, int windowY, int& x, int& y) const {
    const int u = windowX - left - windowWidth();
    const int v = windowY - top;
    // Negative offsets are turned down before the division below, which would round small ones to
    // 0 and count them as on the panel.
    if (!panel || u < 0 || v < 0 || u >= SidePanelWidth * scale || v >= ScreenHeight * scale) {
        return false;
    }
    x = u / scale;
    y = v / scale;
    return true;
}

// The result is always on the screen, so a drag that leaves the window goes on along the nearest
// edge.
void Geometry::toScreen(int windowX, int windowY, int& x, int& y) const {
    // Floor division, so that the border left of or above the screen maps to its edge.
    auto cell = [this](int at) { return at >= 0 ? at / scale : -1; };
    const int u = std::clamp(cell(windowX - left), 0, windowWidth() / scale - 1);
    const int v = std::clamp(cell(windowY - top), 0, windowHeight() / scale - 1);
    switch (orientation) {
    // At 90 the window's top-left cell (0, 0) is (0, 319), the screen's bottom-left corner; at 270
    // it is (239, 0), the top-right one.
    case 90:
        x = v;
        y = ScreenHeight - 1 - u;
        break;
    case 180:
        x = ScreenWidth - 1 - u;
        y = ScreenHeight - 1 - v;
        break;
    case 270:
        x = ScreenWidth - 1 - v;
        y = u;
        break;
    default:
        x = u;
        y = v;
        break;
    }
}

// Fills `out`, which must hold windowWidth() * windowHeight() pixels, without the borders. Each
// cell asks toScreen which pixel it shows, so a tap lands on the pixel drawn under it.
void Geometry::compose(const Frame& frame, std::uint32_t* out) const {
    const int width = windowWidth();
    const int columns = width / scale;
    const int rows = windowHeight() / scale;
    for (int v = 0; v < rows; ++v) {
        std::uint32_t* line = out + static_cast<std::size_t>(v) * scale * width;
        for (int u = 0; u < columns; ++u) {
            int x = 0;
            int y = 0;
            // The borders are added because toScreen takes them off again.
            toScreen(left + u * scale, top + v * scale, x, y);
            // A frame smaller than the screen leaves the rest black.
            const std::uint32_t pixel = x < frame.width && y < frame.height
                                            ? frame.pixels[static_cast<std::size_t>(y) * frame.width + x]
                                            : 0;
            std::fill_n(line + static_cast<std::size_t>(u) * scale, scale, pixel);
        }
        // A row is worked out once and then copied: at zoom 3 it is written once and copied twice.
        for (int k = 1; k < scale; ++k) {
            std::copy_n(line, width, line + static_cast<std::size_t>(k) * width);
        }
    }
}

// Walks the chunks up to the first data chunk and looks at nothing after it. `wave.samples` points
// into `data`, so the image must outlive the Wave; on failure `wave` may be partly filled.
bool parseWave(const void* data, std::size_t size, Wave& wave, std::string& error) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) {
        error = "not a RIFF WAVE image";
        return false;
    }
    bool haveFormat = false;
    std::size_t at = 12;
    while (at + 8 <= size) {
        const std::uint8_t* chunk = bytes + at;
        const std::size_t length = readLe(chunk + 4, 4);
        // Compared by subtraction because adding a huge length to `at` could overflow. The loop
        // condition makes sure that `size - at - 8` is not negative.
        if (length > size - at - 8) {
            error = "a chunk runs past the end of the image";
            return false;
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16) {
                error = "the format chunk is too short";
                return false;
            }
            // The offsets count from the chunk's start, with 8 bytes of header first: the bits per
            // sample sit at 14 in the format and so at 22 here. The length check above covers all
            // of these reads.
            const std::uint32_t tag = readLe(chunk + 8, 2);
            wave.channels = static_cast<int>(readLe(chunk + 10, 2));
            wave.rate = static_cast<int>(readLe(chunk + 12, 4));
            const std::uint32_t bits = readLe(chunk + 22, 2);
            // 0xFFFE (extensible) carries plain PCM too; its sub-format is not looked at.
            if ((tag != 1 && tag != 0xFFFE) || bits != 16) {
                error = "only 16-bit PCM is played";
                return false;
            }
            // A rate too large for an int comes out negative and is refused here too.
            if (wave.channels < 1 || wave.channels > 2 || wave.rate <= 0 || wave.rate > 384000) {
                error = "only mono or stereo at a sane rate is played";
                return false;
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) {
                error = "the data chunk comes before the format chunk";
                return false;
            }
            wave.samples = chunk + 8;
            // Cut down to whole frames: in stereo a frame has 4 bytes, so 1003 bytes become 1000.
            wave.bytes = length - length % (2 * static_cast<std::size_t>(wave.channels));
            return true;
        }
        // Chunks are padded to an even length: one of 5 bytes moves on by 8 + 5 + 1 = 14.
        at += 8 + length + (length & 1);
    }
    error = haveFormat ? "no data chunk" : "no format chunk";
    return false;
}

// Gives 0 for a key the program has no code for, and translate() then drops it. Letters give the
// code of the capital whether Shift is down or not, and the left and right modifier keys become
// one.
UINT virtualKeyFor(std::int32_t key) {
    if (key >= SDLK_a && key <= SDLK_z) {
        return static_cast<UINT>('A' + (key - SDLK_a));
    }
    if (key >= SDLK_0 && key <= SDLK_9) {
        return static_cast<UINT>('0' + (key - SDLK_0));
    }
    switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return VK_RETURN;
    case SDLK_ESCAPE:
        return VK_ESCAPE;
    case SDLK_BACKSPACE:
        return VK_BACK;
    case SDLK_TAB:
        return VK_TAB;
    case SDLK_SPACE:
        return VK_SPACE;
    case SDLK_LEFT:
        return VK_LEFT;
    case SDLK_RIGHT:
        return VK_RIGHT;
    case SDLK_UP:
        return VK_UP;
    case SDLK_DOWN:
        return VK_DOWN;
    case SDLK_HOME:
        return VK_HOME;
    case SDLK_END:
        return VK_END;
    case SDLK_F10:
        return VK_F10;
    case SDLK_PAGEUP:
        return VK_PRIOR;
    case SDLK_PAGEDOWN:
        return VK_NEXT;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return VK_CONTROL;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return VK_SHIFT;
    default:
        return 0;
    }
}

// The hints come before SDL_Init because SDL reads the video driver's settings while it starts.
std::unique_ptr<SdlPresenter> SdlPresenter::create(const Options& options) {
    // SDL would otherwise ask an X11 compositor to step aside for this window.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // The click that brings the window to the front also counts as a tap.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The screen is drawn pixel by pixel into the window's own framebuffer: no graphics driver
    // (and none of its threads) is needed for 240 x 320 pixels.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    quietSoundLibraries();
    // Without a runtime folder no Wayland server can be reached but by a full path, and the
    // Wayland library would only complain about the folder on stderr: X11 alone is tried.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((runtime == nullptr || *runtime == '\0') && (wayland == nullptr || *wayland != '/')) {
        // A plain hint gives way to the environment variable of the same name, so a driver chosen
        // in SDL_VIDEODRIVER still wins.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr,
                     "quintarole: no display to open a window on (%s).\n"
                     "Run it in a desktop session, or without a window: quintarole --headless\n",
                     SDL_GetError());
        return nullptr;
    }
    // SDL falls back to drawing into memory when it finds no display; unless that was asked for,
    // a player would see nothing, so it counts as no display.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (std::getenv("SDL_VIDEODRIVER") == nullptr && driver != nullptr &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        // No presenter exists yet to do this. From the next step on its destructor ends SDL, also
        // when the window cannot be opened.
        SDL_Quit();
        std::fprintf(stderr, "quintarole: no display to open a window on (no X11 or Wayland server: "
                             "check DISPLAY or WAYLAND_DISPLAY).\n"
                             "Run it in a desktop session, or without a window: quintarole --headless\n");
        return nullptr;
    }
    std::unique_ptr<SdlPresenter> presenter(new SdlPresenter(options));
    if (!presenter->openWindow()) {
        std::fprintf(stderr, "quintarole: cannot open a window (%s).\n", SDL_GetError());
        return nullptr;
    }
    return presenter;
}

SdlPresenter::SdlPresenter(const Options& options) {
    // 0 is kept and means that openWindow picks the zoom.
    geometry_.scale = std::clamp(options.scale, 0, 8);
    // Brings any number of degrees into 0 to 359: -90 becomes 270 and 450 becomes 90. What is not
    // a quarter turn, such as 45, becomes 0.
    const int degrees = ((options.orientation % 360) + 360) % 360;
    geometry_.orientation = degrees % 90 == 0 ? degrees : 0;
    wakeEvent_ = SDL_RegisterEvents(1);
    arrow_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    wait_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_WAIT);
    // Black until the first frame, so redraw() always has a whole screen to read.
    frame_.assign(static_cast<std::size_t>(ScreenWidth) * ScreenHeight, 0);
}

// SDL_Quit comes last because the calls before it still need SDL running.
SdlPresenter::~SdlPresenter() {
    if (audioDevice_ != 0) {
        SDL_CloseAudioDevice(audioDevice_);
    }
    if (arrow_ != nullptr) {
        SDL_FreeCursor(arrow_);
    }
    if (wait_ != nullptr) {
        SDL_FreeCursor(wait_);
    }
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
    }
    SDL_Quit();
}

// A device of 0 means no sound, and the methods that play then do nothing. A failure here is
// reported once and is not fatal.
void SdlPresenter::openAudio() {
    SDL_AudioSpec want{};
    want.freq = DeviceRate;
    want.format = AUDIO_S16SYS;
    want.channels = DeviceChannels;
    // About 23 ms of sound at 44100 frames a second.
    want.samples = 1024;
    SDL_AudioSpec have{};
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        // The final 0 allows no changes to the format: SDL converts for other hardware itself, so
        // the queue can rely on 16-bit samples.
        audioDevice_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    }
    if (audioDevice_ == 0) {
        std::fprintf(stderr, "quintarole: no sound device (%s); playing without sound\n", SDL_GetError());
        return;
    }
    audioRate_ = have.freq;
    audioChannels_ = have.channels;
    // SDL opens a device paused; without this the queue would fill and stay silent.
    SDL_PauseAudioDevice(audioDevice_, 0);
}

// Ends sound for the rest of the run, as `audioTried_` keeps the device from being opened again.
// The check at the top makes a second call silent.
void SdlPresenter::loseAudio() {
    if (audioDevice_ == 0) {
        return;
    }
    SDL_CloseAudioDevice(audioDevice_);
    audioDevice_ = 0;
    std::fprintf(stderr, "quintarole: the sound device is gone; playing without sound\n");
}

void SdlPresenter::audioDeviceRemoved(std::uint32_t device, bool capture) {
    // Recording devices and other outputs may come and go without touching ours.
    if (!capture && device == audioDevice_) {
        loseAudio();
    }
}

bool SdlPresenter::openWindow() {
    // Hidden until the first frame: a second copy of the program only hands over to the first.
    // Centred, but with its top-left corner on the desktop when it is larger than the desktop.
    int x = SDL_WINDOWPOS_CENTERED;
    int y = SDL_WINDOWPOS_CENTERED;
    SDL_Rect usable;
    const bool known = SDL_GetDisplayUsableBounds(0, &usable) == 0;
    // Set before the zoom is chosen, because totalWidth() counts the panel in.
    geometry_.panel = sidePanel() != nullptr && sidePanel()->shown();
    if (geometry_.scale == 0) {
        // When the desktop's size is not known the zoom is 2 and SDL centres the window.
        geometry_.scale = known ? Geometry::fittingScale(usable.w, usable.h) : 2;
        // With the panel beside it the screen may have to take a smaller zoom to fit.
        while (known && geometry_.scale > 1 && geometry_.totalWidth() > usable.w) {
            --geometry_.scale;
        }
    }
    if (known) {
        // The max keeps the corner on the desktop: a window of 1200 in a free width of 1000 starts
        // at usable.x, not 100 pixels to its left.
        x = usable.x + std::max(0, (usable.w - geometry_.totalWidth()) / 2);
        y = usable.y + std::max(0, (usable.h - geometry_.totalHeight()) / 2);
    }
    window_ = SDL_CreateWindow("Quintarole", x, y, geometry_.totalWidth(), geometry_.totalHeight(),
                               SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (window_ == nullptr) {
        return false;
    }
    keepWholeScreen();
    return true;
}

// Stops the window from being made smaller than the screen at zoom 1. It works on a copy, so the
// current zoom stays, and it has to run again after a turn or a change of the panel, as both
// change that size.
void SdlPresenter::keepWholeScreen() {
    Geometry smallest = geometry_;
    smallest.scale = 1;
    SDL_SetWindowMinimumSize(window_, smallest.totalWidth(), smallest.totalHeight());
}

// The picture is copied, so the window can be drawn again later, after being uncovered or resized,
// without the program's help. Only the part that both sizes cover is taken.
void SdlPresenter::present(const Frame& frame) {
    const int rows = std::min(frame.height, ScreenHeight);
    const int columns = std::min(frame.width, ScreenWidth);
    for (int y = 0; y < rows; ++y) {
        std::copy_n(frame.pixels + static_cast<std::size_t>(y) * frame.width, columns,
                    frame_.data() + static_cast<std::size_t>(y) * ScreenWidth);
    }
    if (sidePanel() != nullptr) {
        sidePanel()->screenChanged();
    }
    if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) == 0) {
        SDL_ShowWindow(window_);
        // The sound device is opened with the window first shown, not before: a second copy,
        // which only brings the first one forward, then says nothing of sound.
        if (!audioTried_) {
            // Set before the attempt, so a machine without sound is not asked again.
            audioTried_ = true;
            openAudio();
        }
    }
    redraw();
}

void SdlPresenter::redraw() {
    // Fetched for each drawing because SDL makes the old surface invalid when the window changes
    // size.
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) {
        return;
    }
    const int width = geometry_.windowWidth();
    const int height = geometry_.windowHeight();
    scaled_.resize(static_cast<std::size_t>(width) * height);
    geometry_.compose(Frame{frame_.data(), ScreenWidth, ScreenHeight}, scaled_.data());
    const int panelWidth = geometry_.panel ? SidePanelWidth * geometry_.scale : 0;
    const int panelHeight = ScreenHeight * geometry_.scale;
    if (geometry_.panel) {
        // Cleared each time, so what the panel leaves undrawn is black and nothing of the last
        // picture stays.
        panel_.assign(static_cast<std::size_t>(SidePanelWidth) * ScreenHeight, 0);
        sidePanel()->draw(panel_.data());
        panelScaled_.resize(static_cast<std::size_t>(panelWidth) * panelHeight);
        for (int y = 0; y < panelHeight; ++y) {
            for (int x = 0; x < panelWidth; ++x) {
                // Dividing by the zoom repeats the pixels: at zoom 2, rows 0 and 1 both come from
                // row 0.
                panelScaled_[static_cast<std::size_t>(y) * panelWidth + x] =
                    panel_[static_cast<std::size_t>(y / geometry_.scale) * SidePanelWidth +
                           x / geometry_.scale];
            }
        }
    }
    // The black fill is needed only where some of the window stays uncovered: at the borders, or
    // below a turned screen that is shorter than the panel.
    const bool bordered = geometry_.left > 0 || geometry_.top > 0 || surface->w > width + panelWidth ||
                          surface->h > height || geometry_.totalHeight() > height;
    if (bordered) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        return;
    }
    // The window may not have taken its new size yet after a turn of the screen.
    const int left = std::min(geometry_.left, surface->w);
    // With both corners held inside the surface, the sizes passed below cannot be negative or run
    // past its end.
    const int top = std::min(geometry_.top, surface->h);
    // Rows are counted in `pitch` bytes, which can be more than the width times the bytes of a
    // pixel.
    auto* corner = static_cast<std::uint8_t*>(surface->pixels) +
                   static_cast<std::ptrdiff_t>(top) * surface->pitch +
                   static_cast<std::ptrdiff_t>(left) * surface->format->BytesPerPixel;
    // Converts from 32-bit pixels to whatever format the window has, cut to what the surface can
    // hold.
    SDL_ConvertPixels(std::min(width, surface->w - left), std::min(height, surface->h - top),
                      SDL_PIXELFORMAT_RGB888, scaled_.data(), width * 4, surface->format->format, corner,
                      surface->pitch);
    const int panelLeft = std::min(left + width, surface->w);
    if (geometry_.panel && panelLeft < surface->w) {
        auto* panelCorner = static_cast<std::uint8_t*>(surface->pixels) +
                            static_cast<std::ptrdiff_t>(top) * surface->pitch +
                            static_cast<std::ptrdiff_t>(panelLeft) * surface->format->BytesPerPixel;
        SDL_ConvertPixels(std::min(panelWidth, surface->w - panelLeft),
                          std::min(panelHeight, surface->h - top), SDL_PIXELFORMAT_RGB888,
                          panelScaled_.data(), panelWidth * 4, surface->format->format, panelCorner,
                          surface->pitch);
    }
    if (SDL_MUSTLOCK(surface)) {
        SDL_UnlockSurface(surface);
    }
    SDL_UpdateWindowSurface(window_);
}

// True means that `event` is filled; false means the time ran out or wake() was called. A negative
// timeout waits without limit and 0 only looks at what is there.
bool SdlPresenter::waitInput(InputEvent& event, int timeoutMs) {
    const Uint64 start = SDL_GetTicks64();
    for (;;) {
        // Looked at first because one SDL event can give several of ours: Return gives a key and a
        // character.
        if (!pending_.empty()) {
            event = pending_.front();
            pending_.pop_front();
            return true;
        }
        SDL_Event e;
        int got = 0;
        if (timeoutMs < 0) {
            got = SDL_WaitEvent(&e);
        } else {
            // Measured from the start of the call, so events that give nothing do not stretch the
            // wait: after 30 of 100 ms, 70 are left.
            const Uint64 spent = SDL_GetTicks64() - start;
            const int left =
                spent >= static_cast<Uint64>(timeoutMs) ? 0 : timeoutMs - static_cast<int>(spent);
            got = left == 0 ? SDL_PollEvent(&e) : SDL_WaitEventTimeout(&e, left);
        }
        if (got == 0) {
            return false;
        }
        if (e.type == wakeEvent_) {
            // Cleared when the event is taken out, so that the next wake() can queue a new one.
            wakePending_.store(false);
            return false;
        }
        // May add nothing, one event or several; the loop then looks at the queue again.
        translate(e);
    }
}

void SdlPresenter::translate(const SDL_Event& e) {
    InputEvent out;
    // Mouse events carry no modifier state, so it is asked of SDL; the key events below use their
    // own.
    const bool control = (SDL_GetModState() & KMOD_CTRL) != 0;
    const bool shift = (SDL_GetModState() & KMOD_SHIFT) != 0;
    switch (e.type) {
    case SDL_QUIT: // the window's close button, and an interrupt from the terminal
        out.kind = InputEvent::Kind::Close;
        pending_.push_back(out);
        break;
    case SDL_AUDIODEVICEREMOVED:
        audioDeviceRemoved(e.adevice.which, e.adevice.iscapture != 0);
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            // Comes for sizes set by the user and by this program alike; it is how a change to or
            // from full screen gets its zoom.
            geometry_.fitInto(e.window.data1, e.window.data2);
            redraw();
        } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
            redraw();
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (e.button.button != SDL_BUTTON_LEFT) {
            break;
        }
        // Asked only while the pointer is up: a drag that began on the screen and ends over the
        // panel still has to give the program its PointerUp.
        if (int x = 0, y = 0; !pointerDown_ && geometry_.toPanel(e.button.x, e.button.y, x, y)) {
            if (e.type == SDL_MOUSEBUTTONDOWN) {
                sidePanel()->tap(x, y);
                redraw();
            }
            break;
        }
        pointerDown_ = e.type == SDL_MOUSEBUTTONDOWN;
        out.kind = pointerDown_ ? InputEvent::Kind::PointerDown : InputEvent::Kind::PointerUp;
        geometry_.toScreen(e.button.x, e.button.y, out.x, out.y);
        out.control = control;
        out.shift = shift;
        pending_.push_back(out);
        break;
    case SDL_MOUSEMOTION:
        // The program gets moves only while the button is held, as from a pen on glass.
        if (!pointerDown_) {
            break;
        }
        out.kind = InputEvent::Kind::PointerMove;
        geometry_.toScreen(e.motion.x, e.motion.y, out.x, out.y);
        pending_.push_back(out);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const SDL_Keycode sym = e.key.keysym.sym;
        if (sym == SDLK_F11 ||
            ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (e.key.keysym.mod & KMOD_ALT) != 0)) {
            // Repeats are ignored, or holding the key would switch back and forth. The release is
            // swallowed as well, so the program sees nothing of the key.
            if (e.type == SDL_KEYDOWN && e.key.repeat == 0) {
                toggleFullScreen();
            }
            break;
        }
        if (sym == SDLK_F2 && sidePanel() != nullptr) {
            if (e.type == SDL_KEYDOWN && e.key.repeat == 0) {
                toggleSidePanel();
            }
            break;
        }
        out.virtualKey = virtualKeyFor(e.key.keysym.sym);
        // Only the key event is lost here; text typed with such a key still comes through
        // SDL_TEXTINPUT.
        if (out.virtualKey == 0) {
            break;
        }
        // While the panel is shown it is offered each press first. The release after a press it
        // took is swallowed too, so the program gets no KeyUp without its KeyDown.
        if (geometry_.panel && (e.type == SDL_KEYDOWN ? sidePanel()->key(out.virtualKey) : panelKeyDown_)) {
            panelKeyDown_ = e.type == SDL_KEYDOWN;
            redraw();
            break;
        }
        out.kind = e.type == SDL_KEYDOWN ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
        out.control = (e.key.keysym.mod & KMOD_CTRL) != 0;
        out.shift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
        pending_.push_back(out);
        // Keys that give a character without text input, as the platform's key translation does.
        WCHAR character = 0;
        switch (out.virtualKey) {
        case VK_RETURN:
            character = u'\r';
            break;
        case VK_BACK:
            character = 8;
            break;
        case VK_TAB:
            character = u'\t';
            break;
        case VK_ESCAPE:
            character = 27;
            break;
        default:
            break;
        }
        // Queued after the key event, so the program sees the key first and its character second.
        // With Ctrl held there is no character.
        if (e.type == SDL_KEYDOWN && character != 0 && !out.control) {
            InputEvent text;
            text.kind = InputEvent::Kind::Character;
            text.character = character;
            pending_.push_back(text);
        }
        break;
    }
    case SDL_TEXTINPUT:
        // One event for each UTF-16 unit, so a character beyond the basic plane comes as two, its
        // surrogates in order.
        for (char16_t c : toUtf16(e.text.text)) {
            InputEvent text;
            text.kind = InputEvent::Kind::Character;
            text.character = c;
            pending_.push_back(text);
        }
        break;
    default:
        break;
    }
}

void SdlPresenter::wake() {
    // One wake event in the queue at a time is enough: it makes the wait end either way.
    if (wakePending_.exchange(true)) {
        return;
    }
    SDL_Event e{};
    e.type = wakeEvent_;
    if (SDL_PushEvent(&e) != 1) {
        // The event did not get into the queue; with the flag left set, every later wake() would
        // be dropped.
        wakePending_.store(false);
    }
}

// Converts the whole sound at once and replaces whatever is playing. `frames` counts one sample
// for each channel, so 1000 stereo frames are 4000 bytes.
void SdlPresenter::queueSamples(const std::int16_t* samples, int channels, int rate, std::size_t frames) {
    if (audioDevice_ == 0) {
        return;
    }
    SDL_AudioStream* stream =
        SDL_NewAudioStream(AUDIO_S16LSB, static_cast<Uint8>(channels), rate, AUDIO_S16SYS,
                           static_cast<Uint8>(audioChannels_), audioRate_);
    if (stream == nullptr) {
        std::fprintf(stderr, "quintarole: cannot convert a sound (%s)\n", SDL_GetError());
        return;
    }
    std::vector<std::uint8_t> out;
    // The flush brings out the tail that the converter would hold back for more input; without it
    // the end of the sound would be missing.
    if (SDL_AudioStreamPut(stream, samples, static_cast<int>(frames * channels * 2)) == 0 &&
        SDL_AudioStreamFlush(stream) == 0) {
        out.resize(static_cast<std::size_t>(SDL_AudioStreamAvailable(stream)));
        const int got = SDL_AudioStreamGet(stream, out.data(), static_cast<int>(out.size()));
        out.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    SDL_FreeAudioStream(stream);
    // A new sound cuts off the old one instead of waiting behind it.
    SDL_ClearQueuedAudio(audioDevice_);
    if (!out.empty() && SDL_QueueAudio(audioDevice_, out.data(), static_cast<Uint32>(out.size())) != 0) {
        // A device that takes no more data is treated as gone.
        loseAudio();
    }
}

void SdlPresenter::playWave(const void* data, std::size_t size) {
    if (audioDevice_ == 0) {
        return;
    }
    // Null data means silence: what is playing stops and nothing follows.
    if (data == nullptr) {
        SDL_ClearQueuedAudio(audioDevice_);
        return;
    }
    Wave wave;
    std::string error;
    if (!parseWave(data, size, wave, error)) {
        std::fprintf(stderr, "quintarole: cannot play a sound: %s\n", error.c_str());
        return;
    }
    // The samples may sit at an odd address inside the image; copy them out aligned.
    std::vector<std::int16_t> samples(wave.bytes / 2);
    // parseWave has cut the length to whole frames, so the bytes fill the vector exactly.
    std::memcpy(samples.data(), wave.samples, wave.bytes);
    queueSamples(samples.data(), wave.channels, wave.rate, samples.size() / wave.channels);
}

// The kind of beep makes no difference here; the caller brings the sound to play.
void SdlPresenter::beep(UINT, const void* wave, std::size_t size) {
    playWave(wave, size);
}

void SdlPresenter::setCursor(CursorShape shape) {
    SDL_Cursor* cursor = shape == CursorShape::Wait ? wait_ : arrow_;
    // Without the cursor, the one in use stays.
    if (cursor != nullptr) {
        SDL_SetCursor(cursor);
    }
}

void SdlPresenter::raise() {
    SDL_ShowWindow(window_);
    // Brings the window back if it was minimised, which raising alone does not promise.
    SDL_RestoreWindow(window_);
    SDL_RaiseWindow(window_);
}

void SdlPresenter::setOrientation(int degrees) {
    degrees = ((degrees % 360) + 360) % 360;
    // Odd angles are ignored, and so is the present one, which would only resize and move the
    // window for nothing.
    if (degrees % 90 != 0 || degrees == geometry_.orientation) {
        return;
    }
    geometry_.orientation = degrees;
    // The minimum changes before the size because SDL holds a new size to it: at zoom 1, going
    // from 240 x 320 to 320 x 240 would keep the old height of 320.
    keepWholeScreen();
    fitWindow();
}

// In full screen the window's size is fixed and the zoom follows it; otherwise the zoom stays and
// the window changes.
void SdlPresenter::fitWindow() {
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    if (fullScreen_) {
        geometry_.fitInto(width, height);
    } else {
        geometry_.left = 0;
        geometry_.top = 0;
        SDL_SetWindowSize(window_, geometry_.totalWidth(), geometry_.totalHeight());
        // Gets the size from before the change, to keep the window's middle in place.
        keepOnDisplay(width, height);
    }
    if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) != 0) {
        redraw();
    }
}

// Callers make sure that there is a panel. Its state is read back after the request, so
// `geometry_` follows what the panel reports.
void SdlPresenter::toggleSidePanel() {
    sidePanel()->setShown(!geometry_.panel);
    geometry_.panel = sidePanel()->shown();
    if (fullScreen_) {
        // The window that full screen gives back grows or shrinks by the panel too.
        windowed_[2] += (geometry_.panel ? 1 : -1) * SidePanelWidth * windowedScale_;
        // The panel needs 320 rows at the window's own zoom, more than a turned screen has: at
        // zoom 2, a height of 480 becomes 640.
        windowed_[3] = std::max(windowed_[3], geometry_.panel ? ScreenHeight * windowedScale_ : 0);
    }
    keepWholeScreen();
    fitWindow();
}

void SdlPresenter::keepOnDisplay(int oldWidth, int oldHeight) {
    const int width = geometry_.totalWidth();
    const int height = geometry_.totalHeight();
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    // Around the same middle, then pushed inside the display's free area as far as it fits.
    x += (oldWidth - width) / 2;
    // Half the difference goes to each side: a window growing from 480 to 720 across moves 120 to
    // the left.
    y += (oldHeight - height) / 2;
    SDL_Rect usable;
    const int display = SDL_GetWindowDisplayIndex(window_);
    if (display >= 0 && SDL_GetDisplayUsableBounds(display, &usable) == 0) {
        // The max is applied last, so a window too large for the display keeps its top-left corner
        // in view and runs over on the other side.
        x = std::max(usable.x, std::min(x, usable.x + usable.w - width));
        y = std::max(usable.y, std::min(y, usable.y + usable.h - height));
    }
    SDL_SetWindowPosition(window_, x, y);
}

void SdlPresenter::toggleFullScreen() {
    // A window without a frame over the whole display: it does not need a window manager that
    // knows full screens, and desktops treat it as one.
    if (!fullScreen_) {
        SDL_Rect bounds;
        const int display = SDL_GetWindowDisplayIndex(window_);
        if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0) {
            // Without the display's bounds the window stays as it is, and so does `fullScreen_`.
            return;
        }
        SDL_GetWindowPosition(window_, &windowed_[0], &windowed_[1]);
        SDL_GetWindowSize(window_, &windowed_[2], &windowed_[3]);
        // Kept apart because the fit to full screen overwrites the zoom, and toggleSidePanel needs
        // the old one to correct the saved size.
        windowedScale_ = geometry_.scale;
        SDL_SetWindowBordered(window_, SDL_FALSE);
        SDL_SetWindowPosition(window_, bounds.x, bounds.y);
        SDL_SetWindowSize(window_, bounds.w, bounds.h);
        SDL_RaiseWindow(window_);
    } else {
        SDL_SetWindowBordered(window_, SDL_TRUE);
        SDL_SetWindowSize(window_, windowed_[2], windowed_[3]);
        SDL_SetWindowPosition(window_, windowed_[0], windowed_[1]);
    }
    fullScreen_ = !fullScreen_;
    // The new size comes as a window event, which fits the screen into it at a whole zoom.
}

void SdlPresenter::setIcon(HICON icon) {
    std::vector<std::uint32_t> pixels;
    int width = 0;
    int height = 0;
    if (!platform::iconImage(icon, pixels, width, height)) {
        return;
    }
    // The surface uses the vector's memory and has no copy, so `pixels` must live until it is
    // freed. SDL_SetWindowIcon makes its own copy, which is why it can be freed right after.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), width, height, 32, width * 4,
                                                              SDL_PIXELFORMAT_ARGB8888);
    if (surface != nullptr) {
        SDL_SetWindowIcon(window_, surface);
        SDL_FreeSurface(surface);
    }
}

} // namespace platform::sdl
