#pragma once

// TfCountedToken: one text of a tag cloud with how often it occurs. The ellipsis token
// (count 0) stands for the tokens a full cloud cuts off.

#include <QString>

class QCollator;

// The localised, case-insensitive order of cloud texts.
const QCollator &tfTextCollator();

class TfCountedToken {
public:
    TfCountedToken() = default;
    TfCountedToken(const QString &text, int count) : text_(text), count_(count) {}

    // The single character U+2026 with count 0.
    static TfCountedToken ellipsisToken();

    const QString &text() const { return text_; }
    int count() const { return count_; }
    void incCount() { ++count_; }

    // "text [count]".
    QString textWithCountAppended() const;
    // The localised, case-insensitive order of the texts (<0, 0, >0).
    int textCompare(const TfCountedToken &other) const;
    // Higher counts first; equal counts in text order.
    int countCompare(const TfCountedToken &other) const;
    // One line for logs.
    QString description() const;

private:
    QString text_;
    int count_ = 0;
};
