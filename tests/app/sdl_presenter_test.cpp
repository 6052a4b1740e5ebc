// The desktop presenter's own arithmetic: the turned and zoomed window, WAVE images and tones.
#include "platform/sdl/sdl_presenter.h"
#include "platform/system/sound.h"
#include "platform/wm/window.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

using platform::sdl::Geometry;
using platform::sdl::Wave;

TEST(SdlGeometry, WindowCornersLandOnTheRightScreenCorners) {
    const struct {
        int orientation;
        int width, height;
        // Screen pixels under the window's top-left and top-right corners.
        int topLeftX, topLeftY, topRightX, topRightY;
    } cases[] = {
        {0, 480, 640, 0, 0, 239, 0},
        {90, 640, 480, 0, 319, 0, 0}, // turned clockwise: the screen's left edge is on top
        {180, 480, 640, 239, 319, 0, 319},
        {270, 640, 480, 239, 0, 239, 319},
    };
    for (const auto& c : cases) {
        const Geometry g{2, c.orientation};
        EXPECT_EQ(g.windowWidth(), c.width) << c.orientation;
        EXPECT_EQ(g.windowHeight(), c.height) << c.orientation;
        int x = -1;
        int y = -1;
        g.toScreen(0, 0, x, y);
        EXPECT_EQ(x, c.topLeftX) << c.orientation;
        EXPECT_EQ(y, c.topLeftY) << c.orientation;
        g.toScreen(c.width - 1, 0, x, y);
        EXPECT_EQ(x, c.topRightX) << c.orientation;
        EXPECT_EQ(y, c.topRightY) << c.orientation;
        // A pointer dragged out of the window stays on the screen's edge.
        g.toScreen(c.width + 50, -30, x, y);
        EXPECT_EQ(x, c.topRightX) << c.orientation;
        EXPECT_EQ(y, c.topRightY) << c.orientation;
    }
}

namespace {

struct Mapping {
    int wrong = 0;         // picture pixels that do not show the screen pixel a tap there maps to
    std::size_t shown = 0; // distinct screen pixels in the picture
};

// Composes a screen whose every pixel has its own value and maps every picture pixel back.
Mapping mapEveryPixel(const Geometry& g) {
    std::vector<std::uint32_t> screen(platform::ScreenWidth * platform::ScreenHeight);
    for (std::size_t i = 0; i < screen.size(); ++i) {
        screen[i] = static_cast<std::uint32_t>(i);
    }
    std::vector<std::uint32_t> picture(static_cast<std::size_t>(g.windowWidth()) * g.windowHeight());
    g.compose(platform::Frame{screen.data(), platform::ScreenWidth, platform::ScreenHeight}, picture.data());
    Mapping m;
    for (int py = 0; py < g.windowHeight(); ++py) {
        for (int px = 0; px < g.windowWidth(); ++px) {
            int x = 0;
            int y = 0;
            g.toScreen(g.left + px, g.top + py, x, y);
            m.wrong += picture[static_cast<std::size_t>(py) * g.windowWidth() + px] !=
                       screen[static_cast<std::size_t>(y) * platform::ScreenWidth + x];
        }
    }
    m.shown = std::set<std::uint32_t>(picture.begin(), picture.end()).size();
    return m;
}

} // namespace

TEST(SdlGeometry, TheWindowShowsUnderEachPointThePixelThePointerMapsTo) {
    for (int orientation : {0, 90, 180, 270}) {
        for (int scale : {1, 3}) {
            const Mapping m = mapEveryPixel(Geometry{scale, orientation});
            EXPECT_EQ(m.wrong, 0) << orientation << " at scale " << scale;
            // Every screen pixel shows, as a whole block of scale x scale window pixels.
            EXPECT_EQ(m.shown, static_cast<std::size_t>(platform::ScreenWidth * platform::ScreenHeight));
        }
    }
}

// By itself the window takes the largest whole zoom that fits the display upright and turned.
TEST(SdlGeometry, TheDefaultZoomIsTheLargestThatFitsTheDisplay) {
    const struct {
        int width, height, scale;
    } cases[] = {{1280, 1024, 3}, {1920, 1040, 3}, {2560, 1400, 4},
                 {800, 600, 1},   {200, 150, 1},   {9000, 9000, 8}};
    for (const auto& c : cases) {
        EXPECT_EQ(Geometry::fittingScale(c.width, c.height), c.scale) << c.width << " x " << c.height;
    }
}

