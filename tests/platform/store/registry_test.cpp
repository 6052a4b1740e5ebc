/*
 * Runs the registry calls against a temporary store: keys are created, opened and closed, and
 * values are written, read back, overwritten and deleted. Each test first makes a TemporaryStore
 * and then gets its keys through create, which checks for success and hands back the handle and,
 * on request, whether the key was new. A handle from create stays open until the test passes it to
 * RegCloseKey. One test restarts the store between writing and reading, so what it reads must have
 * outlived the restart.
 */
#include "platform/store/registry.h"
#include "support/store.h"

#include <array>
#include <cstring>

namespace {

HKEY create(HKEY parent, const WCHAR* path, DWORD* disposition = nullptr) {
    HKEY key = nullptr;
    // Taken in a local so that the call gets a valid pointer even when the caller does not ask for
    // the disposition. A failed create is recorded without stopping the test.
    DWORD how = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExW(parent, path, 0, nullptr, 0, 0, nullptr, &key, &how));
    if (disposition != nullptr) {
        *disposition = how;
    }
    return key;
}

TEST(RegistryKeys, CreateReportsNewThenExistingWhateverTheCaseAndLeadingBackslash) {
    TemporaryStore store;
    DWORD how = 0;
    HKEY first = create(HKEY_CURRENT_USER, u"Software\\Ardenvale\\Quintarole", &how);
    EXPECT_EQ(REG_CREATED_NEW_KEY, how);
    // Same spelling, other case, a leading backslash, then a doubled and a trailing one. A
    // spelling taken for a different path would report REG_CREATED_NEW_KEY here.
    for (const WCHAR* same : {u"Software\\Ardenvale\\Quintarole", u"SOFTWARE\\ardenvale\\QUINTAROLE",
                              u"\\Software\\Ardenvale\\Quintarole", u"Software\\\\Ardenvale\\Quintarole\\"}) {
        HKEY again = create(HKEY_CURRENT_USER, same, &how);
        EXPECT_EQ(REG_OPENED_EXISTING_KEY, how);
        RegCloseKey(again);
    }
    RegCloseKey(first);
}

TEST(RegistryKeys, KeysAreHierarchicalAndOpenOnlyWhenTheyExist) {
    TemporaryStore store;
    // Creating the deep path must make its parent too: ControlPanel is not created by itself, yet
    // it is opened just below.
    HKEY deep = create(HKEY_CURRENT_USER, u"\\ControlPanel\\Owner");
    HKEY key = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"controlpanel", 0, 0, &key));
    HKEY child = nullptr;
    DWORD how = 0;
    // The path is relative to the handle, so OWNER under controlpanel is the key that deep already
    // refers to.
    EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExW(key, u"OWNER", 0, nullptr, 0, 0, nullptr, &child, &how));
    EXPECT_EQ(REG_OPENED_EXISTING_KEY, how);

    // Starts non-null so that the null check below shows the failed open wrote the handle.
    HKEY missing = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND,
              RegOpenKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Nobody", 0, 0, &missing));
    EXPECT_EQ(nullptr, missing);
    // The same path exists under the current user, so this shows that the two hives do not share
    // keys.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"ControlPanel", 0, 0, &missing));
    for (HKEY k : {deep, key, child}) {
        EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(k));
    }
}

