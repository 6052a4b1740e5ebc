// Helpers for the scoreboard's tests: the owner information and the owner's counters as stored.
#pragma once

#include "platform/store/registry.h"
#include "records/scoreboard.h"
#include "support/store.h"

#include <algorithm>
#include <sqlite3.h>

#include <string>
#include <vector>

inline void storeOwnerInformation(const std::vector<BYTE>& bytes, DWORD type = REG_BINARY) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, u"\\ControlPanel\\Owner", 0, nullptr, 0, 0,
                                             nullptr, &key, nullptr));
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExW(key, u"Owner", 0, type, bytes.data(), static_cast<DWORD>(bytes.size())));
    RegCloseKey(key);
}

// The owner field as the device keeps it: the text, then `pad` up to 36 characters, then zeros.
inline std::vector<BYTE> ownerField(const std::u16string& name, char16_t pad, std::size_t bytes = 72) {
    std::vector<BYTE> field(bytes, 0);
    for (std::size_t i = 0; i < 36 && 2 * i + 1 < bytes; ++i) {
        const char16_t c = i < name.size() ? name[i] : pad;
        field[2 * i] = static_cast<BYTE>(c & 0xFF);
        field[2 * i + 1] = static_cast<BYTE>(c >> 8);
    }
    return field;
}

// Takes away the owner key that a new store seeds from the account, as on a device without one.
inline void forgetOwnerKey() {
    HKEY key = nullptr;
    RegOpenKeyExW(HKEY_CURRENT_USER, u"\\ControlPanel\\Owner", 0, 0, &key); // the store is made on first use
    RegCloseKey(key);
    platform::closeStore();
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(platform::storeFilePath().c_str(), &db));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db,
                                      "DELETE FROM registry_value WHERE hive = 1; "
                                      "DELETE FROM registry_key WHERE hive = 1",
                                      nullptr, nullptr, nullptr));
    sqlite3_close(db);
}

inline void setOwner(const std::u16string& name) {
    std::fill(std::begin(ownerName), std::end(ownerName), u'\0');
    std::copy(name.begin(), name.end(), ownerName);
}

// The owner's fifteen counters as stored; empty when there is no readable record.
inline std::vector<USHORT> storedCounters() {
    ScoreRecordBuffer record = {};
    std::vector<USHORT> counters;
    if (scoreDatabase(OpenScores, ScoreDatabaseName, nullptr, 0) &&
        scoreDatabase(ReadScores, ownerName, &record, 0)) {
        for (int i = 0; i < ScoreCounters; ++i) {
            counters.push_back(record.props[i].val.uiVal);
        }
    }
    scoreDatabase(CloseScores, ownerName, nullptr, 0);
    return counters;
}

inline void storeCounters(const std::vector<USHORT>& counters) {
    ScoreRecordBuffer record = {};
    ASSERT_TRUE(scoreDatabase(OpenScores, ScoreDatabaseName, nullptr, 0));
    scoreDatabase(WriteScores, ownerName, &record, CreateOnly);
    ASSERT_TRUE(scoreDatabase(ReadScores, ownerName, &record, 0));
    for (int i = 0; i < ScoreCounters; ++i) {
        record.props[i].val.uiVal = counters[static_cast<std::size_t>(i)];
    }
    ASSERT_TRUE(scoreDatabase(WriteScores, ownerName, &record, -1));
    scoreDatabase(CloseScores, ownerName, nullptr, 0);
}

inline std::vector<USHORT> oneToFifteen() {
    std::vector<USHORT> counters;
    for (USHORT i = 1; i <= 15; ++i) {
        counters.push_back(i);
    }
    return counters;
}

// How many records the scoreboard database holds.
inline int scoreRecordCount() {
    scoreDatabase(OpenScores, ScoreDatabaseName, nullptr, 0);
    int count = 0;
    DWORD index = 0;
    while (CeSeekDatabase(scoreDbHandle, CEDB_SEEK_BEGINNING, static_cast<DWORD_PTR>(count), &index) != 0) {
        ++count;
    }
    scoreDatabase(CloseScores, ownerName, nullptr, 0);
    return count;
}
