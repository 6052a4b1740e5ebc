#include "platform/store/memory_files.h"
#include "support/store.h"

#include <sqlite3.h>

namespace {

// The store through the memory layer, as the browser's program has it; the folder read as it lies.
class MemoryFiles : public testing::Test {
  protected:
    void SetUp() override {
        previous_ = sqlite3_vfs_find(nullptr);
        sqlite3_vfs* layer = platform::store::memoryFiles([](const char* path) { writtenBack().push_back(path); });
        ASSERT_NE(nullptr, layer);
        sqlite3_vfs_register(layer, 1);
        writtenBack().clear();
    }
    void TearDown() override {
        platform::closeStore();
        sqlite3_vfs_register(previous_, 1);
    }
    static std::vector<std::string>& writtenBack() {
        static std::vector<std::string> paths;
        return paths;
    }
    static std::string opponentInFolder(const std::string& file) {
        return sqlOnce(file, "SELECT hex(data) FROM registry_value WHERE name = 'Opponent'");
    }

  private:
    sqlite3_vfs* previous_ = nullptr;
};

TEST_F(MemoryFiles, TheFolderHoldsEveryCommittedWriteAndNeverAJournal) {
    TemporaryStore store;
    ASSERT_EQ(ERROR_SUCCESS, writeSetting(1009));
    EXPECT_EQ("F1030000", opponentInFolder(store.file()));
    EXPECT_EQ("ok", sqlOnce(store.file(), "PRAGMA integrity_check"));
    ASSERT_FALSE(writtenBack().empty());
    EXPECT_EQ(store.file(), writtenBack().back());

    // Reads, and a write transaction that changed nothing, leave the folder's file alone.
    const std::size_t written = writtenBack().size();
    DWORD value = 0;
    EXPECT_EQ(ERROR_SUCCESS, readSetting(value));
    EXPECT_EQ(ERROR_SUCCESS, platform::store::write([](sqlite3*) { return LONG{ERROR_SUCCESS}; }));
    EXPECT_EQ(written, writtenBack().size());

    bool journalInFolder = true;
    EXPECT_EQ(ERROR_SUCCESS, platform::store::inOneWrite([&] {
                  writeSetting(1010);
                  journalInFolder = std::filesystem::exists(store.file() + "-journal");
                  // Not committed yet: the folder still has the last write.
                  EXPECT_EQ("F1030000", opponentInFolder(store.file()));
              }));
    EXPECT_FALSE(journalInFolder);
    EXPECT_EQ(written + 1, writtenBack().size());
    EXPECT_EQ("F2030000", opponentInFolder(store.file()));

    // A new run reads what the folder holds.
    TemporaryStore::restart();
    ASSERT_EQ(ERROR_SUCCESS, readSetting(value));
    EXPECT_EQ(1010u, value);
}

TEST_F(MemoryFiles, AJournalLeftInTheFolderByAWriteCutShortIsRolledBack) {
    TemporaryStore store;
    ASSERT_EQ(ERROR_SUCCESS, writeSetting(1009));
    platform::closeStore();
    ASSERT_EQ(0, cutABigWriteShort(store.file()));
    ASSERT_TRUE(std::filesystem::exists(store.file() + "-journal"));

    testing::internal::CaptureStderr();
    DWORD value = 0;
    EXPECT_EQ(ERROR_SUCCESS, readSetting(value));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(1009u, value);
    EXPECT_NE(std::string::npos, said.find("recovered from the journal")) << said;
    EXPECT_FALSE(std::filesystem::exists(store.file() + "-journal"));
    EXPECT_EQ("ok", sqlOnce(store.file(), "PRAGMA integrity_check"));
    EXPECT_EQ("", sqlOnce(store.file(), "SELECT name FROM sqlite_schema WHERE name = 'filler'"));
    EXPECT_EQ("F1030000", opponentInFolder(store.file()));
}

TEST_F(MemoryFiles, ConnectionsOfOneProgramKeepSQLitesLocks) {
    TemporaryStore store;
    const std::string file = store.directory() + "/locks.db";
    std::filesystem::create_directories(store.directory());
    sqlite3* writer = nullptr;
    sqlite3* reader = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(file.c_str(), &writer, flags, "quintarole-memory"));
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(file.c_str(), &reader, flags, "quintarole-memory"));
    auto exec = [](sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); };
    auto count = [](sqlite3* db) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM t", -1, &statement, nullptr);
        const int rc = sqlite3_step(statement);
        const int n = rc == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -rc;
        sqlite3_finalize(statement);
        return n;
    };
    ASSERT_EQ(SQLITE_OK, exec(writer, "CREATE TABLE t (x)"));

    // One writer at a time; a reader reads what was committed while a write is under way.
    ASSERT_EQ(SQLITE_OK, exec(writer, "BEGIN IMMEDIATE; INSERT INTO t VALUES (1)"));
    EXPECT_EQ(SQLITE_BUSY, exec(reader, "BEGIN IMMEDIATE"));
    EXPECT_EQ(0, count(reader));
    // A reader in the middle of a read keeps the commit out until it is done.
    ASSERT_EQ(SQLITE_OK, exec(reader, "BEGIN; SELECT * FROM t"));
    EXPECT_EQ(SQLITE_BUSY, exec(writer, "COMMIT"));
    EXPECT_EQ(SQLITE_OK, exec(reader, "COMMIT"));
    EXPECT_EQ(SQLITE_OK, exec(writer, "COMMIT"));
    EXPECT_EQ(1, count(reader));
    EXPECT_EQ("1", sqlOnce(file, "SELECT count(*) FROM t"));
    sqlite3_close(reader);
    sqlite3_close(writer);
}

} // namespace
