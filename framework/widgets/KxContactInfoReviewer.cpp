/*
 * Builds the dialog, runs it and turns what the user left in it into a dictionary. The constructor
 * fills the editable fields from the address book and lists the system details in a read-only
 * text, noting each application's version on the way. info() then runs the dialog through runModal
 * and, after an OK, passes the fields and the noted versions to reviewedInfo. That function is
 * static and needs no window, so the dictionary can be built from plain values.
 */
#include "framework/widgets/KxContactInfoReviewer.h"

#include "framework/DictionaryExtras.h"
#include "framework/KxAppGlobals.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "framework/KxSystemUtilities.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtGlobal>

using platform::Value;

// Replaceable by assignment, and shared by all reviewers because it is static. A replacement can
// set the dialog's fields before it returns true.
std::function<bool(KxContactInfoReviewer &)> KxContactInfoReviewer::runModal = [](KxContactInfoReviewer &reviewer) {
    return reviewer.exec() == QDialog::Accepted;
};

QString KxContactInfoReviewer::TransmittedKeyForKey(const QString &key)
{
    // The comparison is case-sensitive and comes before the lower-casing, so "Failed" stays
    // "Failed".
    if (key == QLatin1String("failed"))
        return QStringLiteral("ProblemWith");
    QString out = key.toLower();
    bool wordStart = true;
    for (QChar &c : out) {
        if (wordStart && c.isLetter())
            c = c.toUpper();
        // Only white space starts a new word: "SYSTEM version" becomes "System Version", but
        // "e-mail" becomes "E-mail" and "2nd disk" becomes "2nd Disk".
        wordStart = c.isSpace();
    }
    return out;
}

double KxContactInfoReviewer::toolkitVersion()
{
    // Dividing by 100 keeps two-digit minor versions in order: 6.5 gives 6.05 and 6.10 gives 6.1.
    return QT_VERSION_MAJOR + QT_VERSION_MINOR / 100.0;
}

platform::Dict KxContactInfoReviewer::reviewedInfo(const Fields &fields, const platform::Dict &miscellaneousInfo,
                                                   const QStringList &apps, const QStringList &appVersions)
{
    platform::Dict info;
    info.insert(QStringLiteral("LastName"), Value(fields.lastName));
    info.insert(QStringLiteral("FirstName"), Value(fields.firstName));
    info.insert(QStringLiteral("Email"), Value(fields.email));
    info.insert(QStringLiteral("AnythingElse"), Value(fields.anythingElse));
    // The order of insertion decides which entry wins. A miscellaneous "email" becomes "Email" and
    // replaces the typed address, while a miscellaneous "language" is itself replaced by the
    // language code below.
    for (const auto &[key, value] : miscellaneousInfo)
        info.insert(TransmittedKeyForKey(key), value);
    info.insert(QStringLiteral("Language"), Value(gLanguageCode));
    // Six decimals are written, so 6.05 is sent as "6.050000".
    info.insert(QStringLiteral("AppKit"), Value(QString::asprintf("%f", toolkitVersion())));
    for (qsizetype i = 0; i < apps.size(); ++i)
        info.insert(apps.at(i), Value(appVersions.value(i)));
    return info;
}

