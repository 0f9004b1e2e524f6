#include <gtest/gtest.h>

#include "framework/FixedNumberFormat.h"
#include "framework/ScannerExtras.h"

using platform::Scanner;

TEST(ScannerExtras, MarkersFoundAndMissing)
{
    Scanner s(QStringLiteral("<DT><A HREF=\"x\">Title</A>"));
    s.setCaseSensitive(true);
    QString skipped;
    EXPECT_TRUE(KxScanUpToAndThenLeapOverString(s, "HREF=\"", &skipped));
    EXPECT_EQ(skipped, QStringLiteral("<DT><A "));
    EXPECT_TRUE(KxScanUpToAndThenLeapOverString(s, "\"", &skipped));
    EXPECT_EQ(skipped, QStringLiteral("x"));

    // tryScanPastString: a missing marker leaves the location where it was.
    const qsizetype before = s.scanLocation();
    EXPECT_FALSE(KxTryScanPastString(s, "<DL>"));
    EXPECT_EQ(s.scanLocation(), before);
    EXPECT_TRUE(KxTryScanPastString(s, "</A>"));
    EXPECT_TRUE(s.isAtEnd());

    // scanUpToAndThenLeapOverString: a missing marker consumes the rest.
    Scanner t(QStringLiteral("Title</A> rest"));
    t.setCaseSensitive(true);
    EXPECT_FALSE(KxScanUpToAndThenLeapOverString(t, "<DL>", &skipped));
    EXPECT_EQ(skipped, QStringLiteral("Title</A> rest"));
    EXPECT_EQ(t.scanLocation(), t.string().size());

    // A marker right at the location is passed.
    Scanner u(QStringLiteral("  <p>x"));
    EXPECT_TRUE(KxScanUpToAndThenLeapOverString(u, "<p>"));
    EXPECT_EQ(u.scanLocation(), 5);
}

TEST(ScannerExtras, ScannerBasics)
{
    Scanner s(QStringLiteral("  Abc 42 -7 x"));
    EXPECT_TRUE(s.scanString("abc"));  // case-insensitive by default
    s.setCaseSensitive(true);
    EXPECT_FALSE(s.scanString("abc"));
    int v = 0;
    EXPECT_TRUE(s.scanInt(&v));
    EXPECT_EQ(v, 42);
    EXPECT_TRUE(s.scanInt(&v));
    EXPECT_EQ(v, -7);
    EXPECT_FALSE(s.scanInt(&v));
    EXPECT_FALSE(s.isAtEnd());
    EXPECT_TRUE(s.scanString("x"));
    EXPECT_TRUE(s.isAtEnd());
}

TEST(FixedNumberFormat, PlacesAndRewrites)
{
    const int f = KxFixedNumberFormatWithPlaces(3, 2);
    EXPECT_EQ(KxIntegerPlaces(f), 3);
    EXPECT_EQ(KxFractionalPlaces(f), 2);
    EXPECT_EQ(KxFixedNumberFormatOfString("-12.345"), KxFixedNumberFormatWithPlaces(2, 3));
    EXPECT_EQ(KxFixedNumberFormatOfString("7"), KxFixedNumberFormatWithPlaces(1, 255));

    struct Case {
        const char *text;
        int integer, fractional;
        const char *expected;
    };
    const std::vector<Case> cases = {
        {"7", 3, 255, "007"},     {"-7.250", 2, 1, "-07.2"}, {"12.5", 2, 255, "12"},
        {"1234", 2, 255, "1234"}, {"1.5", 1, 3, "1.5"},      {"-3", 3, 255, "-003"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(KxStringByFixedNumberFormat(c.text, KxFixedNumberFormatWithPlaces(c.integer, c.fractional)),
                  QString::fromLatin1(c.expected))
            << c.text;
    EXPECT_EQ(KxStringByFixedNumberFormat("1.50", std::nullopt), QStringLiteral("1.50"));
}
