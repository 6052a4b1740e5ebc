#include "platform/store/database.h"
#include "platform/system/thread.h"
#include "support/store.h"

#include <array>
#include <clocale>
#include <cstring>
#include <cwctype>
#include <string>

namespace {

constexpr CEPROPID NameId = PROPID_FROM(15, CEVT_LPWSTR);

HANDLE openByName(const WCHAR* name, CEPROPID sort = NameId) {
    CEOID oid = 0;
    return CeOpenDatabase(&oid, const_cast<LPWSTR>(name), sort, 0, nullptr);
}

HANDLE makeNamesDatabase(DWORD sortFlags = CEDB_SORT_CASEINSENSITIVE) {
    SORTORDERSPEC sort = {NameId, sortFlags};
    EXPECT_NE(0u, CeCreateDatabase(const_cast<LPWSTR>(u"Names"), 0, 1, &sort));
    return openByName(u"Names");
}

CEOID addName(HANDLE db, const WCHAR* name, USHORT tag) {
    CEPROPVAL props[2] = {};
    props[0].propid = PROPID_FROM(0, CEVT_UI2);
    props[0].val.uiVal = tag;
    props[1].propid = NameId;
    props[1].val.lpwstr = const_cast<LPWSTR>(name);
    return CeWriteRecordProps(db, 0, 2, props);
}

CEOID seekName(HANDLE db, const WCHAR* name) {
    CEPROPVAL value = {};
    value.propid = NameId;
    value.val.lpwstr = const_cast<LPWSTR>(name);
    DWORD index = 99;
    return CeSeekDatabase(db, CEDB_SEEK_VALUEFIRSTEQUAL, reinterpret_cast<DWORD_PTR>(&value), &index);
}

TEST(Database, CreationFailsWhenTheNameExistsAndOpeningFindsIt) {
    TemporaryStore store;
    SORTORDERSPEC sort = {NameId, CEDB_SORT_CASEINSENSITIVE};
    const CEOID oid = CeCreateDatabase(const_cast<LPWSTR>(u"Quintarole"), 0, 1, &sort);
    ASSERT_NE(0u, oid);
    for (const WCHAR* same : {u"Quintarole", u"QUINTAROLE"}) {
        EXPECT_EQ(0u, CeCreateDatabase(const_cast<LPWSTR>(same), 0, 1, &sort));
        EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
    }
    CEOID found = 0;
    HANDLE byName = CeOpenDatabase(&found, const_cast<LPWSTR>(u"quintarole"), NameId, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, byName);
    EXPECT_EQ(oid, found);
    CEOID byIdentifier = oid;
    HANDLE second = CeOpenDatabase(&byIdentifier, nullptr, NameId, 0, nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, second);

    EXPECT_EQ(INVALID_HANDLE_VALUE, openByName(u"Nowhere"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    EXPECT_EQ(INVALID_HANDLE_VALUE,
              openByName(u"Quintarole", PROPID_FROM(3, CEVT_UI2))); // no such sort order
    EXPECT_EQ(TRUE, CloseHandle(byName));
    EXPECT_EQ(TRUE, CloseHandle(second));
}

TEST(Database, RecordsComeBackInTheOrderWrittenWithTheirTextsInsideTheBuffer) {
    TemporaryStore store;
    HANDLE db = makeNamesDatabase();
    BYTE blobBytes[] = {9, 0, 8, 0, 7};
    CEBLOB blob = {sizeof(blobBytes), blobBytes};
    CEPROPVAL written[7] = {};
    written[0].propid = PROPID_FROM(4, CEVT_UI2);
    written[0].val.uiVal = 65535;
    written[1].propid = NameId;
    written[1].val.lpwstr = const_cast<LPWSTR>(u"Zoë 'O\"Brien'");
    written[2].propid = PROPID_FROM(1, CEVT_I2);
    written[2].val.iVal = -32768;
    written[3].propid = PROPID_FROM(2, CEVT_I4);
    written[3].val.lVal = -7;
    written[4].propid = PROPID_FROM(3, CEVT_UI4);
    written[4].val.ulVal = 0xFFFFFFFF;
    written[5].propid = PROPID_FROM(5, CEVT_BLOB);
    written[5].val.blob = &blob;
    written[6].propid = PROPID_FROM(6, CEVT_FILETIME);
    written[6].val.filetime = {0x89ABCDEF, 0x01234567};
    const CEOID record = CeWriteRecordProps(db, 0, 7, written);
    ASSERT_NE(0u, record);
    CloseHandle(db);
    TemporaryStore::restart();

    db = openByName(u"Names");
    ASSERT_EQ(record, seekName(db, u"zoë 'o\"brien'"));
    alignas(8) std::array<BYTE, 512> buffer{};
    LPBYTE out = buffer.data();
    DWORD size = buffer.size();
    WORD count = 0;
    ASSERT_EQ(record, CeReadRecordPropsEx(db, 0, &count, nullptr, &out, &size, nullptr));
    ASSERT_EQ(7, count);
    const auto* props = reinterpret_cast<const CEPROPVAL*>(buffer.data());
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(written[i].propid, props[i].propid) << i;
    }
    EXPECT_EQ(65535, props[0].val.uiVal);
    EXPECT_EQ(std::u16string(u"Zoë 'O\"Brien'"), props[1].val.lpwstr);
    EXPECT_EQ(-32768, props[2].val.iVal);
    EXPECT_EQ(-7, props[3].val.lVal);
    EXPECT_EQ(0xFFFFFFFFu, props[4].val.ulVal);
    ASSERT_EQ(sizeof(blobBytes), props[5].val.blob->dwCount);
    EXPECT_EQ(0, std::memcmp(blobBytes, props[5].val.blob->lpb, sizeof(blobBytes)));
    EXPECT_EQ(0x89ABCDEFu, props[6].val.filetime.dwLowDateTime);
    EXPECT_EQ(0x01234567u, props[6].val.filetime.dwHighDateTime);
    const auto inside = [&](const void* p) {
        return p >= buffer.data() + 7 * sizeof(CEPROPVAL) && p < buffer.data() + buffer.size();
    };
    EXPECT_TRUE(inside(props[1].val.lpwstr));
    EXPECT_TRUE(inside(props[5].val.blob));
    EXPECT_TRUE(inside(props[5].val.blob->lpb));
    CloseHandle(db);
}

TEST(Database, WritingARecordAgainReplacesItsValuesInPlace) {
    TemporaryStore store;
    HANDLE db = makeNamesDatabase();
    const CEOID record = addName(db, u"Ann", 1);
    CEPROPVAL update[2] = {};
    update[0].propid = PROPID_FROM(0, CEVT_UI2);
    update[0].val.uiVal = 2;
    update[1].propid = PROPID_FROM(9, CEVT_I4);
    update[1].val.lVal = 44;
    EXPECT_EQ(record, CeWriteRecordProps(db, record, 2, update));
    EXPECT_EQ(0u, CeWriteRecordProps(db, record + 1000, 2, update)); // no such record: nothing written

    ASSERT_EQ(record, seekName(db, u"ann"));
    alignas(8) std::array<BYTE, 256> buffer{};
    LPBYTE out = buffer.data();
    DWORD size = buffer.size();
    WORD count = 0;
    ASSERT_EQ(record, CeReadRecordPropsEx(db, 0, &count, nullptr, &out, &size, nullptr));
    ASSERT_EQ(3, count);
    const auto* props = reinterpret_cast<const CEPROPVAL*>(buffer.data());
    EXPECT_EQ(2, props[0].val.uiVal);
    EXPECT_EQ(std::u16string(u"Ann"), props[1].val.lpwstr);
    EXPECT_EQ(44, props[2].val.lVal);

    // Asked for by identifier, properties come in the order asked, a missing one marked.
    CEPROPID wanted[2] = {PROPID_FROM(9, CEVT_I4), PROPID_FROM(7, CEVT_UI2)};
    count = 2;
    ASSERT_EQ(record, CeReadRecordPropsEx(db, 0, &count, wanted, &out, &size, nullptr));
    EXPECT_EQ(44, props[0].val.lVal);
    EXPECT_EQ(CEDB_PROPNOTFOUND, props[1].wFlags);
    CloseHandle(db);
}

TEST(Database, AReadNeverWritesPastTheBufferItIsGiven) {
    TemporaryStore store;
    HANDLE db = makeNamesDatabase();
    const CEOID record = addName(db, u"A name of twenty-six chars", 7);
    const DWORD needed = 2 * sizeof(CEPROPVAL) + 27 * sizeof(WCHAR);
    alignas(8) std::array<BYTE, 256> buffer{};
    for (DWORD given : {DWORD{0}, DWORD{16}, needed - 1}) {
        buffer.fill(0xAB);
        ASSERT_EQ(record, seekName(db, u"A NAME OF TWENTY-SIX CHARS"));
        LPBYTE out = buffer.data();
        DWORD size = given;
        WORD count = 0;
        EXPECT_EQ(0u, CeReadRecordPropsEx(db, 0, &count, nullptr, &out, &size, nullptr));
        EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
        EXPECT_EQ(needed, size);
        for (BYTE b : buffer) {
            ASSERT_EQ(0xAB, b);
        }
    }
    LPBYTE out = buffer.data();
    DWORD size = needed;
    WORD count = 0;
    EXPECT_EQ(record, CeReadRecordPropsEx(db, 0, &count, nullptr, &out, &size, nullptr));
    for (std::size_t i = needed; i < buffer.size(); ++i) {
        ASSERT_EQ(0xAB, buffer[i]);
    }
    CloseHandle(db);
}

TEST(Database, SeekIgnoresCaseInEveryScriptWhenTheSortOrderSays) {
    TemporaryStore store;
    HANDLE db = makeNamesDatabase(CEDB_SORT_CASEINSENSITIVE);
    struct Pair {
        const WCHAR* stored;
        const WCHAR* sought;
    };
    const Pair pairs[] = {
        {u"ANN", u"ann"},
        {u"ÉLODIE", u"élodie"},
        {u"ΣΊΣΥΦΟΣ", u"σίσυφος"}, // both sigmas fold alike
        {u"ДМИТРИЙ", u"дмитрий"},
        {u"ԱՐԱՄ", u"արամ"},
        {u"\U00010400\U00010401", u"\U00010428\U00010429"}, // outside the basic plane
        {u"Straße", u"STRASSE"},                            // a different length: not the same name
        {u"\u212Aelvin", u"kelvin"},                        // the Kelvin sign folds to k
    };
    CEOID records[std::size(pairs)] = {};
    for (std::size_t i = 0; i < std::size(pairs); ++i) {
        records[i] = addName(db, pairs[i].stored, static_cast<USHORT>(i));
    }
    const CEOID later = addName(db, u"élodie", 99); // a later record of an equal name is not the first
    EXPECT_NE(0u, later);
    for (std::size_t i = 0; i < std::size(pairs); ++i) {
        const CEOID expected = i == 6 ? 0 : records[i];
        EXPECT_EQ(expected, seekName(db, pairs[i].sought)) << i;
        EXPECT_EQ(records[i], seekName(db, pairs[i].stored)) << i;
    }
    EXPECT_EQ(0u, seekName(db, u"Anne"));
    EXPECT_EQ(0u, seekName(db, u"AN"));
    CloseHandle(db);
}

TEST(Database, ACaseSensitiveSortOrderTellsCasesApart) {
    TemporaryStore store;
    HANDLE db = makeNamesDatabase(0);
    const CEOID upper = addName(db, u"ÉLODIE", 1);
    const CEOID lower = addName(db, u"élodie", 2);
    EXPECT_EQ(upper, seekName(db, u"ÉLODIE"));
    EXPECT_EQ(lower, seekName(db, u"élodie"));
    EXPECT_EQ(0u, seekName(db, u"Élodie"));
    CloseHandle(db);
}

TEST(Database, ClosedHandlesAreRefused) {
    TemporaryStore store;
    HANDLE db = makeNamesDatabase();
    addName(db, u"Ann", 1);
    EXPECT_TRUE(platform::closeDatabaseHandle(db));
    EXPECT_FALSE(platform::closeDatabaseHandle(db));
    EXPECT_EQ(0u, seekName(db, u"Ann"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    EXPECT_EQ(0u, addName(db, u"Bob", 2));
    EXPECT_EQ(0u, addName(INVALID_HANDLE_VALUE, u"Bob", 2));
}

TEST(CaseFolding, FoldsEachCodePointSimply) {
    struct Case {
        char32_t from;
        char32_t to;
    };
    for (const Case& c :
         {Case{U'A', U'a'}, Case{U'z', U'z'}, Case{0xC9, 0xE9}, Case{0xDF, 0xDF}, Case{0x1E9E, 0xDF},
          Case{0x130, 0x130}, Case{0x3A3, 0x3C3}, Case{0x3C2, 0x3C3}, Case{0x212A, U'k'}, Case{0x1C5, 0x1C6},
          Case{0x10400, 0x10428}, Case{0x13F8, 0x13F0}, Case{0xAB70, 0x13A0}, Case{0x1E921, 0x1E943},
          Case{0x4E2D, 0x4E2D}}) {
        EXPECT_EQ(static_cast<std::uint32_t>(c.to), static_cast<std::uint32_t>(platform::foldCase(c.from)))
            << std::hex << static_cast<std::uint32_t>(c.from);
    }
    EXPECT_EQ(std::u16string(u"élodie \U00010428\xD800"), platform::foldText(u"ÉLODIE \U00010400\xD800"));
}

// Against the C library's own case mapping, every code point of Latin, Greek and Cyrillic: the
// small and the capital form of a letter fold alike, folding twice changes nothing, and a sign
// without case ('×', '÷') stays itself. Only the Turkish dotted and dotless i are folded apart, as
// simple folding keeps them.
TEST(CaseFolding, AgreesWithTheCLibraryOverLatinGreekAndCyrillic) {
    const std::string previous = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(nullptr, std::setlocale(LC_CTYPE, "C.UTF-8"));
    for (char32_t c = 0x80; c <= 0x52F; ++c) {
        if (c == 0x130 || c == 0x131) {
            continue;
        }
        const char32_t folded = platform::foldCase(c);
        const auto lower = static_cast<char32_t>(std::towlower(static_cast<wint_t>(c)));
        const auto upper = static_cast<char32_t>(std::towupper(static_cast<wint_t>(c)));
        EXPECT_EQ(folded, platform::foldCase(folded)) << std::hex << static_cast<std::uint32_t>(c);
        EXPECT_EQ(folded, platform::foldCase(lower)) << std::hex << static_cast<std::uint32_t>(c);
        EXPECT_EQ(folded, platform::foldCase(upper)) << std::hex << static_cast<std::uint32_t>(c);
        if (lower == c && upper == c) {
            EXPECT_EQ(c, folded) << std::hex << static_cast<std::uint32_t>(c);
        }
    }
    std::setlocale(LC_CTYPE, previous.c_str());
}

} // namespace