KxContactInfoReviewer::KxContactInfoReviewer(const QString &displayText, const QStringList &apps,
                                             const platform::Dict &miscellaneousInfo, const QStringList &attachments,
                                             QWidget *parent)
    : QDialog(parent), apps_(apps), miscellaneousInfo_(miscellaneousInfo)
{
    KxLog(5, "KxContactInfoReviewer starts");
    setObjectName(QStringLiteral("KxContactInfoWindow"));
    setWindowTitle(KxLocalized("report"));
    setModal(true);

    QString firstName, lastName, email;
    // These are only starting values; what counts is the text in the fields when the dialog
    // closes.
    KxGetUserInfoFromAddressBook(&firstName, &lastName, &email);

    auto *layout = new QVBoxLayout(this);
    labelIntro_ = new QLabel(displayText, this);
    // Plain text keeps markup characters in the caller's text from being interpreted as
    // formatting.
    labelIntro_->setTextFormat(Qt::PlainText);
    labelIntro_->setWordWrap(true);
    layout->addWidget(labelIntro_);

    auto *form = new QFormLayout();
    textEmail_ = new QLineEdit(email, this);
    textFirstName_ = new QLineEdit(firstName, this);
    textLastName_ = new QLineEdit(lastName, this);
    auto *names = new QHBoxLayout();
    names->addWidget(textFirstName_);
    names->addWidget(textLastName_);
    auto *labelEmail = new QLabel(KxLocalized("email"), this);
    auto *labelName = new QLabel(KxLocalized("name"), this);
    labelEmail->setTextFormat(Qt::PlainText);
    labelName->setTextFormat(Qt::PlainText);
    form->addRow(labelEmail, textEmail_);
    form->addRow(labelName, names);
    layout->addLayout(form);

    // What is sent about the system, and what goes with the report.
    QString text;
    for (const QString &app : apps_) {
        const QString version = KxVersionStringForAppNamed(app);
        // Appended in the order of apps_, which reviewedInfo relies on for its pairing. The
        // version shown here is also the one reported, as it is not looked up again.
        appVersions_ << version;
        text += KxLocalizedString(QStringLiteral("version%0%1"), "@@", app, version) + QLatin1Char('\n');
    }
    text += KxLocalizedString(QStringLiteral("version%0%1"), "@f", QStringLiteral("Qt"), toolkitVersion())
        + QLatin1Char('\n');
    text += QStringLiteral("%1: %2\n").arg(KxLocalized("date"),
                                           QLocale().toString(QDateTime::currentDateTime(), QLocale::LongFormat));
    text += QStringLiteral("%1: %2\n").arg(KxLocalized("languageCode"), gLanguageCode);
    // Entries appear under their original keys here; the report keys are applied later, in
    // reviewedInfo.
    text += KxFormatAsList(miscellaneousInfo_);
    // Attachment lines are for display only: they are not kept in a member and do not enter the
    // dictionary.
    for (const QString &line : attachments)
        text += QLatin1Char('\n') + line;
    textUneditable_ = new QPlainTextEdit(text, this);
    textUneditable_->setReadOnly(true);
    layout->addWidget(textUneditable_);

    auto *labelAnythingElse = new QLabel(KxLocalized("anythingElse"), this);
    labelAnythingElse->setTextFormat(Qt::PlainText);
    layout->addWidget(labelAnythingElse);
    textAnythingElse_ = new QPlainTextEdit(this);
    // Changing a copy of the widget's font keeps its family and style and alters only the size.
    QFont font = textAnythingElse_->font();
    font.setPointSize(12);
    textAnythingElse_->setFont(font);
    layout->addWidget(textAnythingElse_);

    auto *buttons = new QDialogButtonBox(this);
    buttonCancel_ = buttons->addButton(KxLocalized("cancel"), QDialogButtonBox::RejectRole);
    buttonOK_ = buttons->addButton(KxLocalized("ok"), QDialogButtonBox::AcceptRole);
    // As the default button, OK also answers Return pressed in one of the single-line fields.
    buttonOK_->setDefault(true);
    // accept() and reject() end exec() with the result that runModal compares with
    // QDialog::Accepted.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    KxLog(5, "KxContactInfoReviewer ends");
}

KxContactInfoReviewer::Fields KxContactInfoReviewer::fields() const
{
    // The values are matched to the struct by position. All four are strings, so a changed member
    // order in Fields would still compile and mix them up.
    return Fields{textEmail_->text(), textFirstName_->text(), textLastName_->text(),
                  textAnythingElse_->toPlainText()};
}

QString KxContactInfoReviewer::uneditableText() const
{
    return textUneditable_->toPlainText();
}

platform::Value KxContactInfoReviewer::info()
{
    // An empty runModal counts as a cancel, and both cases return a nil value. The fields are read
    // only after the run, when the user's edits are complete.
    if (!runModal || !runModal(*this))
        return {};
    const platform::Dict info = reviewedInfo(fields(), miscellaneousInfo_, apps_, appVersions_);
    KxLog(5, "Reviewed contact info: %@", Value(info));
    return Value(info);
}

platform::Value KxContactInfoReviewer::infoWithDisplayText(const QString &displayText, const QStringList &apps,
                                                           const platform::Dict &miscellaneousInfo,
                                                           const QStringList &attachments)
{
    // The dialog lives on the stack without a parent and is destroyed on return, so callers get
    // only the resulting value.
    KxContactInfoReviewer reviewer(displayText, apps, miscellaneousInfo, attachments);
    return reviewer.info();
}
