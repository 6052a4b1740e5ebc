#include "platform/store/registry.h"
#include "support/store.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <sqlite3.h>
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

// Index damage: a UNIQUE index's key no longer matches its row. The quick check reads past it.
void changeAnIndexKey(const std::string& file) {
    sqlOnce(file,
            "INSERT INTO property_database (fold, name, type) VALUES (CAST('index-key' AS BLOB), 'k', 0)");
    const long root = std::stol(sqlOnce(
        file, "SELECT rootpage FROM sqlite_schema WHERE name = 'sqlite_autoindex_property_database_1'"));
    const long pageSize = std::stol(sqlOnce(file, "PRAGMA page_size"));
    std::vector<char> bytes = fileBytes(file);
    const std::string key = "index-key";
    const auto page = bytes.begin() + (root - 1) * pageSize;
    const auto at = std::search(page, page + pageSize, key.begin(), key.end());
    ASSERT_NE(at, page + pageSize);
    *at = 'j';
    writeFile(file, bytes);
}

enum class Damage { Empty, NotADatabase, Truncated, PageOverwritten, LastByteCut, IndexKeyChanged };

void damage(const std::string& file, Damage how) {
    if (how == Damage::IndexKeyChanged) {
        changeAnIndexKey(file);
        EXPECT_EQ("ok", sqlOnce(file, "PRAGMA quick_check"));
        return;
    }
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
    case Damage::LastByteCut:
        bytes.pop_back();
        break;
    case Damage::PageOverwritten:
        for (std::size_t i = 4096; i < 2 * 4096 && i < bytes.size(); ++i) {
            bytes[i] = static_cast<char>(i * 37);
        }
        break;
    case Damage::IndexKeyChanged:
        break;
    }
    writeFile(file, bytes);
    if (how == Damage::LastByteCut) {
        EXPECT_EQ("ok", sqlOnce(file, "PRAGMA quick_check"));
    }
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
                                         Damage::PageOverwritten, Damage::LastByteCut,
                                         Damage::IndexKeyChanged));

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

// A file system with no room left: every write to a file fails as a full disk does.
int fullDiskWrite(sqlite3_file*, const void*, int, sqlite3_int64) {
    return SQLITE_FULL;
}

int openOnFullDisk(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* real = static_cast<sqlite3_vfs*>(vfs->pAppData);
    const int rc = real->xOpen(real, name, file, flags, outFlags);
    // The real file's methods but for its writes; one copy for each kind of file the real one makes.
    static std::vector<std::pair<const sqlite3_io_methods*, std::unique_ptr<sqlite3_io_methods>>> kinds;
    if (rc == SQLITE_OK && file->pMethods != nullptr) {
        auto kind = std::find_if(kinds.begin(), kinds.end(),
                                 [&](const auto& k) { return k.first == file->pMethods; });
        if (kind == kinds.end()) {
            auto methods = std::make_unique<sqlite3_io_methods>(*file->pMethods);
            methods->xWrite = fullDiskWrite;
            kinds.emplace_back(file->pMethods, std::move(methods));
            kind = kinds.end() - 1;
        }
        file->pMethods = kind->second.get();
    }
    return rc;
}

void useAFullDisk() {
    static sqlite3_vfs full = *sqlite3_vfs_find(nullptr);
    full.zName = "full-disk";
    full.pAppData = sqlite3_vfs_find(nullptr);
    full.xOpen = openOnFullDisk;
    sqlite3_vfs_register(&full, 1);
}

