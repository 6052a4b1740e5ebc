// The desktop presenter: the handheld's screen in a real window, scaled up, with the mouse as the
// stylus, the keyboard, and sound. The only part of the program that includes SDL.
#pragma once

#include "platform/wm/presenter.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;
struct SDL_Cursor;
union SDL_Event;

namespace platform::sdl {

struct Options {
    int scale = 0;       // integer zoom of the 240 x 320 screen, 1..8; 0: the largest that fits the display
    int orientation = 0; // the emulated screen's starting position in degrees: 0, 90, 180 or 270
};

// The pure arithmetic of the window, apart from SDL so that it can be tested.
struct Geometry {
    int scale = 2;
    int orientation = 0;
    // Where the zoomed screen sits in a window made larger than it, with even borders around it.
    int left = 0;
    int top = 0;
    bool panel = false; // the side panel shows right of the screen, zoomed alike

    bool turned() const { return orientation == 90 || orientation == 270; }
    // The zoomed screen's size: the window's own, unless the window was made larger.
    int windowWidth() const { return (turned() ? ScreenHeight : ScreenWidth) * scale; }
    int windowHeight() const { return (turned() ? ScreenWidth : ScreenHeight) * scale; }
    // The screen and the side panel beside it, when it shows.
    int totalWidth() const { return windowWidth() + (panel ? SidePanelWidth * scale : 0); }
    int totalHeight() const { return std::max(windowHeight(), panel ? ScreenHeight * scale : 0); }
    // A point of the window to the panel pixel under it; false when it is not on the panel.
    bool toPanel(int windowX, int windowY, int& x, int& y) const;
    // The largest whole zoom, 1 to 8, at which the screen fits an area of width x height upright and
    // turned alike, so that turning it never makes the window outgrow the display.
    static int fittingScale(int width, int height);
    // Takes the largest whole zoom (at least 1) that fits a window of width x height, centred in it.
    void fitInto(int width, int height);
    // A point of the window to the portrait screen pixel under it, clamped to the screen.
    void toScreen(int windowX, int windowY, int& x, int& y) const;
    // Draws the portrait frame turned clockwise by the orientation and zoomed into `out`,
    // windowWidth() x windowHeight() pixels of 0x00RRGGBB (without the borders).
    void compose(const Frame& frame, std::uint32_t* out) const;
};

// A RIFF WAVE image of 16-bit PCM, as SDL's converter wants it.
struct Wave {
    int channels = 0;
    int rate = 0;
    const std::uint8_t* samples = nullptr; // little-endian signed 16-bit, interleaved
    std::size_t bytes = 0;
};
// Reads the header of a WAVE image; false (and `error` says why) when it is not 16-bit PCM with
// one or two channels, or is cut short.
bool parseWave(const void* data, std::size_t size, Wave& wave, std::string& error);

// Maps an SDL key code to the platform's virtual key; 0 when the program has no use for it.
UINT virtualKeyFor(std::int32_t sdlKey);

class SdlPresenter final : public Presenter {
  public:
    // Opens the display and the audio device; null, with the reason on stderr, when there is no
    // display. Without a sound device it plays silently and says so once. The window itself appears with the
    // first frame, so that a second copy of the program, which only hands over to the first, never shows one.
    static std::unique_ptr<SdlPresenter> create(const Options& options);
    ~SdlPresenter() override;

    void present(const Frame& frame) override;
    bool waitInput(InputEvent& event, int timeoutMs) override;
    void wake() override;
    void playWave(const void* data, std::size_t size) override;
    void beep(UINT kind, const void* wave, std::size_t size) override;
    void setCursor(CursorShape shape) override;
    void raise() override;
    void setIcon(HICON icon) override;
    int orientation() const override { return geometry_.orientation; }
    void setOrientation(int degrees) override;

    // The sound device, 0 while the game plays silently or before the first frame.
    std::uint32_t soundDevice() const { return audioDevice_; }
    // SDL says an audio device went away: when it is ours, the rest of the run is silent.
    void audioDeviceRemoved(std::uint32_t device, bool capture);

  private:
    explicit SdlPresenter(const Options& options);
    bool openWindow();
    // A window never smaller than the screen at its smallest zoom, the right way round.
    void keepWholeScreen();
    // Moves a window that changed its size so that it lies on its display where it fits there.
    void keepOnDisplay(int oldWidth, int oldHeight);
    // F11 and Alt+Enter: the whole display, the screen at a whole zoom in it, or the window again.
    void toggleFullScreen();
    // F2: the side panel beside the screen, or not; the window grows or shrinks by it.
    void toggleSidePanel();
    // A window of the screen (and the panel) at the zoom in force, kept on its display.
    void fitWindow();
    void openAudio();
    // The device went away or refused a sound: the rest of the run is silent, said once.
    void loseAudio();
    void redraw();
    void translate(const SDL_Event& event);
    void queueSamples(const std::int16_t* samples, int channels, int rate, std::size_t frames);

    Geometry geometry_;
    SDL_Window* window_ = nullptr;
    std::uint32_t audioDevice_ = 0;
    bool audioTried_ = false;
    int audioRate_ = 0;
    int audioChannels_ = 0;
    SDL_Cursor* arrow_ = nullptr;
    SDL_Cursor* wait_ = nullptr;
    std::uint32_t wakeEvent_ = 0;
    std::atomic<bool> wakePending_{false};
    bool pointerDown_ = false;
    bool fullScreen_ = false;
    int windowed_[4] = {};              // x, y, width and height of the window before it filled the display
    int windowedScale_ = 1;             // its zoom then
    std::vector<std::uint32_t> frame_;  // the last frame, portrait
    std::vector<std::uint32_t> scaled_; // the window's pixels
    std::vector<std::uint32_t> panel_;  // the side panel, unzoomed
    std::vector<std::uint32_t> panelScaled_;
    bool panelKeyDown_ = false; // the panel took the key now held: its release is the panel's too
    std::deque<InputEvent> pending_;
};

} // namespace platform::sdl