// A window made larger keeps whole pixels: the largest zoom that fits, with even borders, and every
// window pixel of the picture maps back to the screen pixel drawn there.
TEST(SdlGeometry, AResizedWindowShowsWholePixelsCentredAndMapsTapsThroughThem) {
    const struct {
        int orientation, width, height;
        int scale, left, top;
    } cases[] = {
        {0, 480, 640, 2, 0, 0},       {0, 500, 700, 2, 10, 30}, {0, 1000, 1000, 3, 140, 20},
        {90, 1000, 1000, 3, 20, 140}, {0, 241, 321, 1, 0, 0},   {0, 200, 200, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " at " +
                     std::to_string(c.orientation));
        Geometry g{2, c.orientation};
        g.fitInto(c.width, c.height);
        EXPECT_EQ(g.scale, c.scale);
        EXPECT_EQ(g.left, c.left);
        EXPECT_EQ(g.top, c.top);
        EXPECT_EQ(mapEveryPixel(g).wrong, 0);
        // A tap on the border maps to the screen's nearest edge pixel.
        int x = -1;
        int y = -1;
        g.toScreen(0, 0, x, y);
        int cornerX = -1;
        int cornerY = -1;
        g.toScreen(g.left, g.top, cornerX, cornerY);
        EXPECT_EQ(x, cornerX);
        EXPECT_EQ(y, cornerY);
    }
}

namespace {

// A WAVE image: the format chunk, any extra chunks, then the data chunk.
std::vector<std::uint8_t> waveImage(int format, int channels, int rate, int bits, std::size_t dataBytes,
                                    const std::string& extra = "", long dataLengthOverride = -1) {
    std::string out;
    auto le = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out += static_cast<char>(v >> (8 * i));
        }
    };
    out += "RIFF";
    le(0, 4);
    out += "WAVE";
    out += extra;
    out += "fmt ";
    le(16, 4);
    le(static_cast<std::uint32_t>(format), 2);
    le(static_cast<std::uint32_t>(channels), 2);
    le(static_cast<std::uint32_t>(rate), 4);
    le(static_cast<std::uint32_t>(rate * channels * bits / 8), 4);
    le(static_cast<std::uint32_t>(channels * bits / 8), 2);
    le(static_cast<std::uint32_t>(bits), 2);
    out += "data";
    le(static_cast<std::uint32_t>(dataLengthOverride >= 0 ? dataLengthOverride
                                                          : static_cast<long>(dataBytes)),
       4);
    out.append(dataBytes, '\x11');
    std::vector<std::uint8_t> image(out.begin(), out.end());
    const auto riff = static_cast<std::uint32_t>(image.size() - 8);
    for (int i = 0; i < 4; ++i) {
        image[4 + i] = static_cast<std::uint8_t>(riff >> (8 * i));
    }
    return image;
}

} // namespace

TEST(SdlWave, SixteenBitPcmIsRead) {
    // An odd-sized chunk before the format is skipped with its pad byte.
    const std::string list("LIST\x03\0\0\0abc\0", 12);
    const std::vector<std::uint8_t> mono = waveImage(1, 1, 22050, 16, 1000, list);
    Wave wave;
    std::string error;
    ASSERT_TRUE(platform::sdl::parseWave(mono.data(), mono.size(), wave, error)) << error;
    EXPECT_EQ(wave.channels, 1);
    EXPECT_EQ(wave.rate, 22050);
    EXPECT_EQ(wave.bytes, 1000u);
    EXPECT_EQ(wave.samples, mono.data() + mono.size() - 1000);

    // A stereo image keeps whole frames only.
    const std::vector<std::uint8_t> stereo = waveImage(0xFFFE, 2, 48000, 16, 1002);
    ASSERT_TRUE(platform::sdl::parseWave(stereo.data(), stereo.size(), wave, error)) << error;
    EXPECT_EQ(wave.channels, 2);
    EXPECT_EQ(wave.bytes, 1000u);
}

