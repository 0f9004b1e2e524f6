/*
 * Builds the About panel once and then only shows and hides it. The constructor creates the
 * widgets, fills in the name, version and credits, and last starts watching for loss of focus,
 * since that step needs the finished panel. showPanel() rewinds the text and arms a one-shot
 * timer, which starts the repeating timer that moves the text a pixel at a time. Close button,
 * Escape and loss of focus all end in hidePanel(), which stops both timers.
 */
#include "framework/widgets/AboutPanelController.h"

#include "framework/KxAppGlobals.h"
#include "framework/KxAppInitialize.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "platform/Bundle.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Scrolling does not wrap round, so the text is made long instead: 21 copies, each followed by 13
// empty blocks.
constexpr int kCopiesOfCredits = 21;
constexpr int kLinesBetweenCopies = 13;
constexpr int kScrollStartDelayMs = 2000;
// One pixel per tick makes about 33 pixels a second, so 600 pixels of text take 18 seconds to
// pass.
constexpr int kScrollPeriodMs = 30;
const QChar kEllipsis(0x2026);

}  // namespace

AboutPanelController &AboutPanelController::sharedInstance()
{
    // Never released: the panel is built once and shown again and again.
    static AboutPanelController *controller = new AboutPanelController();
    return *controller;
}

AboutPanelController::AboutPanelController()
{
    // Has to come first: the calls below write to the labels, buttons and text view it creates.
    createPanelToDisplay();
    displayVersionInfo();
    loadTextToScroll();
    buttonClose_->setText(KxLocalized("close"));
    buttonInfo_->setText(KxLocalized("more") + kEllipsis);
    buttonHelp_->setText(KxLocalized("help") + kEllipsis);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        panelToDisplay_->move(screen->availableGeometry().center() - panelToDisplay_->rect().center());
    watchForNotificationsWhichShouldHidePanel();
}

AboutPanelController::~AboutPanelController()
{
    // The panel is made without a parent that would delete it; its labels, buttons and text view
    // are its children and go with it.
    delete panelToDisplay_.data();
}

void AboutPanelController::createPanelToDisplay()
{
    auto *panel = new NSFancyPanel();
    panel->setDelegate(this);
    panel->setObjectName(QStringLiteral("AboutPanel"));
    // The panel takes the keyboard focus itself, while the text view and the buttons refuse it, so
    // that keys go to the panel and its delegate.
    panel->setFocusPolicy(Qt::StrongFocus);
    panel->resize(340, 380);

    shortInfoField_ = new QLabel(panel);
    shortInfoField_->setTextFormat(Qt::PlainText);
    shortInfoField_->setAlignment(Qt::AlignCenter);
    QFont big = shortInfoField_->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    shortInfoField_->setFont(big);
    versionField_ = new QLabel(QStringLiteral("Version"), panel);
    versionField_->setTextFormat(Qt::PlainText);
    versionField_->setAlignment(Qt::AlignCenter);

    textView_ = new QTextBrowser(panel);
    textView_->setFrameShape(QFrame::NoFrame);
    textView_->setFocusPolicy(Qt::NoFocus);
    // A click on a link in the credits must not make the browser load that target in place of the
    // credits.
    textView_->setOpenLinks(false);
    textView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette white = textView_->palette();
    white.setColor(QPalette::Base, Qt::white);
    textView_->setPalette(white);

    buttonClose_ = new QPushButton(panel);
    buttonInfo_ = new QPushButton(panel);
    buttonHelp_ = new QPushButton(panel);
    auto *buttons = new QHBoxLayout();
    for (QPushButton *b : {buttonClose_, buttonInfo_, buttonHelp_}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    connect(buttonClose_, &QPushButton::clicked, this, [this] { close(); });
    connect(buttonInfo_, &QPushButton::clicked, this, [this] { info(); });
    connect(buttonHelp_, &QPushButton::clicked, this, [this] { help(); });

    auto *layout = new QVBoxLayout(panel);
    layout->addWidget(shortInfoField_);
    layout->addWidget(versionField_);
    layout->addWidget(textView_, 1);
    layout->addLayout(buttons);
    panelToDisplay_ = panel;
}

void AboutPanelController::displayVersionInfo()
{
    const QString name = QCoreApplication::applicationName();
    // An empty name leaves the label blank; an empty version leaves the plain word "Version" set
    // when the label was made.
    if (!name.isEmpty())
        shortInfoField_->setText(name);
    if (!gCFBundleVersion.isEmpty())
        versionField_->setText(QStringLiteral("Version ") + gCFBundleVersion);
}

QString AboutPanelController::textToScroll()
{
    QString text;
    const platform::Bundle *bundle = platform::Bundle::mainBundle();
    const QString path = bundle ? bundle->pathForResource(QStringLiteral("AboutPanel"), QStringLiteral("html")) : QString();
    // With no bundle, no such resource or a file that cannot be opened, the text stays empty and
    // the panel shows without credits.
    QFile file(path);
    if (!path.isEmpty() && file.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(file.readAll());
    else
        KxLog(3, "The About panel has no credits to show");
    return text;
}

void AboutPanelController::loadTextToScroll()
{
    const QTextDocumentFragment credits = QTextDocumentFragment::fromHtml(textToScroll());
    QTextDocument *document = textView_->document();
    document->clear();
    QTextCursor cursor(document);
    for (int copy = 0; copy < kCopiesOfCredits; ++copy) {
        cursor.insertFragment(credits);
        for (int line = 0; line < kLinesBetweenCopies; ++line)
            cursor.insertBlock();
    }
}

void AboutPanelController::watchForNotificationsWhichShouldHidePanel()
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive)
                hidePanel();
        });
    panelToDisplay_->installEventFilter(this);
}

