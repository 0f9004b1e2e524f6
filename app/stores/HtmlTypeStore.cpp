/*
 * Supplies the defaults for stores that read and write bookmark HTML, and the two dialogs shown
 * when such a file is bad. The defaults load and render nothing: loading answers 500 and rendering
 * answers nullopt, so a dialect has to override both. The read-back test goes through the virtual
 * rendering call, so it serves a dialect that overrides only the rendering. Both dialogs log
 * before they show anything, and both go on without a browfile record, leaving the parts it would
 * fill empty.
 */
#include "app/stores/HtmlTypeStore.h"

#include "framework/KxAlert.h"
#include "framework/KxAlertBackEnd.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"

#include <QDateTime>
#include <QFileInfo>

int HtmlTypeStore::fillBmDoc(const QByteArray *, const QByteArray *, const QByteArray *, const QByteArray *)
{
    return kResultNotSupported;
}

std::optional<QByteArray> HtmlTypeStore::browserXMLDataFromRoot(const BmItem &, const platform::Dict &, bool, int)
{
    return std::nullopt;
}

bool HtmlTypeStore::readBackIsIdentical(const BmItem &root, const platform::Dict &fileProperties,
                                        const QByteArray &bytesRead)
{
    // A rendering that fails (nullopt) counts as different, so a class that cannot write never
    // passes this test.
    const std::optional<QByteArray> bytes = browserXMLDataFromRoot(root, fileProperties, true, 0);
    return bytes && *bytes == bytesRead;
}

void HtmlTypeStore::alertUserCorruptBookmarksWithPath(const QString &path, const QString &failureName,
                                                      const QString &failureReason, int err) const
{
    const BrowfilePtr record = browfile();
    const QDateTime modified = QFileInfo(path).lastModified();
    // Only null becomes "none"; an empty name or reason stays empty in the text.
    auto orNone = [](const QString &s) { return s.isNull() ? QStringLiteral("none") : s; };
    const QString text = (record ? record->browservName() : QString()) + QStringLiteral("\n\n") + path +
                         QStringLiteral("\n\n") + KxLocalizedString(QStringLiteral("lastModified")) +
                         QStringLiteral(":\n") + (modified.isValid() ? modified.toString(Qt::ISODate) : QString()) +
                         QStringLiteral("\n\nerr=%1").arg(err) + QStringLiteral("\n\nFailure: ") +
                         orNone(failureName) + QStringLiteral("\n\nReason: ") + orNone(failureReason) +
                         QStringLiteral("\n\nDetails: ") + QStringLiteral("none");
    KxLog(0, "%@", KxLogPrivate(text));
    const QString title = KxLocalizedString(QStringLiteral("corruptFile%0"), "@",
                                            record ? record->definingFilePath() : QString());
    KxAlert::runModalDialogTitle(title, text);
}

int HtmlTypeStore::alertApostrophesWithPath(const QString &path, const QStringList &texts) const
{
    QString quoted;
    for (const QString &t : texts)
        quoted += QStringLiteral(" \"") + t + QLatin1Char('"');
    KxLog(0, "Found now-illegal apostrophes in %@", KxLogPrivate(quoted));

    const BrowfilePtr record = browfile();
    const platform::Value serverDate = record ? record->lastModifiedAtServer() : platform::Value();
    const QString title = KxLocalizedString(QStringLiteral("firefoxApostrophes")) + QStringLiteral("\n\n") + path +
                          QStringLiteral("\n\n") + KxLocalizedString(QStringLiteral("lastModified")) +
                          QStringLiteral(":\n") +
                          (serverDate.isNil() ? QString() : (serverDate.isString() ? serverDate.toString()
                                                                                    : serverDate.debugDescription()));
    QString small;
    // The dialog shows at most the first 15 texts, each cut to 255 characters, while the quoted
    // string passed to the log holds them all uncut.
    for (qsizetype i = 0; i < std::min<qsizetype>(15, texts.size()); ++i)
        small += texts[i].left(255) + QLatin1Char('\n');

    KxAlert &alert = KxAlert::sharedAlert();
    for (;;) {
        // Each pass pushes its own configuration on the shared alert and pops it by the same id
        // before acting on the answer, so neither return leaves it behind and the help page opens
        // with it already popped.
        const QString id = alert.pushConfiguration(QStringLiteral("HtmlTypeStore.parseData::::::"));
        alert.removeAllSubviews();
        alert.setIconStyle(1);
        alert.setMinTextFieldWidth(500);
        alert.setTitleText(title);
        alert.setSmallText(small);
        alert.setFirstButtonTitle(KxLocalizedString(QStringLiteral("fixTry")));
        alert.setSecondButtonTitle(KxLocalizedString(QStringLiteral("cancel")));
        alert.setThirdButtonTitle(KxLocalizedString(QStringLiteral("help")));
        alert.display();
        alert.runModalDialog();
        const int answer = alert.alertReturn();
        alert.popConfiguration(id);
        // 1 and 0 end the loop; any other value leads to the help page and a new question.
        if (answer == 1)
            return kResultApostrophesFixTry;
        if (answer == 0)
            return kResultApostrophesCancel;
        // Help: its page opens, and the question is asked again.
        alert.backEnd().openHelpAnchor(QStringLiteral("FirefoxApostrophes"));
    }
}
