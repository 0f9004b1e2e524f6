/*
 * Implements the token's texts and its two orders, by text and by count, on one shared collator.
 */
#include "app/windows/TfCountedToken.h"

#include <QCollator>

const QCollator &tfTextCollator()
{
    // Made at the first call and kept, with the locale of that moment.
    static const QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

TfCountedToken TfCountedToken::ellipsisToken()
{
    return TfCountedToken(QString(QChar(0x2026)), 0);
}

QString TfCountedToken::textWithCountAppended() const
{
    return QStringLiteral("%1 [%2]").arg(text_).arg(count_);
}

int TfCountedToken::textCompare(const TfCountedToken &other) const
{
    return tfTextCollator().compare(text_, other.text_);
}

int TfCountedToken::countCompare(const TfCountedToken &other) const
{
    // The larger count gives -1: 5 against 3 sorts first, and a count of 0 comes after the
    // positive ones.
    if (count_ != other.count_)
        return count_ > other.count_ ? -1 : 1;
    return textCompare(other);
}

QString TfCountedToken::description() const
{
    return QStringLiteral("TfCountedToken 0x%1 count=%2 text=%3")
        .arg(quintptr(this), 0, 16)
        .arg(count_)
        .arg(text_);
}
