#include "platform/store/database.h"
#include "platform/store/registry.h"
#include "platform/system/thread.h"
#include "support/store.h"

#include <chrono>
#include <csignal>
#include <string>

namespace {

constexpr CEPROPID NameId = PROPID_FROM(15, CEVT_LPWSTR);
constexpr int Counters = 15;

HANDLE openCounters() {
    SORTORDERSPEC sort = {NameId, CEDB_SORT_CASEINSENSITIVE};
    CEOID oid = CeCreateDatabase(const_cast<LPWSTR>(u"Counters"), 0, 1, &sort);
    return CeOpenDatabase(&oid, const_cast<LPWSTR>(u"Counters"), NameId, 0, nullptr);
}

CEOID findRecord(HANDLE db) {
    CEPROPVAL name = {};
    name.propid = NameId;
    name.val.lpwstr = const_cast<LPWSTR>(u"Ann");
    DWORD index = 0;
    return CeSeekDatabase(db, CEDB_SEEK_VALUEFIRSTEQUAL, reinterpret_cast<DWORD_PTR>(&name), &index);
}

// Writes the record with every counter set to value.
bool writeAll(HANDLE db, CEOID record, USHORT value) {
    CEPROPVAL props[Counters + 1] = {};
    for (int i = 0; i < Counters; ++i) {
        props[i].propid = PROPID_FROM(static_cast<WORD>(i), CEVT_UI2);
        props[i].val.uiVal = value;
    }
    props[Counters].propid = NameId;
    props[Counters].val.lpwstr = const_cast<LPWSTR>(u"Ann");
    return CeWriteRecordProps(db, record, Counters + 1, props) != 0;
}

// The counters as stored; empty when the record cannot be read.
std::vector<USHORT> readAll(HANDLE db) {
    if (findRecord(db) == 0) {
        return {};
    }
    alignas(8) BYTE buffer[512] = {};
    LPBYTE out = buffer;
    DWORD size = sizeof(buffer);
    WORD count = 0;
    if (CeReadRecordPropsEx(db, 0, &count, nullptr, &out, &size, nullptr) == 0) {
        return {};
    }
    std::vector<USHORT> values;
    const auto* props = reinterpret_cast<const CEPROPVAL*>(buffer);
    for (int i = 0; i < count && i < Counters; ++i) {
        values.push_back(props[i].val.uiVal);
    }
    return values;
}

TEST(StoreProcesses, WhatOneRunStoresTheNextRunReads) {
    TemporaryStore store;
    ASSERT_EQ(0, inChildProcess([] {
                  HKEY key = nullptr;
                  DWORD value = 1011;
                  RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Ardenvale\\Quintarole", 0, nullptr, 0, 0,
                                  nullptr, &key, nullptr);
                  const bool set =
                      RegSetValueExW(key, u"Opponent", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4) == 0;
                  RegCloseKey(key);
                  HANDLE db = openCounters();
                  const bool written = writeAll(db, 0, 42);
                  CloseHandle(db);
                  return set && written ? 0 : 1;
              }));
    HKEY key = nullptr;
    DWORD how = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Ardenvale\\Quintarole", 0,
                                             nullptr, 0, 0, nullptr, &key, &how));
    EXPECT_EQ(REG_OPENED_EXISTING_KEY, how);
    DWORD value = 0;
    DWORD size = 4;
    EXPECT_EQ(ERROR_SUCCESS,
              RegQueryValueExW(key, u"Opponent", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size));
    EXPECT_EQ(1011u, value);
    RegCloseKey(key);
    HANDLE db = openCounters();
    EXPECT_EQ(std::vector<USHORT>(Counters, 42), readAll(db));
    CloseHandle(db);
}

