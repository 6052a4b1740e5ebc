// The run-time helpers the program relies on: the generator, formatting and string copies.
#include "platform/system/crt.h"
#include "platform/system/resource.h"
#include "resources/ids.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The values fit state = state * 214013 + 2531011 with bits 16 to 30 returned. Seed 1 gives
// 2745024, and shifted right by 16 that is 41; seed 0 gives 2531011, hence 38. The calls share one
// state, so their order matters.
TEST(Crt, RandIsTheClassicGenerator) {
    srand(1);
    EXPECT_EQ(rand(), 41);
    EXPECT_EQ(rand(), 18467);
    EXPECT_EQ(rand(), 6334);
    srand(0);
    EXPECT_EQ(rand(), 38);
    // std::rand is the same function: the C library's generator is replaced for the whole program.
    srand(1);
    EXPECT_EQ(std::rand(), 41);
}

TEST(Crt, WsprintfFormatsTextAndNumbers) {
    WCHAR buffer[64];
    // The result counts characters without the terminator: 5 for White and 10 for the rest.
    EXPECT_EQ(wsprintfW(buffer, u"%s's turn...", u"White"), 15);
    EXPECT_EQ(std::u16string(buffer), u"White's turn...");
    wsprintfW(buffer, u"Game Over and %s Wins.", u"Nobody");
    EXPECT_EQ(std::u16string(buffer), u"Game Over and Nobody Wins.");
    wsprintfW(buffer, u"%i|%i|%d%%", 65535, -7, 0);
    EXPECT_EQ(std::u16string(buffer), u"65535|-7|0%");
}

TEST(Crt, WcsncpyPadsWithZerosAndDoesNotTerminateWhenFull) {
    WCHAR buffer[6] = {u'x', u'x', u'x', u'x', u'x', u'x'};
    // Three letters and two zeros make up the count of 5; the last element is a guard that must
    // keep its x.
    wcsncpy(buffer, u"Ann", 5);
    EXPECT_EQ(buffer[2], u'n');
    EXPECT_EQ(buffer[3], 0);
    EXPECT_EQ(buffer[4], 0);
    EXPECT_EQ(buffer[5], u'x');
    // Ten letters with a count of 5 fill indexes 0 to 4, leaving no room for a zero.
    wcsncpy(buffer, u"Quintarole", 5);
    EXPECT_EQ(buffer[4], u't');
    EXPECT_EQ(buffer[5], u'x');
}

TEST(Crt, Utf8RoundTripAndDamagedInput) {
    // Covers UTF-8 sequences of two, three and four bytes, the last being a surrogate pair in
    // UTF-16.
    const std::u16string text = u"\u00c9lodie \u6f22 \U0001F600";
    EXPECT_EQ(platform::toUtf16(platform::toUtf8(text.c_str())), text);
    // The literal is split because b would otherwise be read as another hex digit of the escape.
    EXPECT_EQ(platform::toUtf16("a\xff"
                                "b"),
              u"a\ufffdb");
    // A sequence cut off after two of its three bytes gives one replacement character, not one for
    // each byte.
    EXPECT_EQ(platform::toUtf16("\xe2\x82"), u"\ufffd");
    const WCHAR lone[] = {0xD800, u'x', 0};
    EXPECT_EQ(platform::toUtf8(lone), "\xef\xbf\xbdx");
}

TEST(Resources, StringsAreFoundByNumberAndCutToTheBuffer) {
    WCHAR buffer[100];
    EXPECT_EQ(LoadStringW(platform::moduleInstance(), StringTitle, buffer, 100), 10);
    EXPECT_EQ(std::u16string(buffer), u"Quintarole");
    // Room for 5 means 4 characters and the terminator, and the result counts the 4.
    EXPECT_EQ(LoadStringW(platform::moduleInstance(), StringWindowClass, buffer, 5), 4);
    EXPECT_EQ(std::u16string(buffer), u"QUIN");
    EXPECT_EQ(LoadStringW(platform::moduleInstance(), 9999, buffer, 100), 0);
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(1), RT_STRING), nullptr);
    EXPECT_EQ(FindResourceW(platform::moduleInstance(), u"IDR_NOTHING", u"wave"), nullptr);
}