TEST(SdlWave, AnythingElseIsRefusedWithAReason) {
    const struct {
        std::vector<std::uint8_t> image;
        const char* reason;
    } cases[] = {
        {{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, "not a RIFF WAVE"},
        {waveImage(1, 1, 8000, 8, 100), "16-bit PCM"},
        {waveImage(3, 1, 8000, 16, 100), "16-bit PCM"},
        {waveImage(1, 3, 8000, 16, 120), "mono or stereo"},
        {waveImage(1, 1, 0, 16, 100), "mono or stereo"},
        {waveImage(1, 1, 8000, 16, 100, "", 5000), "past the end"},
        {waveImage(1, 1, 8000, 16, 100, std::string("data\0\0\0\0", 8)), "before the format"},
    };
    for (const auto& c : cases) {
        Wave wave;
        std::string error;
        EXPECT_FALSE(platform::sdl::parseWave(c.image.data(), c.image.size(), wave, error)) << c.reason;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // Cut off inside the format chunk.
    const std::vector<std::uint8_t> whole = waveImage(1, 1, 8000, 16, 100);
    Wave wave;
    std::string error;
    EXPECT_FALSE(platform::sdl::parseWave(whole.data(), 30, wave, error));
}

TEST(SdlBeep, EachKindIsAShortToneOfItsOwnThatStartsAndEndsSilent) {
    std::set<std::vector<std::int16_t>> tones;
    for (UINT kind :
         {MB_OK, MB_ICONHAND, MB_ICONQUESTION, MB_ICONEXCLAMATION, MB_ICONASTERISK, 0xFFFFFFFFu}) {
        // The image the presenters play, read as the desktop presenter reads it.
        const std::vector<std::uint8_t>& image = platform::messageBeepWave(kind);
        EXPECT_EQ(&image, &platform::messageBeepWave(kind)) << "made once";
        Wave wave;
        std::string error;
        ASSERT_TRUE(platform::sdl::parseWave(image.data(), image.size(), wave, error)) << error;
        ASSERT_EQ(wave.channels, 1);
        std::vector<std::int16_t> tone(wave.bytes / 2);
        std::memcpy(tone.data(), wave.samples, wave.bytes);
        ASSERT_GT(tone.size(), static_cast<std::size_t>(wave.rate) / 20) << kind;
        EXPECT_LT(tone.size(), static_cast<std::size_t>(wave.rate) / 2) << kind;
        EXPECT_EQ(tone.front(), 0) << kind;
        EXPECT_EQ(tone.back(), 0) << kind;
        EXPECT_GT(*std::max_element(tone.begin(), tone.end()), 4000) << kind;
        tones.insert(tone);
    }
    EXPECT_EQ(tones.size(), 6u);
}

// SDL's video start opens the session bus in this process, and libdbus keeps an allocation of its
// own to the end of the process; the leak checker of the sanitizer build is told to leave it.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

// A sound device that goes away in play: said once, and every later sound is silent.
TEST(SdlSound, ADeviceThatGoesAwayLeavesTheGameSilentAndSaysSoOnce) {
    apptest::VirtualDisplay display;
    ASSERT_TRUE(display.ok());
    apptest::TempDir runtime;
    setenv("DISPLAY", display.name().c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    testing::internal::CaptureStderr();
    std::unique_ptr<platform::sdl::SdlPresenter> presenter = platform::sdl::SdlPresenter::create({});
    ASSERT_NE(presenter, nullptr) << testing::internal::GetCapturedStderr();
    // The device opens with the first frame.
    EXPECT_EQ(presenter->soundDevice(), 0u);
    const std::vector<std::uint32_t> pixels(platform::ScreenWidth * platform::ScreenHeight);
    presenter->present(platform::Frame{pixels.data(), platform::ScreenWidth, platform::ScreenHeight});
    const std::uint32_t device = presenter->soundDevice();
    ASSERT_NE(device, 0u);
    const std::vector<std::uint8_t>& asterisk = platform::messageBeepWave(MB_ICONASTERISK);
    presenter->beep(MB_ICONASTERISK, asterisk.data(), asterisk.size());
    presenter->audioDeviceRemoved(device + 1, false); // another device
    presenter->audioDeviceRemoved(device, true);      // a microphone of the same number
    EXPECT_EQ(presenter->soundDevice(), device);
    presenter->audioDeviceRemoved(device, false);
    EXPECT_EQ(presenter->soundDevice(), 0u);
    const std::vector<std::uint8_t>& hand = platform::messageBeepWave(MB_ICONHAND);
    presenter->beep(MB_ICONHAND, hand.data(), hand.size());
    const std::vector<std::uint8_t> wave = waveImage(1, 1, 22050, 16, 400);
    presenter->playWave(wave.data(), wave.size());
    presenter->playWave(nullptr, 0);
    presenter->audioDeviceRemoved(device, false);
    presenter.reset();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "quintarole: the sound device is gone; playing without sound\n");
}
