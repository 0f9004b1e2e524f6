#pragma once

// KxContactInfoReviewer: before a problem report is sent, shows the user what will be sent
// about them and their system, and what goes with it, lets them correct their name and
// e-mail address and add a message, and returns the reviewed information keyed as the report
// wants it. Nothing is sent unless the user clicks OK. Modal, main thread only.

#include "platform/Value.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class KxContactInfoReviewer : public QDialog {
    Q_OBJECT

public:
    // What the user left in the window.
    struct Fields {
        QString email;
        QString firstName;
        QString lastName;
        QString anythingElse;
    };

    // "failed" becomes "ProblemWith"; any other key is capitalised (first letter of each word
    // upper case, the others lower case).
    static QString TransmittedKeyForKey(const QString &key);
    // The reviewed information: the fields, the miscellaneous entries under their report
    // keys, the language, the toolkit's version and one entry per application's version
    // (later entries replace earlier ones of the same key).
    static platform::Dict reviewedInfo(const Fields &fields, const platform::Dict &miscellaneousInfo,
                                       const QStringList &apps, const QStringList &appVersions);
    // The toolkit's version number, reported under "AppKit".
    static double toolkitVersion();

    // attachments: one line each for what goes with the report (files, settings), shown
    // before anything is sent.
    KxContactInfoReviewer(const QString &displayText, const QStringList &apps, const platform::Dict &miscellaneousInfo,
                          const QStringList &attachments = {}, QWidget *parent = nullptr);

    // Runs the window; the reviewed information, or nil when the user cancelled.
    platform::Value info();
    static platform::Value infoWithDisplayText(const QString &displayText, const QStringList &apps,
                                               const platform::Dict &miscellaneousInfo,
                                               const QStringList &attachments = {});
    // How the window runs (tests answer without a window): true for OK.
    static std::function<bool(KxContactInfoReviewer &)> runModal;

    Fields fields() const;
    const QStringList &appVersions() const { return appVersions_; }
    // The read-only text of system information and attachments.
    QString uneditableText() const;
    QLineEdit *textEmail() const { return textEmail_; }
    QLineEdit *textFirstName() const { return textFirstName_; }
    QLineEdit *textLastName() const { return textLastName_; }
    QPlainTextEdit *textAnythingElse() const { return textAnythingElse_; }

private:
    QStringList apps_;
    QStringList appVersions_;
    platform::Dict miscellaneousInfo_;
    QLabel *labelIntro_ = nullptr;
    QLineEdit *textEmail_ = nullptr;
    QLineEdit *textFirstName_ = nullptr;
    QLineEdit *textLastName_ = nullptr;
    QPlainTextEdit *textUneditable_ = nullptr;
    QPlainTextEdit *textAnythingElse_ = nullptr;
    QPushButton *buttonOK_ = nullptr;
    QPushButton *buttonCancel_ = nullptr;
};