// Hiding waits for the next turn of the event loop, so the panel is not hidden in the middle of
// its own deactivation event.
bool AboutPanelController::eventFilter(QObject *watched, QEvent *event)
{
    // The panel stops being the active window: it goes.
    if (watched == panelToDisplay_ && event->type() == QEvent::WindowDeactivate && panelToDisplay_->isVisible())
        QTimer::singleShot(0, this, [this] { hidePanel(); });
    return QObject::eventFilter(watched, event);
}

void AboutPanelController::setScrollAmount(float amount)
{
    QScrollBar *bar = textView_->verticalScrollBar();
    // The scroll bar limits the value to its range, so at the end of the text further steps leave
    // it at the maximum while the timer runs on.
    bar->setValue(int(amount));
    textView_->viewport()->update();
}

void AboutPanelController::startScrollingAnimation()
{
    // A second start keeps the running timer; two of them would double the speed, and stopping
    // would reach only one.
    if (scrollingTimer_)
        return;
    scrollingTimer_ = new QTimer(this);
    scrollingTimer_->setInterval(kScrollPeriodMs);
    connect(scrollingTimer_, &QTimer::timeout, this, [this] { scrollOneUnit(); });
    scrollingTimer_->start();
}

void AboutPanelController::stopScrollingAnimation()
{
    delete scrollingTimer_;
    // Null is what isScrolling() and the next start go by, so it must follow the delete.
    scrollingTimer_ = nullptr;
}

void AboutPanelController::scrollOneUnit()
{
    setScrollAmount(float(textView_->verticalScrollBar()->value()) + 1.0f);
}

bool AboutPanelController::isScrollStartPending() const
{
    return startTimer_ && startTimer_->isActive();
}

void AboutPanelController::showPanel()
{
    setScrollAmount(0);
    if (!startTimer_) {
        startTimer_ = new QTimer(this);
        startTimer_->setSingleShot(true);
        connect(startTimer_, &QTimer::timeout, this, [this] { startScrollingAnimation(); });
    }
    startTimer_->start(kScrollStartDelayMs);
    panelToDisplay_->show();
    panelToDisplay_->raise();
    panelToDisplay_->activateWindow();
    panelToDisplay_->setFocus();
}

void AboutPanelController::hidePanel()
{
    // A start still pending is cancelled too, or the text would begin to move in a hidden panel.
    // There is no such timer before the first showPanel().
    if (startTimer_)
        startTimer_->stop();
    stopScrollingAnimation();
    if (panelToDisplay_)
        panelToDisplay_->hide();
}

void AboutPanelController::setShowsScroller(bool shows)
{
    textView_->setVerticalScrollBarPolicy(shows ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

bool AboutPanelController::handlesKeyDown(QKeyEvent *event, QWidget *window)
{
    (void)window;
    if (event->key() == Qt::Key_Escape)
        hidePanel();
    // Answering true for every key marks it as handled, whether or not it did anything.
    return true;
}

void AboutPanelController::info()
{
    KxAppOpenHelpPage(QStringLiteral("Acknowledgements.html"));
}

void AboutPanelController::help()
{
    // The book's first page.
    KxAppOpenHelpPage(QStringLiteral("index.html"));
}