// A store that cannot be made says the first cause, and speaks of no file, as none is there.
TEST(StoreFaults, ANewStoreThatCannotBeMadeSaysWhyAndSpeaksOfNoFile) {
    enum class Place { FullDisk, UnwritableFolder, UnwritableParent };
    struct Case {
        Place place;
        const char* cause;
    };
    for (const Case& c : {Case{Place::FullDisk, "database or disk is full"},
                          Case{Place::UnwritableFolder, "Permission denied"},
                          Case{Place::UnwritableParent, "Permission denied"}}) {
        TemporaryStore store;
        const std::string folder =
            c.place == Place::UnwritableParent ? store.root() + "/locked/a/store" : store.directory();
        const std::string locked = c.place == Place::UnwritableParent ? store.root() + "/locked" : folder;
        std::filesystem::create_directories(locked);
        if (geteuid() == 0) {
            ASSERT_EQ(0, chown(locked.c_str(), 65534, 65534));
        }
        if (c.place != Place::FullDisk) {
            std::filesystem::permissions(locked, std::filesystem::perms::owner_read |
                                                     std::filesystem::perms::owner_exec);
        }
        platform::setStoreDirectory(folder);
        // Made here, so that a child that gave up root can still write it.
        const std::string said = store.root() + "/said";
        writeFile(said, {});
        std::filesystem::permissions(said, std::filesystem::perms::all);
        if (geteuid() == 0) {
            std::filesystem::permissions(store.root(), std::filesystem::perms::owner_all |
                                                           std::filesystem::perms::others_exec);
        }
        ASSERT_EQ(0, inChildProcess([&] {
                      if (c.place == Place::FullDisk) {
                          useAFullDisk();
                      } else {
                          dropRootInChild();
                      }
                      testing::internal::CaptureStderr();
                      DWORD value = 0;
                      const bool failed =
                          readSetting(value) != ERROR_SUCCESS && writeSetting(1) != ERROR_SUCCESS;
                      const std::string text = testing::internal::GetCapturedStderr();
                      std::ofstream(said) << text;
                      return failed ? 0 : 1;
                  }));
        std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
        const std::vector<char> bytes = fileBytes(said);
        const std::string text(bytes.begin(), bytes.end());
        EXPECT_EQ(1, countOf(text, "quintarole:")) << text;
        EXPECT_NE(std::string::npos, text.find(c.cause)) << text;
        EXPECT_EQ(std::string::npos, text.find("rollback")) << text;
        EXPECT_EQ(std::string::npos, text.find("file")) << text;
        EXPECT_FALSE(std::filesystem::exists(folder + "/store.db"));
        platform::setStoreDirectory(store.directory());
    }
}

} // namespace

namespace {

// A write the game makes and then ends without closing the store, as the program does.
int writeAndEnd(DWORD value, std::string& said) {
    testing::internal::CaptureStderr();
    const LONG written = writeSetting(value);
    said = testing::internal::GetCapturedStderr();
    return written == ERROR_SUCCESS ? 0 : 1;
}

// The setting as a copy of store.db alone holds it: what a player who copies the file keeps.
std::string settingInACopy(const TemporaryStore& store) {
    const std::string copy = store.root() + "/copy.db";
    std::filesystem::copy_file(store.file(), copy, std::filesystem::copy_options::overwrite_existing);
    const std::string hex = sqlOnce(copy, "SELECT hex(data) FROM registry_value WHERE name = 'Opponent'");
    std::filesystem::remove(copy);
    return hex;
}

// A log beside the store as another program leaves it: junk, or the frames of a write the store
// file does not hold yet.
enum class StrayLog { Junk, Frames };

void leaveStrayLog(const TemporaryStore& store, StrayLog kind) {
    if (kind == StrayLog::Junk) {
        std::vector<char> junk(5000);
        for (std::size_t i = 0; i < junk.size(); ++i) {
            junk[i] = static_cast<char>(i * 131 + 7);
        }
        writeFile(store.file() + "-wal", junk);
        return;
    }
    // A copy of the store and its log taken while a WAL writer held them, the file's header put
    // back to rollback mode as the game's own files have it.
    const std::string writer = store.root() + "/writer.db";
    std::filesystem::copy_file(store.file(), writer);
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(writer.c_str(), &db));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db,
                                      "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"
                                      "UPDATE registry_value SET data = x'F3030000' WHERE name = 'Opponent';",
                                      nullptr, nullptr, nullptr));
    std::filesystem::copy_file(writer, store.file(), std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(writer + "-wal", store.file() + "-wal");
    sqlite3_close(db);
    std::vector<char> bytes = fileBytes(store.file());
    bytes[18] = bytes[19] = 1;
    writeFile(store.file(), bytes);
}

