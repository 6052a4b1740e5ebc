// Another program beside the game: one that keeps the store busy, and one that replaces or removes
// the store's file while the game runs.
#include "platform/store/registry.h"
#include "support/store.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// The setting as the file at the store's path holds it, read by a tool beside the game.
DWORD storedSetting(const std::string& file) {
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    DWORD value = 0;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT data FROM registry_value WHERE name = 'Opponent'", -1, &statement,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_bytes(statement, 0) == 4) {
        std::memcpy(&value, sqlite3_column_blob(statement, 0), 4);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

TEST(BusyStore, IsWaitedForOnceKeepsWhatIsWrittenAndSavesItWhenFree) {
    std::atomic<int>& sleeps = countFileSystemCalls().sleeps;
    for (const bool busyFromTheStart : {true, false}) {
        TemporaryStore store;
        ASSERT_EQ(ERROR_SUCCESS, writeSetting(1009));
        if (busyFromTheStart) {
            TemporaryStore::restart(); // the store is busy before this run first opens it
        }
        BusyHolder holder(store.file());
        ASSERT_TRUE(holder.held());
        testing::internal::CaptureStderr();

        DWORD value = 0;
        EXPECT_EQ(platform::ERROR_BUSY, readSetting(value));
        EXPECT_TRUE(platform::storeIsBusy());
        const int waited = sleeps.load();
        // Nothing waits from now on: what is written is kept, and read back as written.
        for (DWORD choice : {1010u, 1011u, 1007u}) {
            EXPECT_EQ(ERROR_SUCCESS, writeSetting(choice));
            EXPECT_EQ(ERROR_SUCCESS, readSetting(value));
            EXPECT_EQ(choice, value);
        }
        EXPECT_EQ(waited, sleeps.load()) << "an access waited again for a store known to be busy";

        holder.release();
        EXPECT_EQ(ERROR_SUCCESS, readSetting(value));
        EXPECT_EQ(1007u, value);
        EXPECT_FALSE(platform::storeIsBusy());
        EXPECT_EQ(1007u, storedSetting(store.file()));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(2, countOf(said, "quintarole:")) << said;
        EXPECT_EQ(1, countOf(said, "busy")) << said;
        EXPECT_EQ(1, countOf(said, "free again")) << said;
    }
}

// Another program's write under way lets reads through: what this program wrote meanwhile is kept,
// read back as written (not as the store still holds it), waited for once only, and saved while
// the program does nothing, without a word that it is saved before it is.
TEST(BusyStore, APendingWriteOfAnotherProgramKeepsWhatIsWrittenAndItLandsWhileIdle) {
    std::atomic<int>& sleeps = countFileSystemCalls().sleeps;
    TemporaryStore store;
    ASSERT_EQ(ERROR_SUCCESS, writeSetting(1009));
    BusyHolder holder(store.file(), Lock::Immediate);
    ASSERT_TRUE(holder.held());
    testing::internal::CaptureStderr();
    int waited = -1;
    for (DWORD choice : {1010u, 1011u, 1007u}) {
        EXPECT_EQ(ERROR_SUCCESS, writeSetting(choice));
        waited = waited < 0 ? sleeps.load() : waited; // the first write's one wait
        DWORD value = 0;
        EXPECT_EQ(ERROR_SUCCESS, readSetting(value));
        EXPECT_EQ(choice, value);
    }
    EXPECT_EQ(waited, sleeps.load()) << "an access waited again for a store known to be busy";
    EXPECT_TRUE(platform::storeIsBusy());
    EXPECT_EQ(1009u, storedSetting(store.file()));

    holder.release();
    // No call of the program's from here on: the store's own thread saves what was kept.
    for (int i = 0; i < 3000 && storedSetting(store.file()) != 1007u; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(1007u, storedSetting(store.file()));
    for (int i = 0; i < 3000 && platform::storeIsBusy(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(2, countOf(said, "quintarole:")) << said;
    EXPECT_EQ(1, countOf(said, "kept busy")) << said;
    EXPECT_EQ(1, countOf(said, "free again; what was kept is saved now.")) << said;
}

// At the end of the program what was kept gets one bounded wait; what a store still busy could
// not take is named, and nothing of it is written half.
TEST(BusyStore, AtTheEndWhatWasKeptIsSavedOrNamed) {
    for (const bool freeByTheEnd : {true, false}) {
        TemporaryStore store;
        ASSERT_EQ(ERROR_SUCCESS, writeSetting(1009));
        BusyHolder holder(store.file());
        testing::internal::CaptureStderr();
        EXPECT_EQ(ERROR_SUCCESS, writeSetting(1010));
        if (freeByTheEnd) {
            holder.release();
        }
        platform::finishStore();
        const std::string said = testing::internal::GetCapturedStderr();
        holder.release();
        EXPECT_EQ(freeByTheEnd ? 1010u : 1009u, storedSetting(store.file()));
        EXPECT_EQ(freeByTheEnd ? 0 : 1,
                  countOf(said, "not saved: the setting Software\\Ardenvale\\Quintarole\\Opponent = 1010"))
            << said;
    }
}

enum class Swap { OlderCopyPutBack, Removed };

// A backup tool or a sync client puts an older copy back, or the player removes the file.
TEST(ReplacedStore, TheFileNowAtThePathIsCheckedAndTakesTheWrite) {
    for (const Swap swap : {Swap::OlderCopyPutBack, Swap::Removed}) {
        TemporaryStore store;
        ASSERT_EQ(ERROR_SUCCESS, writeSetting(1009));
        const std::string copy = store.root() + "/backup.db";
        std::filesystem::copy_file(store.file(), copy);
        ASSERT_EQ(ERROR_SUCCESS, writeSetting(1010));
        if (swap == Swap::OlderCopyPutBack) {
            std::filesystem::rename(copy, store.file());
        } else {
            std::filesystem::remove(store.file());
        }
        testing::internal::CaptureStderr();
        DWORD value = 0;
        EXPECT_EQ(swap == Swap::OlderCopyPutBack ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND, readSetting(value));
        EXPECT_EQ(ERROR_SUCCESS, writeSetting(1011));
        EXPECT_EQ(ERROR_SUCCESS, writeSetting(1007));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(1007u, storedSetting(store.file()));
        EXPECT_EQ(1, countOf(said, "quintarole:")) << said;
        EXPECT_EQ(1, countOf(said, swap == Swap::OlderCopyPutBack ? "replaced" : "removed")) << said;
        EXPECT_EQ(std::string::npos, said.find("readonly")) << said;
    }
}

} // namespace