TEST(RegistryValues, KeepTheirTypeAndBytesAndNamesIgnoreCase) {
    TemporaryStore store;
    HKEY key = create(HKEY_CURRENT_USER, u"Values");
    const DWORD number = 0xA1B2C3D4;
    // Zeros at the start, middle and end show up any code that treats the bytes as a terminated
    // string.
    const BYTE binary[] = {0, 1, 0, 0xFF, 0};
    // Quotes, semicolons and comment marks in both the text and the value name must be kept as
    // plain characters. The size passed is sizeof(text), so the terminating zero is stored and
    // compared as well.
    const WCHAR text[] = u"Élodie's \"quote\"; DROP TABLE registry_value; --";
    const WCHAR* sqlName = u"x'); DELETE FROM registry_key; --";
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExW(key, u"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"Binary", 0, REG_BINARY, binary, sizeof(binary)));
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExW(key, sqlName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof(text)));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"Empty", 0, REG_BINARY, nullptr, 0));
    // The values are read back through the same key handle, so the handle has to work across the
    // restart too.
    TemporaryStore::restart();

    struct Case {
        const WCHAR* name;
        DWORD type;
        const void* bytes;
        DWORD size;
    };
    for (const Case& c :
         {Case{u"NUMBER", REG_DWORD, &number, 4}, Case{u"binary", REG_BINARY, binary, sizeof(binary)},
          Case{sqlName, REG_SZ, text, sizeof(text)}, Case{u"empty", REG_BINARY, nullptr, 0}}) {
        std::array<BYTE, 256> out{};
        DWORD type = 0;
        // Goes in as the room available, 256, and comes back as the stored byte count, so it is
        // set afresh for each case.
        DWORD size = out.size();
        ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, c.name, nullptr, &type, out.data(), &size));
        EXPECT_EQ(c.type, type);
        // Stops the test on a mismatch, because the comparison below relies on this size.
        ASSERT_EQ(c.size, size);
        // The empty value has a null expected pointer, which memcmp must not be given even for a
        // length of zero.
        EXPECT_EQ(0, c.size == 0 ? 0 : std::memcmp(c.bytes, out.data(), c.size));
    }

    // Overwriting changes type and bytes; the same name in another key or hive is another value.
    const BYTE two[] = {7, 8};
    // Number held 4 bytes as REG_DWORD. After this write under another case the query must report
    // REG_BINARY and 2 bytes, not a second value beside the first.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"number", 0, REG_BINARY, two, 2));
    DWORD type = 0;
    DWORD size = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"Number", nullptr, &type, nullptr, &size));
    EXPECT_EQ(REG_BINARY, type);
    EXPECT_EQ(2u, size);
    HKEY other = create(HKEY_LOCAL_MACHINE, u"Values");
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(other, u"Number", nullptr, &type, nullptr, &size));
    RegCloseKey(other);
    RegCloseKey(key);
}

TEST(RegistryValues, QueryTellsTheSizeAndRefusesAShortBuffer) {
    TemporaryStore store;
    HKEY key = create(HKEY_CURRENT_USER, u"Sizes");
    const BYTE eight[] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"Eight", 0, REG_BINARY, eight, 8));

    DWORD size = 0;
    // With no buffer the call is a question about the size, so an incoming size of 0 does not
    // count as too short.
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"Eight", nullptr, nullptr, nullptr, &size));
    EXPECT_EQ(8u, size);

    std::array<BYTE, 8> out{};
    // A filler that differs from all the stored bytes 1 to 8, so even a partial copy would show.
    out.fill(0xEE);
    // Offers 4 bytes for a value of 8: the call must fail, raise size to 8 and still report the
    // type.
    size = 4;
    DWORD type = 0;
    EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExW(key, u"Eight", nullptr, &type, out.data(), &size));
    EXPECT_EQ(8u, size);
    EXPECT_EQ(REG_BINARY, type);
    for (BYTE b : out) {
        EXPECT_EQ(0xEE, b); // a short buffer is left alone
    }
    size = 8;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"Eight", nullptr, nullptr, out.data(), &size));
    EXPECT_EQ(0, std::memcmp(eight, out.data(), 8));

    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key, u"Nine", nullptr, nullptr, out.data(), &size));
    // Deleting ignores case as well, and a second delete reports that the value is gone.
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(key, u"EIGHT"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key, u"Eight", nullptr, nullptr, nullptr, &size));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueW(key, u"Eight"));
    RegCloseKey(key);
}

TEST(RegistryKeys, AClosedOrNullKeyIsRefused) {
    TemporaryStore store;
    HKEY key = create(HKEY_CURRENT_USER, u"Closing");
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(key));
    DWORD value = 1;
    DWORD size = 4;
    // The closed handle still has its old non-null value, so it tests the lookup of handles, while
    // the second one tests plain null.
    for (HKEY bad : {key, static_cast<HKEY>(nullptr)}) {
        EXPECT_EQ(ERROR_INVALID_HANDLE,
                  RegSetValueExW(bad, u"V", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4));
        EXPECT_EQ(ERROR_INVALID_HANDLE,
                  RegQueryValueExW(bad, u"V", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size));
        HKEY child = reinterpret_cast<HKEY>(1);
        EXPECT_EQ(ERROR_INVALID_HANDLE,
                  RegCreateKeyExW(bad, u"C", 0, nullptr, 0, 0, nullptr, &child, nullptr));
        EXPECT_EQ(nullptr, child);
    }
    // A predefined root was not opened by the test, yet closing it reports success.
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(HKEY_CURRENT_USER));
}

} // namespace
