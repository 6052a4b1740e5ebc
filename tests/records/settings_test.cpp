#include "records/settings.h"

#include "platform/store/registry.h"
#include "platform/wm/window.h"
#include "shell/shell_state.h"
#include "support/store.h"

#include <tuple>

namespace {

void storeRaw(const WCHAR* name, DWORD type, std::vector<BYTE> bytes) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_CURRENT_USER, SettingsKey, 0, nullptr, 0, 0, nullptr, &key, nullptr));
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExW(key, name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size())));
    RegCloseKey(key);
}

void storeNumber(const WCHAR* name, DWORD value) {
    storeRaw(name, REG_DWORD,
             {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
              static_cast<BYTE>(value >> 24)});
}

TEST(Settings, TheFirstReadCreatesTheKeyEmptyAndFails) {
    TemporaryStore store;
    DWORD value = 77;
    EXPECT_FALSE(accessSetting(u"Tournament", &value, ReadSetting));
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyExW(HKEY_CURRENT_USER, u"software\\ardenvale\\quintarole", 0, 0, &key));
    DWORD size = 0;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key, u"Tournament", nullptr, nullptr, nullptr, &size));
    RegCloseKey(key);
}

TEST(Settings, AValueOfAtMostFourBytesOfAnyTypeIsRead) {
    TemporaryStore store;
    DWORD value = 1;
    ASSERT_TRUE(accessSetting(u"Tournament", &value, WriteSetting));
    value = 0;
    EXPECT_TRUE(accessSetting(u"tournament", &value, ReadSetting));
    EXPECT_EQ(1u, value);

    storeRaw(u"Gameover Sound", REG_BINARY, {1, 0, 0, 0});
    value = 0;
    EXPECT_TRUE(accessSetting(u"Gameover Sound", &value, ReadSetting));
    EXPECT_EQ(1u, value);
    storeRaw(u"Short", REG_BINARY, {0x34, 0x12});
    value = 0;
    EXPECT_TRUE(accessSetting(u"Short", &value, ReadSetting));
    EXPECT_EQ(0x1234u, value);
    storeRaw(u"Long", REG_BINARY, {1, 2, 3, 4, 5});
    value = 0;
    EXPECT_FALSE(accessSetting(u"Long", &value, ReadSetting));
    EXPECT_EQ(0u, value);
}

TEST(Settings, TheOpponentIsReadFromTheLowSixteenBitsOfTheStoredButton) {
    TemporaryStore store;
    EXPECT_EQ(Novice, readOpponentLevel()); // nothing stored
    for (const auto& [stored, level] :
         {std::tuple{1007u, Novice}, std::tuple{1008u, Human}, std::tuple{1009u, Amateur},
          std::tuple{1010u, Pro}, std::tuple{1011u, Diehard}, std::tuple{0x000503F0u, Human},
          std::tuple{1012u, Novice}, std::tuple{0u, Novice}, std::tuple{0xFFFFFFFFu, Novice}}) {
        storeNumber(u"Opponent", stored);
        EXPECT_EQ(level, readOpponentLevel()) << stored;
    }
    storeNumber(u"Opponent", 1008);
    storeNumber(u"Tournament", 0);
    EXPECT_EQ(Human, readOpponentLevel());
}

TEST(Settings, EachLevelHasItsScoreboardSlot) {
    for (const auto& [level, slot] :
         {std::pair{1, 0}, std::pair{5, 3}, std::pair{7, 6}, std::pair{8, 9}, std::pair{500, 12},
          std::pair{0, 3}, std::pair{2, 3}, std::pair{-1, 3}}) {
        EXPECT_EQ(slot, scoreSlotFor(level)) << level;
    }
}

struct Sent {
    WPARAM command;
    LPARAM enable;
};
std::vector<Sent> sent;

LRESULT recordingMenuBar(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER + 1) {
        sent.push_back({wParam, lParam});
        return TRUE;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST(Settings, TheMenuBarButtonsFollowTournamentModeOnlyWhenItIsOne) {
    TemporaryStore store;
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = recordingMenuBar;
    windowClass.lpszClassName = u"RecordingMenuBar";
    ASSERT_NE(0, RegisterClassW(&windowClass));
    menuBar =
        CreateWindowExW(0, u"RecordingMenuBar", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, menuBar);
    struct Case {
        bool stored;
        DWORD tournament;
        LPARAM undoRedo;
        LPARAM quit;
    };
    for (const Case& c :
         {Case{false, 0, 1, 0}, Case{true, 0, 1, 0}, Case{true, 1, 0, 1}, Case{true, 2, 1, 0}}) {
        if (c.stored) {
            storeNumber(u"Tournament", c.tournament);
        }
        sent.clear();
        updateMenuBarButtons();
        ASSERT_EQ(3u, sent.size());
        EXPECT_EQ(40009u, sent[0].command);
        EXPECT_EQ(c.undoRedo, sent[0].enable);
        EXPECT_EQ(40010u, sent[1].command);
        EXPECT_EQ(c.undoRedo, sent[1].enable);
        EXPECT_EQ(40034u, sent[2].command);
        EXPECT_EQ(c.quit, sent[2].enable);
    }
    DestroyWindow(menuBar);
    menuBar = nullptr;
    sent.clear();
    updateMenuBarButtons(); // no menu bar: nothing happens
    EXPECT_TRUE(sent.empty());
}

} // namespace
