/*
 * Checks which folder the store goes to and what a new store holds, from its schema version to the
 * owner record built from the account's real name. The folder and the environment variables belong
 * to the whole process, so tests that move the store point it back at the end. A store is
 * inspected through a separate SQLite connection only after it has been closed. The owner field is
 * checked once as stored in the registry and once directly, at its length limits.
 */
#include "platform/store/registry.h"
#include "support/store.h"

#include <pwd.h>
#include <sqlite3.h>

namespace {

TEST(StorePlace, FollowsTheFlagThenTheEnvironmentThenTheDataFolder) {
    TemporaryStore store;
    const std::string home = store.root();
    platform::setStoreDirectory("");
    struct Case {
        const char* quintaroleStore;
        const char* xdgDataHome;
        std::string expected;
    };
    // The third case has a relative XDG_DATA_HOME, which is ignored as the XDG rules ask, so it
    // ends like the fourth, where the variable is unset. Both expect a path below root(), so HOME
    // has to point there.
    for (const Case& c :
         {Case{"/somewhere/else", "/data", "/somewhere/else"}, Case{nullptr, "/data", "/data/quintarole"},
          Case{nullptr, "relative/data", home + "/.local/share/quintarole"},
          Case{nullptr, nullptr, home + "/.local/share/quintarole"}}) {
        c.quintaroleStore ? setenv("QUINTAROLE_STORE", c.quintaroleStore, 1) : unsetenv("QUINTAROLE_STORE");
        c.xdgDataHome ? setenv("XDG_DATA_HOME", c.xdgDataHome, 1) : unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(c.expected, platform::storeDirectory());
    }
    // The variable stays set while the flag's folder is given, so the flag has to win over it and
    // not merely fill a gap.
    setenv("QUINTAROLE_STORE", "/from/environment", 1);
    platform::setStoreDirectory("/from/flag");
    EXPECT_EQ("/from/flag", platform::storeDirectory());
    EXPECT_EQ("/from/flag/store.db", platform::storeFilePath());
    platform::setStoreDirectory(store.directory());
}

TEST(StorePlace, FirstUseMakesTheFolderAndAVersionedStore) {
    TemporaryStore store;
    // None of the three levels exists yet, so the first call has to make them all.
    platform::setStoreDirectory(store.root() + "/several/levels/down");
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_CURRENT_USER, u"First", 0, nullptr, 0, 0, nullptr, &key, nullptr));
    RegCloseKey(key);
    platform::closeStore();

    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2((store.root() + "/several/levels/down/store.db").c_str(), &db,
                                         SQLITE_OPEN_READONLY, nullptr));
    sqlite3_stmt* version = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &version, nullptr));
    ASSERT_EQ(SQLITE_ROW, sqlite3_step(version));
    EXPECT_EQ(1, sqlite3_column_int(version, 0));
    sqlite3_finalize(version);
    sqlite3_close(db);
    // Nothing is left behind but the store itself.
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(store.root() + "/several/levels/down"),
                               std::filesystem::directory_iterator()));
    platform::setStoreDirectory(store.directory());
}

TEST(StoreOwner, TheNewStoreHoldsTheAccountsRealNameInTheHandheldsLayout) {
    TemporaryStore store;
    // The account may have no entry, in which case null goes to realNameFromGecos, which answers
    // with an empty name.
    const passwd* account = getpwuid(getuid());
    const std::u16string realName =
        platform::realNameFromGecos(account != nullptr ? account->pw_gecos : nullptr);
    HKEY key = nullptr;
    const LONG opened = RegOpenKeyExW(HKEY_CURRENT_USER, u"\\ControlPanel\\Owner", 0, 0, &key);
    // An account without a real name gets no owner key at all, rather than a blank record.
    if (realName.empty()) {
        EXPECT_EQ(ERROR_FILE_NOT_FOUND, opened);
        return;
    }
    ASSERT_EQ(ERROR_SUCCESS, opened);
    std::vector<BYTE> value(768);
    // Goes in as the room in the buffer and comes back as the length stored, so the vector is cut
    // to it before comparing.
    DWORD size = static_cast<DWORD>(value.size());
    DWORD type = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"Owner", nullptr, &type, value.data(), &size));
    value.resize(size);
    EXPECT_EQ(platform::ownerInformationFor(realName), value);
    RegCloseKey(key);
}

TEST(StoreOwner, TheNameFillsThirtySixCharactersPaddedWithNuls) {
    struct Case {
        std::u16string name;
        std::size_t kept;
    };
    const std::u16string long40(40, u'x');
    // U+10400 takes two UTF-16 units, here at positions 35 and 36, and only 0 to 35 fit. Half a
    // pair would be no character, so the whole pair is dropped and 35 units are kept.
    const std::u16string pairAtTheEdge = std::u16string(35, u'x') + u"\U00010400";
    for (const Case& c : {Case{u"Ann", 3}, Case{u"", 0}, Case{long40, 36}, Case{pairAtTheEdge, 35}}) {
        const std::vector<BYTE> field = platform::ownerInformationFor(c.name);
        ASSERT_EQ(72u, field.size());
        for (std::size_t i = 0; i < 36; ++i) {
            // Each unit lies low byte first: "A" is 41 00. From position kept onwards every unit
            // must be zero, up to 36 units or 72 bytes.
            const WCHAR unit = static_cast<WCHAR>(field[2 * i] | (field[2 * i + 1] << 8));
            EXPECT_EQ(i < c.kept ? c.name[i] : u'\0', unit) << i;
        }
    }
    // The name ends at the first comma and is turned from UTF-8 into UTF-16; blanks alone count as
    // no name.
    EXPECT_EQ(std::u16string(u"Élodie Martin"), platform::realNameFromGecos("Élodie Martin,Room 5,,"));
    EXPECT_EQ(std::u16string(), platform::realNameFromGecos(",,,"));
    EXPECT_EQ(std::u16string(), platform::realNameFromGecos("   "));
    EXPECT_EQ(std::u16string(), platform::realNameFromGecos(nullptr));
}

} // namespace
