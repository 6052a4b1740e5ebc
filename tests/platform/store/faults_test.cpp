#include "platform/store/registry.h"
#include "support/store.h"

#include <sys/resource.h>

namespace {

// A store with one setting in it, as an earlier run left it.
void storeOneSetting(DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Ardenvale\\Quintarole", 0,
                                             nullptr, 0, 0, nullptr, &key, nullptr));
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExW(key, u"Opponent", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4));
    RegCloseKey(key);
    platform::closeStore();
}

LONG readSetting(DWORD& value) {
    HKEY key = nullptr;
    LONG result = RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Ardenvale\\Quintarole", 0, nullptr, 0, 0,
                                  nullptr, &key, nullptr);
    if (result == ERROR_SUCCESS) {
        DWORD size = 4;
        result = RegQueryValueExW(key, u"Opponent", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
        RegCloseKey(key);
    }
    return result;
}

LONG writeSetting(DWORD value) {
    HKEY key = nullptr;
    LONG result = RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Ardenvale\\Quintarole", 0, nullptr, 0, 0,
                                  nullptr, &key, nullptr);
    if (result == ERROR_SUCCESS) {
        result = RegSetValueExW(key, u"Opponent", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4);
        RegCloseKey(key);
    }
    return result;
}

enum class Damage { Empty, NotADatabase, Truncated, PageOverwritten };

void damage(const std::string& file, Damage how) {
    std::vector<char> bytes = fileBytes(file);
    switch (how) {
    case Damage::Empty:
        bytes.clear();
        break;
    case Damage::NotADatabase:
        bytes.assign(5000, 'q');
        break;
    case Damage::Truncated:
        bytes.resize(bytes.size() / 2 + 100);
        break;
    case Damage::PageOverwritten:
        for (std::size_t i = 4096; i < 2 * 4096 && i < bytes.size(); ++i) {
            bytes[i] = static_cast<char>(i * 37);
        }
        break;
    }
    writeFile(file, bytes);
}

class DamagedStore : public testing::TestWithParam<Damage> {};

TEST_P(DamagedStore, EveryCallFailsTheCauseIsSaidOnceAndTheFileIsLeftAsItIs) {
    TemporaryStore store;
    storeOneSetting(1009);
    // Enough records that the store spans several pages.
    for (int i = 0; i < 40; ++i) {
        HKEY key = nullptr;
        const std::u16string name =
            u"Filler\\" + std::u16string(1, static_cast<char16_t>(u'A' + i)) + std::u16string(200, u'x');
        RegCreateKeyExW(HKEY_CURRENT_USER, name.c_str(), 0, nullptr, 0, 0, nullptr, &key, nullptr);
        RegCloseKey(key);
    }
    platform::closeStore();
    damage(store.file(), GetParam());
    const std::vector<char> before = fileBytes(store.file());

    testing::internal::CaptureStderr();
    DWORD value = 0;
    EXPECT_NE(ERROR_SUCCESS, readSetting(value));
    EXPECT_NE(ERROR_SUCCESS, writeSetting(1010));
    EXPECT_NE(ERROR_SUCCESS, readSetting(value));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(1, countOf(said, "quintarole:")) << said;
    EXPECT_NE(std::string::npos, said.find(store.file())) << said;
    platform::closeStore();
    EXPECT_EQ(before, fileBytes(store.file()));
    EXPECT_FALSE(std::filesystem::exists(store.file() + "-journal"));
}

INSTANTIATE_TEST_SUITE_P(Faults, DamagedStore,
                         testing::Values(Damage::Empty, Damage::NotADatabase, Damage::Truncated,
                                         Damage::PageOverwritten));

TEST(StoreFaults, AMissingFileIsAFirstStartAndSaysNothing) {
    TemporaryStore store;
    storeOneSetting(1010);
    std::filesystem::remove(store.file());
    testing::internal::CaptureStderr();
    DWORD value = 0;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, readSetting(value));
    EXPECT_EQ(ERROR_SUCCESS, writeSetting(1011));
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_TRUE(std::filesystem::exists(store.file()));
}

