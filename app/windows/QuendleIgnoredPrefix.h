#pragma once

// QuendleIgnoredPrefix: one entry of the list of name prefixes that sorting by name leaves out
// of account ("ignoredPrefixes", an array of strings). The stored form is the phrase followed
// by one space when hasTrailingSpace, so that the Preferences window can show the trailing
// space as a check box of its own, which a text field would hide.
//
// StringsArrayToQuendleIgnoredPrefixesArray turns the stored strings into prefixes and back,
// in the same order.

#include <QString>
#include <QStringList>

#include <vector>

class QuendleIgnoredPrefix {
public:
    // A new prefix whose stored form is the localised "untitled".
    QuendleIgnoredPrefix();
    explicit QuendleIgnoredPrefix(const QString &stored) { setString(stored); }

    QString phrase() const { return phrase_; }
    void setPhrase(const QString &phrase) { phrase_ = phrase; }
    bool hasTrailingSpace() const { return hasTrailingSpace_; }
    void setHasTrailingSpace(bool flag) { hasTrailingSpace_ = flag; }

    // The stored form.
    QString string() const;
    // One trailing space moves into the flag: "The " is the phrase "The" with the flag, "  "
    // the phrase " " with the flag, "" the empty phrase without it.
    void setString(const QString &stored);

    // "QuendleIgnoredPrefix: \"<stored form>\"".
    QString description() const;

    bool operator==(const QuendleIgnoredPrefix &other) const
    {
        return phrase_ == other.phrase_ && hasTrailingSpace_ == other.hasTrailingSpace_;
    }

private:
    QString phrase_;
    bool hasTrailingSpace_ = false;
};

class StringsArrayToQuendleIgnoredPrefixesArray {
public:
    static std::vector<QuendleIgnoredPrefix> transformedValue(const QStringList &strings);
    static QStringList reverseTransformedValue(const std::vector<QuendleIgnoredPrefix> &prefixes);
};