TEST(StoreLeftovers, AStrayWriteAheadLogIsSaidForWhatItHeldAndEveryWriteGoesToTheStoreFile) {
    struct Case {
        StrayLog kind;
        const char* said;
        const char* stored; // the setting after the log and this run's read
    };
    for (const Case& c : {Case{StrayLog::Junk, "held nothing of the store", "F1030000"},
                          Case{StrayLog::Frames, "folded into the store", "F3030000"}}) {
        TemporaryStore store;
        storeOneSetting(1009);
        leaveStrayLog(store, c.kind);
        testing::internal::CaptureStderr();
        DWORD value = 0;
        EXPECT_EQ(ERROR_SUCCESS, readSetting(value));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(1, countOf(said, "quintarole:")) << said;
        EXPECT_NE(std::string::npos, said.find(c.said)) << said;
        EXPECT_NE(std::string::npos, said.find("store.db-wal")) << said;
        EXPECT_EQ(std::string::npos, said.find(c.kind == StrayLog::Junk ? "recovered" : "nothing")) << said;
        platform::closeStore();
        EXPECT_FALSE(std::filesystem::exists(store.file() + "-wal"));
        EXPECT_FALSE(std::filesystem::exists(store.file() + "-shm"));
        EXPECT_EQ(c.stored, settingInACopy(store));
        // Every write from now on goes to the store file alone.
        ASSERT_EQ(0, inChildProcess([] {
                      std::string ignored;
                      return writeAndEnd(1010, ignored);
                  }));
        EXPECT_FALSE(std::filesystem::exists(store.file() + "-wal"));
        EXPECT_EQ("F2030000", settingInACopy(store)); // 1010
    }
}

TEST(StoreLeftovers, AJournalOfAWriteCutShortIsRolledBackAndSaidOnce) {
    TemporaryStore store;
    storeOneSetting(1009);
    const std::vector<char> before = fileBytes(store.file());
    ASSERT_EQ(0, cutABigWriteShort(store.file()));
    ASSERT_TRUE(std::filesystem::exists(store.file() + "-journal"));
    ASSERT_NE(before, fileBytes(store.file()));

    testing::internal::CaptureStderr();
    DWORD value = 0;
    EXPECT_EQ(ERROR_SUCCESS, readSetting(value));
    EXPECT_EQ(1009u, value);
    EXPECT_EQ(ERROR_SUCCESS, writeSetting(1011));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(1, countOf(said, "quintarole:")) << said;
    EXPECT_NE(std::string::npos, said.find("journal")) << said;
    EXPECT_FALSE(std::filesystem::exists(store.file() + "-journal"));
    EXPECT_EQ("ok", sqlOnce(store.file(), "PRAGMA integrity_check"));
    EXPECT_EQ("", sqlOnce(store.file(), "SELECT name FROM sqlite_schema WHERE name = 'filler'"));
}

// A write killed before it changed the store leaves a journal that SQLite does not roll back: empty,
// or with a header of zeros. The next start removes it, says so once, and the store is as it was.
TEST(StoreLeftovers, AJournalThatHoldsNothingIsRemovedAtTheNextStart) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{4616}, std::size_t{8720}}) {
        TemporaryStore store;
        storeOneSetting(1009);
        TemporaryStore::restart();
        writeFile(store.file() + "-journal", std::vector<char>(size, 0));
        testing::internal::CaptureStderr();
        DWORD value = 0;
        EXPECT_EQ(ERROR_SUCCESS, readSetting(value));
        EXPECT_EQ(1009u, value);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(std::filesystem::exists(store.file() + "-journal")) << size;
        EXPECT_EQ(1, countOf(said, "quintarole:")) << said;
        EXPECT_EQ(1, countOf(said, "-journal beside the game store held nothing")) << said;
    }
}

