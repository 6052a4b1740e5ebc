// The headless presenter: image files, input order and waking, and what the platform hands it
// (sounds, beeps, cursors, the display's orientation).
#include "platform/headless/headless_presenter.h"
#include "platform/system/display.h"
#include "platform/system/resource.h"
#include "platform/system/sound.h"
#include "platform/system/thread.h"
#include "platform/wm/window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

using platform::headless::HeadlessPresenter;
using platform::headless::PlayedSound;

namespace {

constexpr unsigned char testWave[] = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
const platform::ResourceEntry waveEntries[] = {
    {u"WAVE", u"IDR_TESTSOUND", testWave, sizeof testWave},
};
const platform::ResourceRegistrar waveRegistrar(waveEntries, 1);

std::uint32_t readBe32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::uint32_t referenceCrc(const unsigned char* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        }
    }
    return ~crc;
}

// Reads back what encodePng wrote: chunks with their checksums, stored deflate blocks, adler32.
std::vector<std::uint32_t> decodeStoredPng(const std::vector<unsigned char>& png, int& width, int& height) {
    EXPECT_EQ(std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8), 0);
    std::vector<unsigned char> zlib;
    std::size_t at = 8;
    while (at + 12 <= png.size()) {
        const std::uint32_t length = readBe32(&png[at]);
        const std::string type(reinterpret_cast<const char*>(&png[at + 4]), 4);
        EXPECT_EQ(readBe32(&png[at + 8 + length]), referenceCrc(&png[at + 4], length + 4)) << type;
        if (type == "IHDR") {
            width = static_cast<int>(readBe32(&png[at + 8]));
            height = static_cast<int>(readBe32(&png[at + 12]));
        } else if (type == "IDAT") {
            zlib.insert(zlib.end(), &png[at + 8], &png[at + 8 + length]);
        }
        at += 12 + length;
    }
    EXPECT_EQ(at, png.size());
    EXPECT_EQ((zlib[0] * 256 + zlib[1]) % 31, 0); // a valid zlib header
    std::vector<unsigned char> raw;
    std::size_t p = 2;
    bool last = false;
    int blocks = 0;
    while (!last) {
        last = (zlib[p] & 1) != 0;
        EXPECT_EQ(zlib[p] >> 1, 0); // stored
        const unsigned length = zlib[p + 1] | (zlib[p + 2] << 8);
        const unsigned inverse = zlib[p + 3] | (zlib[p + 4] << 8);
        EXPECT_EQ(length ^ 0xFFFF, inverse);
        raw.insert(raw.end(), &zlib[p + 5], &zlib[p + 5 + length]);
        p += 5 + length;
        ++blocks;
    }
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    EXPECT_EQ(readBe32(&zlib[p]), (b << 16) | a);
    EXPECT_EQ(p + 4, zlib.size());
    EXPECT_GT(blocks, 1); // a whole screen needs several blocks
    std::vector<std::uint32_t> pixels;
    const std::size_t row = 1 + 3 * static_cast<std::size_t>(width);
    for (int y = 0; y < height; ++y) {
        EXPECT_EQ(raw[y * row], 0); // no filter
        for (int x = 0; x < width; ++x) {
            const unsigned char* px = &raw[y * row + 1 + 3 * static_cast<std::size_t>(x)];
            pixels.push_back((std::uint32_t{px[0]} << 16) | (std::uint32_t{px[1]} << 8) | px[2]);
        }
    }
    return pixels;
}

} // namespace

TEST(Headless, TheFrameIsReadableAndSavesAsPngAndBmp) {
    HeadlessPresenter screen;
    EXPECT_EQ(screen.pixel(0, 0), 0xFFFFFFu);
    std::vector<std::uint32_t> pixels(240 * 320);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF;
    }
    screen.present(platform::Frame{pixels.data(), 240, 320});
    EXPECT_EQ(screen.frameCount(), 1);
    EXPECT_EQ(screen.pixel(7, 9), pixels[9 * 240 + 7]);
    EXPECT_EQ(screen.pixel(-1, 0), 0u);

    int w = 0, h = 0;
    const auto png = platform::headless::encodePng(pixels.data(), 240, 320);
    EXPECT_EQ(decodeStoredPng(png, w, h), pixels);
    EXPECT_EQ(w, 240);
    EXPECT_EQ(h, 320);

    const std::uint32_t small[] = {0x112233, 0x445566, 0x778899, 0xAABBCC, 0xDDEEFF, 0x000001};
    const auto bmp = platform::headless::encodeBmp(small, 3, 2);
    ASSERT_EQ(bmp.size(), 54u + 2 * 12); // rows of 9 bytes padded to 12
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[28], 24);
    // Bottom-up, blue first: the first row stored is the image's second.
    EXPECT_EQ(bmp[54], 0xCC);
    EXPECT_EQ(bmp[55], 0xBB);
    EXPECT_EQ(bmp[56], 0xAA);
    EXPECT_EQ(bmp[54 + 12], 0x33);

    const std::string dir = ::testing::TempDir();
    EXPECT_TRUE(screen.savePng(dir + "/headless.png"));
    EXPECT_TRUE(screen.saveBmp(dir + "/headless.bmp"));
    EXPECT_FALSE(screen.savePng("/nonexistent-folder/x.png"));
}