TEST(StoreFaults, AFolderThatCannotBeMadeLeavesEveryCallFailing) {
    TemporaryStore store;
    writeFile(store.root() + "/a-file", {'x'});
    platform::setStoreDirectory(store.root() + "/a-file/store");
    testing::internal::CaptureStderr();
    DWORD value = 0;
    EXPECT_NE(ERROR_SUCCESS, readSetting(value));
    EXPECT_NE(ERROR_SUCCESS, writeSetting(1));
    EXPECT_EQ(1, countOf(testing::internal::GetCapturedStderr(), "quintarole:"));
    platform::setStoreDirectory(store.directory());
}

TEST(StoreFaults, AReadOnlyFolderStillReadsRefusesWritesAndKeepsTheLastGoodState) {
    TemporaryStore store;
    std::filesystem::create_directories(store.directory());
    if (geteuid() == 0) {
        ASSERT_EQ(0, chown(store.root().c_str(), 65534, 65534));
        ASSERT_EQ(0, chown(store.directory().c_str(), 65534, 65534));
    }
    ASSERT_EQ(0, inChildProcess([] {
                  dropRootInChild();
                  return writeSetting(1009) == ERROR_SUCCESS ? 0 : 1;
              }));
    std::filesystem::permissions(store.directory(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    ASSERT_EQ(0, inChildProcess([] {
                  dropRootInChild();
                  testing::internal::CaptureStderr();
                  DWORD value = 0;
                  const bool read = readSetting(value) == ERROR_SUCCESS && value == 1009;
                  const bool refused =
                      writeSetting(1011) != ERROR_SUCCESS && writeSetting(1010) != ERROR_SUCCESS;
                  const bool saidOnce = countOf(testing::internal::GetCapturedStderr(), "quintarole:") == 1;
                  const bool stillRead = readSetting(value) == ERROR_SUCCESS && value == 1009;
                  return read && refused && saidOnce && stillRead ? 0 : 1;
              }));
    std::filesystem::permissions(store.directory(), std::filesystem::perms::owner_all);
    DWORD value = 0;
    EXPECT_EQ(ERROR_SUCCESS, readSetting(value));
    EXPECT_EQ(1009u, value);
}

TEST(StoreFaults, AFullDiskRefusesTheWriteAndKeepsTheLastGoodState) {
    TemporaryStore store;
    storeOneSetting(1009);
    const auto size = std::filesystem::file_size(store.file());
    ASSERT_EQ(0, inChildProcess([size] {
                  // The file may not grow, nor may a journal reach a page: the disk is full.
                  signal(SIGXFSZ, SIG_IGN);
                  rlimit limit = {static_cast<rlim_t>(size), static_cast<rlim_t>(size)};
                  setrlimit(RLIMIT_FSIZE, &limit);
                  testing::internal::CaptureStderr();
                  HKEY key = nullptr;
                  RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Ardenvale\\Quintarole", 0, 0, &key);
                  std::vector<BYTE> big(256 * 1024, 7);
                  const bool refused = RegSetValueExW(key, u"Big", 0, REG_BINARY, big.data(),
                                                      static_cast<DWORD>(big.size())) != ERROR_SUCCESS;
                  const bool saidOnce = countOf(testing::internal::GetCapturedStderr(), "quintarole:") == 1;
                  DWORD value = 0;
                  const bool read = readSetting(value) == ERROR_SUCCESS && value == 1009;
                  return refused && saidOnce && read ? 0 : 1;
              }));
    DWORD value = 0;
    EXPECT_EQ(ERROR_SUCCESS, readSetting(value));
    EXPECT_EQ(1009u, value);
    EXPECT_EQ(ERROR_SUCCESS, writeSetting(1010));
    EXPECT_EQ(ERROR_SUCCESS, readSetting(value));
    EXPECT_EQ(1010u, value);
}

} // namespace
