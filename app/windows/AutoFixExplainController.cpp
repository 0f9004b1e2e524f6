/*
 * Builds and runs a modal dialog that states how many bookmarks of a document were fixed
 * automatically, then opens the Find listing of them. runShared keeps one instance, and runModal
 * stores the document, refreshes the sentence, clears ledOn_ and enters the dialog's event loop.
 * The dialog's finished signal drives the last step, so the OK button and the other ways of
 * closing share one path. The document is held weakly and looked up again at each use, because it
 * can go away in between.
 */
#include "app/windows/AutoFixExplainController.h"

#include "app/document/BmAppControllerServices.h"
#include "app/document/BmDoc.h"
#include "app/document/Broker.h"
#include "app/windows/WindowParts.h"
#include "framework/KxLocalizedCount.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "framework/StringExtras.h"
#include "framework/widgets/KxHelpBook.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

using platform::Value;

namespace {

// The before/after picture: an address line that becomes two, the old address moving down
// to the prior-address line.
QPixmap autoFixExplainPicture()
{
    // The boxes span y 6 to 32 and 82 to 142. The shaft runs from 38 to 70 and the head from 66 to
    // 78, so the two overlap by 4 and the tip stops 4 short of the lower box; move them together.
    QPixmap picture(64, 150);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor before(0xb0, 0x40, 0x30);
    const QColor after(0x30, 0x80, 0x40);
    p.setPen(QPen(before, 2));
    p.setBrush(before.lighter(180));
    p.drawRoundedRect(QRectF(8, 6, 48, 26), 5, 5);
    p.setPen(QPen(after, 2));
    p.setBrush(after.lighter(180));
    p.drawRoundedRect(QRectF(8, 82, 48, 60), 5, 5);
    QPainterPath arrow;
    arrow.moveTo(32, 38);
    arrow.lineTo(32, 70);
    p.setPen(QPen(Qt::darkGray, 3));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arrow);
    p.setBrush(Qt::darkGray);
    p.drawPolygon(QPolygonF({QPointF(24, 66), QPointF(40, 66), QPointF(32, 78)}));
    return picture;
}

// Deleted through the aboutToQuit connection made in runShared. The destructor clears it, so a
// later runShared makes a new instance instead of using a dead one.
AutoFixExplainController *gAdvisory = nullptr;

}  // namespace

AutoFixExplainController::AutoFixExplainController() = default;

AutoFixExplainController::~AutoFixExplainController()
{
    // The dialog has no parent widget to delete it; its child labels and buttons go with it.
    delete window_;
    if (gAdvisory == this)
        gAdvisory = nullptr;
}

void AutoFixExplainController::runShared(const std::shared_ptr<BmDoc> &doc)
{
    if (!gAdvisory) {
        gAdvisory = new AutoFixExplainController;
        // Deletes the instance while the application object still exists, since a widget must not
        // outlive QApplication.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, gAdvisory, [] { delete gAdvisory; });
    }
    gAdvisory->runModal(doc);
}