TEST(StoreProcesses, TwoCopiesWritingAtOnceLoseNothing) {
    TemporaryStore store;
    const auto writer = [](char16_t prefix) {
        return [prefix] {
            HKEY key = nullptr;
            if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Shared", 0, nullptr, 0, 0, nullptr, &key, nullptr) !=
                0) {
                return 1;
            }
            for (DWORD i = 0; i < 150; ++i) {
                const std::u16string name = prefix + std::u16string(u"-") +
                                            static_cast<char16_t>(u'0' + i % 10) +
                                            static_cast<char16_t>(u'A' + i / 10);
                if (RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&i), 4) != 0) {
                    return 2;
                }
            }
            RegCloseKey(key);
            // As the program ends: what the other copy's writes made wait is saved now.
            platform::finishStore();
            return 0;
        };
    };
    platform::closeStore();
    HKEY made = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_CURRENT_USER, u"Shared", 0, nullptr, 0, 0, nullptr, &made, nullptr));
    RegCloseKey(made);
    platform::closeStore();
    const pid_t a = startChildProcess(writer(u'a'));
    const pid_t b = startChildProcess(writer(u'b'));
    EXPECT_EQ(0, waitForChildProcess(a));
    EXPECT_EQ(0, waitForChildProcess(b));
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"Shared", 0, 0, &key));
    for (char16_t prefix : {u'a', u'b'}) {
        for (DWORD i = 0; i < 150; ++i) {
            const std::u16string name = prefix + std::u16string(u"-") + static_cast<char16_t>(u'0' + i % 10) +
                                        static_cast<char16_t>(u'A' + i / 10);
            DWORD value = 0;
            DWORD size = 4;
            ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, name.c_str(), nullptr, nullptr,
                                                      reinterpret_cast<BYTE*>(&value), &size));
            EXPECT_EQ(i, value);
        }
    }
    RegCloseKey(key);
}

// Steps run as one write: a copy killed between them leaves none of them.
TEST(StoreProcesses, StepsInOneWriteAreAllStoredOrNoneAfterAKill) {
    TemporaryStore store;
    const auto setBoth = [](DWORD value, bool killBetween) {
        platform::store::inOneWrite([value, killBetween] {
            HKEY key = nullptr;
            RegCreateKeyExW(HKEY_CURRENT_USER, u"Pair", 0, nullptr, 0, 0, nullptr, &key, nullptr);
            RegSetValueExW(key, u"First", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
            if (killBetween) {
                raise(SIGKILL);
            }
            RegSetValueExW(key, u"Second", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
            RegCloseKey(key);
        });
    };
    setBoth(1, false);
    EXPECT_EQ(128 + SIGKILL, inChildProcess([&] {
                  setBoth(2, true);
                  return 0;
              }));
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"Pair", 0, 0, &key));
    for (LPCWSTR name : {u"First", u"Second"}) {
        DWORD value = 0;
        DWORD size = 4;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size));
        EXPECT_EQ(1u, value);
    }
    RegCloseKey(key);
    EXPECT_FALSE(std::filesystem::exists(store.file() + "-journal"));
}

TEST(StoreProcesses, AWriterKilledMidWriteLeavesNoHalfRecord) {
    TemporaryStore store;
    HANDLE db = openCounters();
    ASSERT_TRUE(writeAll(db, 0, 0));
    CloseHandle(db);
    platform::closeStore();
    for (int round = 0; round < 6; ++round) {
        const pid_t writer = fork();
        if (writer == 0) {
            HANDLE mine = openCounters();
            const CEOID record = findRecord(mine);
            for (USHORT value = 1;; value = static_cast<USHORT>(value % 60000 + 1)) {
                writeAll(mine, record, value);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(30 + 25 * round));
        kill(writer, SIGKILL);
        int status = 0;
        waitpid(writer, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        db = openCounters();
        const std::vector<USHORT> values = readAll(db);
        ASSERT_EQ(static_cast<std::size_t>(Counters), values.size());
        for (USHORT v : values) {
            EXPECT_EQ(values[0], v) << "round " << round;
        }
        CloseHandle(db);
        platform::closeStore();
    }
}

} // namespace
