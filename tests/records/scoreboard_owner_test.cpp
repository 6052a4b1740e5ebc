/*
 * Checks how an owner's name is cut out of a fixed-width field and how it is read from the
 * registry. The first test calls trimOwnerName through a helper that puts guard characters behind
 * the output. The others fill a temporary store, or remove the key from it, and go through
 * readOwnerName.
 */
#include "support/scoreboard.h"

#include <algorithm>
#include <array>

namespace {

std::u16string trimmed(const std::u16string& field) {
    // Zeroed, so a shorter field is followed by NULs; a field may have at most 384 characters,
    // because the copy has no bound of its own.
    std::array<WCHAR, 384> source{};
    std::copy(field.begin(), field.end(), source.begin());
    std::array<WCHAR, OwnerNameLength + 8> destination{};
    // The eight cells past OwnerNameLength must still hold '#' afterwards, which shows that the
    // terminator went inside the name.
    destination.fill(u'#');
    trimOwnerName(destination.data(), source.data());
    for (std::size_t i = OwnerNameLength; i < destination.size(); ++i) {
        EXPECT_EQ(u'#', destination[i]) << "written past the name at " << i;
    }
    return std::u16string(destination.data());
}

TEST(OwnerName, TrailingNulsAndSpacesGoAndTheTerminatorAlwaysFits) {
    const std::u16string x35(35, u'x');
    // One character made of two UTF-16 units: after 34 x's it takes places 35 and 36, so a plain
    // cut at 35 would keep its first half.
    const std::u16string pair = u"\U00010400";
    struct Case {
        std::u16string field;
        std::u16string name;
    };
    for (const Case& c : {
             Case{u"Ann", u"Ann"},
             Case{u"Ann" + std::u16string(33, u' '), u"Ann"},
             Case{u"Ann Lee  ", u"Ann Lee"},
             Case{std::u16string(36, u' '), u""},
             Case{u"", u""},
             Case{x35, x35},
             Case{x35 + u"y", x35},                                  // the 36th character leaves no room
             Case{u"Ann" + std::u16string(32, u' ') + u"y", u"Ann"}, // and what it leaves is trimmed too
             Case{std::u16string(34, u'x') + pair, std::u16string(34, u'x')}, // never half a pair
             Case{std::u16string(u"An\0n", 4), u"An"},
             Case{x35 + u"yzzz", x35},
         }) {
        EXPECT_EQ(c.name, trimmed(c.field));
    }
}

TEST(OwnerName, IsReadFromTheOwnerInformation) {
    struct Case {
        std::vector<BYTE> stored;
        DWORD type;
        bool read;
        std::u16string name;
    };
    // REG_SZ reads like REG_BINARY. A field made with 768 is read, while one made with 769 fails
    // outright instead of giving a shortened name.
    for (const Case& c : {
             Case{ownerField(u"Ann", u'\0'), REG_BINARY, true, u"Ann"},
             Case{ownerField(u"Ann", u' '), REG_BINARY, true, u"Ann"},
             Case{ownerField(u"ÉLODIE", u'\0', 768), REG_BINARY, true, u"ÉLODIE"},
             Case{ownerField(u"Ann", u'\0', 769), REG_BINARY, false, u""},
             Case{ownerField(u"Bob", u'\0', 8), REG_SZ, true, u"Bob"},
             Case{ownerField(u"", u' '), REG_BINARY, true, u""},
         }) {
        TemporaryStore store;
        storeOwnerInformation(c.stored, c.type);
        std::array<WCHAR, OwnerNameLength> name{};
        EXPECT_EQ(c.read, readOwnerName(name.data()));
        if (c.read) {
            EXPECT_EQ(c.name, std::u16string(name.data()));
        }
    }
}

TEST(OwnerName, WithoutOwnerInformationTheKeyIsLeftCreatedEmpty) {
    TemporaryStore store;
    forgetOwnerKey();
    std::array<WCHAR, OwnerNameLength> name{};
    EXPECT_FALSE(readOwnerName(name.data()));
    HKEY key = nullptr;
    // Opening never creates a key, so success here shows that the failed read made it.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"\\ControlPanel\\Owner", 0, 0, &key));
    DWORD size = 0;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key, u"Owner", nullptr, nullptr, nullptr, &size));
    RegCloseKey(key);
    EXPECT_FALSE(readOwnerName(name.data())); // an existing key without its value
}

} // namespace