QDialog *AutoFixExplainController::window()
{
    if (window_)
        return window_;
    KxLog(5, "Prolog AutoFixExplainController awakeFromNib.\n");
    window_ = new QDialog;
    window_->setObjectName(QStringLiteral("AutoFixExplain"));
    window_->setModal(true);
    window_->setWindowTitle(KxLocalizedString(QStringLiteral("windowTitleAutoFixedBookmarks")));
    // Wide enough for its title in the window manager's title bar, and for its sentence.
    window_->setMinimumWidth(460);
    auto *column = new QVBoxLayout(window_);
    column->setContentsMargins(16, 16, 16, 12);
    labelIntro_ = plainLabel(window_, "labelIntro");
    labelIntro_->setWordWrap(true);
    column->addWidget(labelIntro_);

    auto *picture = new QHBoxLayout;
    imageBackground_ = plainLabel(window_, "imageBackground");
    imageBackground_->setPixmap(autoFixExplainPicture());
    picture->addWidget(imageBackground_);
    auto *lines = new QVBoxLayout;
    labelBefore_ = plainLabel(window_, "labelBefore");
    labelURL1_ = plainLabel(window_, "labelURL1");
    labelAfter_ = plainLabel(window_, "labelAfter");
    labelPriorURL_ = plainLabel(window_, "labelPriorURL");
    labelURL2_ = plainLabel(window_, "labelURL2");
    for (QLabel *l : {labelBefore_.data(), labelURL1_.data()})
        lines->addWidget(l);
    lines->addSpacing(18);
    for (QLabel *l : {labelAfter_.data(), labelURL2_.data(), labelPriorURL_.data()})
        lines->addWidget(l);
    lines->addStretch(1);
    picture->addLayout(lines, 1);
    column->addLayout(picture);

    checkboxDontShowAgain_ = new QCheckBox(window_);
    checkboxDontShowAgain_->setObjectName(QStringLiteral("checkboxDontShowAgain"));
    checkboxDontShowAgain_->setText(KxLocalizedString(QStringLiteral("dontShowAdvisoryAgain")));
    column->addWidget(checkboxDontShowAgain_);
    auto *buttons = new QHBoxLayout;
    buttonHelp_ = new QPushButton(QStringLiteral("?"), window_);
    buttonHelp_->setObjectName(QStringLiteral("buttonHelp"));
    // With autoDefault left on, a focused Help button would take the Return key over from OK.
    buttonHelp_->setAutoDefault(false);
    buttonOK_ = new QPushButton(KxLocalizedString(QStringLiteral("showAll")), window_);
    buttonOK_->setObjectName(QStringLiteral("buttonOK"));
    buttonOK_->setDefault(true);
    buttons->addWidget(buttonHelp_);
    buttons->addStretch(1);
    buttons->addWidget(buttonOK_);
    column->addLayout(buttons);

    const auto arrowed = [](const char *key) {
        return QStringLiteral("%1 %2").arg(KxCapitalizedString(KxLocalizedString(QString::fromLatin1(key))), QChar(0x2193));
    };
    labelAfter_->setText(arrowed("is"));
    labelBefore_->setText(arrowed("was"));
    labelPriorURL_->setText(QStringLiteral("%1: http://...").arg(KxLocalizedString(QStringLiteral("priorURL"))));
    labelURL1_->setText(QStringLiteral("URL: http://..."));
    labelURL2_->setText(QStringLiteral("URL: http://..."));

    connect(buttonHelp_, &QPushButton::clicked, this, [this] { help(); });
    connect(buttonOK_, &QPushButton::clicked, this, [this] { close(); });
    connect(checkboxDontShowAgain_, &QCheckBox::toggled, this, [this](bool on) { dontShowAgain(on); });
    // finished is emitted for accept and for reject, so Escape and the title bar's close button
    // lead on just as OK does.
    connect(window_, &QDialog::finished, this, [this] { windowWillClose(); });
    // window_ is set by now, so this call fills the sentence and does not come back into window().
    updateAndShowWindow();
    return window_;
}

QString AutoFixExplainController::introText() const
{
    return labelIntro_ ? labelIntro_->text() : QString();
}

void AutoFixExplainController::updateAndShowWindow()
{
    if (!window_) {
        window();  // fills the sentence as it loads
        return;
    }
    const std::shared_ptr<BmDoc> doc = doc_.lock();
    // Without a living document or an available report the count is 0 and broker() is not touched.
    const int totalAuto = doc && doc->reportAvailable() ? doc->broker()->statisticsFromTree()[14] : 0;
    labelIntro_->setText(QStringLiteral("%1 %2 %3")
                             .arg(KxLocalizedString(QStringLiteral("introAutoFixed1")))
                             .arg(totalAuto)
                             .arg(KxLocalizedString(KxLocalizedKeyForCount(QStringLiteral("introAutoFixed2"), totalAuto))));
    window_->raise();
    window_->activateWindow();
}

void AutoFixExplainController::runModal(const std::shared_ptr<BmDoc> &doc)
{
    // Must come before the update, which reads the document for its count.
    doc_ = doc;
    updateAndShowWindow();
    // Rearms the step to Find for this showing. The member starts as true, so a dialog shown
    // through window() alone closes without opening Find.
    ledOn_ = false;
    window_->exec();
}

void AutoFixExplainController::close()
{
    if (window_)
        window_->accept();
}

void AutoFixExplainController::windowWillClose()
{
    if (ledOn_)
        return;
    // Set before Find is called, so a second close signal during that call returns at once.
    ledOn_ = true;
    // A document that has gone yields an empty identifier, and Find is still called.
    const std::shared_ptr<BmDoc> doc = doc_.lock();
    if (BmAppControllerServices *app = BmAppControllerServices::installed())
        app->findWithSelector(QStringLiteral("showAutoFixedIdentifier:"), doc ? doc->identifier() : QString());
}

void AutoFixExplainController::dontShowAgain(bool on)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    // Off removes the key instead of storing false, which leaves no trace of the choice in the
    // defaults. runShared does not test the key, so that is up to its caller.
    if (on)
        defaults.setObject(Value(true), QString::fromLatin1(kDontShowKey));
    else
        defaults.removeObject(QString::fromLatin1(kDontShowKey));
    defaults.synchronize();
}

void AutoFixExplainController::help()
{
    KxHelpBook::openPage(QStringLiteral("VerifyFixAuto.html"));
}

// Null until window() has built the dialog, as is buttonOK.
QCheckBox *AutoFixExplainController::checkboxDontShowAgain() const
{
    return checkboxDontShowAgain_;
}

QPushButton *AutoFixExplainController::buttonOK() const
{
    return buttonOK_;
}
