#pragma once

// Opens a prepared e-mail in the user's mail program through a mailto address.

#include <QString>

#include <functional>

class KxEmailer {
public:
    // "mailto:<to>?subject=<subject>&body=<body>". Each of the three texts is percent-encoded
    // as UTF-8 completely, "&", "?", "=", "#" and line breaks included, so no text can end
    // its field or add another header field.
    static QString mailtoURL(const QString &to, const QString &subject, const QString &body);

    // Hands the mailto address to the desktop (xdg-open, started directly); false when it
    // could not be started.
    static bool emailTo(const QString &to, const QString &subject, const QString &body);

    // Tests replace the opener (an empty function restores xdg-open).
    static void setOpenerForTesting(std::function<bool(const QString &url)> opener);
};