TEST(Headless, InputComesInOrderAndWakeEndsAWait) {
    HeadlessPresenter screen;
    screen.tap(3, 4);
    screen.key('Q', true);
    screen.close();
    platform::InputEvent e;
    using Kind = platform::InputEvent::Kind;
    const Kind expected[] = {Kind::PointerDown, Kind::PointerUp, Kind::KeyDown, Kind::KeyUp, Kind::Close};
    for (Kind k : expected) {
        ASSERT_TRUE(screen.waitInput(e, 0));
        EXPECT_EQ(e.kind, k);
    }
    EXPECT_FALSE(screen.waitInput(e, 0));

    std::thread waker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        screen.wake();
    });
    // Only the wake can end this wait: its bound is far beyond the life of the test.
    EXPECT_FALSE(screen.waitInput(e, 3600 * 1000));
    waker.join();
    // A wake that comes first ends the next wait.
    screen.wake();
    EXPECT_FALSE(screen.waitInput(e, -1));
}

TEST(Headless, SoundsAndBeepsReachThePresenter) {
    HeadlessPresenter screen;
    platform::setPresenter(&screen);
    EXPECT_TRUE(PlaySoundW(u"idr_testsound", platform::moduleInstance(), SND_RESOURCE | SND_ASYNC));
    EXPECT_FALSE(PlaySoundW(u"IDR_NOSUCHSOUND", platform::moduleInstance(), SND_RESOURCE | SND_ASYNC));
    EXPECT_TRUE(PlaySoundW(nullptr, nullptr, SND_ASYNC));
    EXPECT_TRUE(MessageBeep(MB_ICONHAND));
    const auto sounds = screen.sounds();
    ASSERT_EQ(sounds.size(), 3u);
    EXPECT_EQ(sounds[0].kind, PlayedSound::Kind::Wave);
    EXPECT_EQ(sounds[0].bytes, std::vector<unsigned char>(testWave, testWave + sizeof testWave));
    EXPECT_EQ(sounds[1].kind, PlayedSound::Kind::Stop);
    EXPECT_EQ(sounds[2].kind, PlayedSound::Kind::Beep);
    EXPECT_EQ(sounds[2].beepKind, MB_ICONHAND);
    platform::setPresenter(nullptr);
    EXPECT_FALSE(PlaySoundW(u"IDR_TESTSOUND", platform::moduleInstance(), SND_RESOURCE | SND_ASYNC));
    EXPECT_FALSE(MessageBeep(MB_OK));
}

TEST(Headless, CursorChangesAreRecorded) {
    HeadlessPresenter screen;
    platform::setPresenter(&screen);
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
    ASSERT_NE(arrow, nullptr);
    ASSERT_NE(wait, arrow);
    EXPECT_EQ(GetCursor(), arrow);
    EXPECT_EQ(SetCursor(wait), arrow);
    EXPECT_EQ(screen.cursor(), platform::CursorShape::Wait);
    EXPECT_EQ(SetCursor(arrow), wait);
    const auto changes = screen.cursorChanges();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].shape, platform::CursorShape::Wait);
    EXPECT_EQ(changes[1].shape, platform::CursorShape::Arrow);
    EXPECT_LE(changes[0].tick, changes[1].tick);
    EXPECT_EQ(LoadCursorW(platform::moduleInstance(), IDC_ARROW), nullptr);
    platform::setPresenter(nullptr);
}

TEST(Headless, TheDisplaysOrientationIsReadAndTurned) {
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    ASSERT_TRUE(GetVersionExW(&version));
    EXPECT_EQ(version.dwPlatformId, VER_PLATFORM_WIN32_CE);
    EXPECT_TRUE(version.dwMajorVersion > 4 || (version.dwMajorVersion == 4 && version.dwMinorVersion > 20));
    version.dwOSVersionInfoSize = 4;
    EXPECT_FALSE(GetVersionExW(&version));

    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    mode.dmFields = DM_DISPLAYORIENTATION;
    EXPECT_EQ(ChangeDisplaySettingsEx(nullptr, &mode, nullptr, CDS_TEST, nullptr), DISP_CHANGE_FAILED);

    HeadlessPresenter screen(90);
    platform::setPresenter(&screen);
    ASSERT_EQ(ChangeDisplaySettingsEx(nullptr, &mode, nullptr, CDS_TEST, nullptr), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(mode.dmDisplayOrientation, DMDO_90);
    EXPECT_EQ(screen.orientation(), 90); // a test does not turn it
    mode.dmDisplayOrientation = DMDO_0;
    EXPECT_EQ(ChangeDisplaySettingsEx(nullptr, &mode, nullptr, 0, nullptr), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(screen.orientation(), 0);
    mode.dmDisplayOrientation = 3;
    EXPECT_EQ(ChangeDisplaySettingsEx(nullptr, &mode, nullptr, 0, nullptr), DISP_CHANGE_BADMODE);
    screen.setOrientation(270);
    ChangeDisplaySettingsEx(nullptr, &mode, nullptr, CDS_TEST, nullptr);
    EXPECT_EQ(mode.dmDisplayOrientation, DMDO_270);
    platform::setPresenter(nullptr);
}