// A copy killed while it built a new store leaves it under its building name: the next start
// removes it and its journal, but not the one of a copy that is still building.
TEST(StoreLeftovers, AStoreHalfBuiltByACopyThatDiedIsRemoved) {
    TemporaryStore store;
    storeOneSetting(1009);
    TemporaryStore::restart();
    const pid_t dead = startChildProcess([] { return 0; });
    waitForChildProcess(dead);
    const std::string deadBuild = store.file() + ".new-" + std::to_string(dead);
    const std::string liveBuild = store.file() + ".new-" + std::to_string(getpid());
    for (const std::string& file : {deadBuild, deadBuild + "-journal", liveBuild}) {
        writeFile(file, std::vector<char>(512, 'x'));
    }
    DWORD value = 0;
    EXPECT_EQ(ERROR_SUCCESS, readSetting(value));
    EXPECT_EQ(1009u, value);
    EXPECT_FALSE(std::filesystem::exists(deadBuild));
    EXPECT_FALSE(std::filesystem::exists(deadBuild + "-journal"));
    EXPECT_TRUE(std::filesystem::exists(liveBuild));
}

// A database that is sound but not the game's is named for what it is, and left alone.
TEST(StoreFaults, ASoundDatabaseOfAnotherSchemaIsNotAGameStore) {
    for (const char* schema : {"CREATE TABLE notes (x); PRAGMA user_version = 1;",
                               "CREATE TABLE notes (x); PRAGMA user_version = 0;",
                               "CREATE TABLE registry_key (x); PRAGMA user_version = 1;"}) {
        TemporaryStore store;
        std::filesystem::create_directories(store.directory());
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(store.file().c_str(), &db));
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, schema, nullptr, nullptr, nullptr));
        sqlite3_close(db);
        const std::vector<char> before = fileBytes(store.file());
        testing::internal::CaptureStderr();
        DWORD value = 0;
        EXPECT_NE(ERROR_SUCCESS, readSetting(value)) << schema;
        EXPECT_NE(ERROR_SUCCESS, writeSetting(1)) << schema;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(1, countOf(said, "quintarole:")) << said;
        EXPECT_NE(std::string::npos, said.find("is not a game store")) << said;
        EXPECT_EQ(std::string::npos, said.find("damaged")) << said;
        platform::closeStore();
        EXPECT_EQ(before, fileBytes(store.file())) << schema;
    }
}

// A folder the store can never live in is refused before anything is made.
TEST(StoreFaults, AFolderThatIsAFileOrTooLongIsRefusedAndNothingIsMade) {
    TemporaryStore store;
    writeFile(store.root() + "/a-file", {'x'});
    std::string deep = store.root();
    while (deep.size() < 5000) {
        deep += "/deeper";
    }
    struct Case {
        std::string folder;
        const char* said;
    };
    for (const Case& c : {Case{store.root() + "/a-file", "is not a folder"}, Case{deep, "too long"},
                          Case{store.root() + "/" + std::string(300, 'n') + "/store", "longer than"}}) {
        const bool fileThere = c.folder == store.root() + "/a-file";
        platform::setStoreDirectory(c.folder);
        testing::internal::CaptureStderr();
        DWORD value = 0;
        EXPECT_NE(ERROR_SUCCESS, readSetting(value));
        EXPECT_NE(ERROR_SUCCESS, writeSetting(1));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(1, countOf(said, "quintarole:")) << said;
        EXPECT_NE(std::string::npos, said.find(c.said)) << said;
        EXPECT_LT(said.size(), 400u) << "the whole name was repeated";
        EXPECT_EQ(fileThere, said.find("file") != std::string::npos) << said;
        // The temporary folder holds the file and nothing else.
        EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(store.root()),
                                   std::filesystem::directory_iterator()));
    }
    platform::setStoreDirectory(store.directory());
}

} // namespace
