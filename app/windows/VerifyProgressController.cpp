/*
 * Builds the verification drawer in code and passes messages between it and the Broker that runs
 * the checks. A run begins with startVerifyWithWorker, which keeps the worker, enables Cancel and
 * empties the log; after that the gauge and the log are updated from outside through
 * setLevelIndication, appendToLog and removeFromLog. In the other direction the slider and the
 * Cancel button end in calls on the worker. The chosen pace lives in the user defaults under
 * throttlePeriod, where setThrottle writes it and updateThrottleView reads it back. open and close
 * share grownBy_, so that closing takes back just the width that opening added.
 */
#include "app/windows/VerifyProgressController.h"

#include "app/document/Broker.h"
#include "app/windows/WindowParts.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "framework/widgets/KxHelpBook.h"
#include "framework/widgets/KxLevelIndicator.h"
#include "platform/UserDefaults.h"

#include <QDockWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using platform::Value;

namespace {

// The two tables run in parallel by slider stop, each period being the reciprocal of the rate
// below it. The rates must stay in ascending order, because throttleNotchForPeriod keeps the last
// one that fits; they also label the slider.
constexpr double kPeriods[VerifyProgressController::kNotches] = {1, 0.5, 0.2, 0.1, 0.05, 0.02};
constexpr int kRates[VerifyProgressController::kNotches] = {1, 2, 5, 10, 20, 50};

// Writes only when the key has no value, so a disposition the user has chosen survives the next
// start.
void storeIfAbsent(const QString &key, int64_t value)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    if (defaults.objectForKey(key).isNil()) {
        defaults.setObject(Value(value), key);
        defaults.synchronize();
    }
}

}  // namespace

VerifyProgressController::VerifyProgressController(QMainWindow *mainWindow) : QObject(mainWindow)
{
    storeIfAbsent(QStringLiteral("dispose302Perm"), 6);
    storeIfAbsent(QStringLiteral("dispose302Unsure"), 9);

    // The drawer and all it holds belong to the main window through their Qt parents. The members
    // are QPointers that turn null when a widget is destroyed, which is why the methods below test
    // them first.
    drawer_ = new QDockWidget(mainWindow);
    drawer_->setObjectName(QStringLiteral("verifyDrawer"));
    drawer_->setFeatures(QDockWidget::NoDockWidgetFeatures);
    drawer_->setAllowedAreas(Qt::RightDockWidgetArea);
    // An empty widget in place of the title bar removes it from view; with no dock features
    // either, the user can't drag, float or close the drawer by hand.
    drawer_->setTitleBarWidget(new QWidget(drawer_));
    auto *content = new QWidget(drawer_);
    content->setObjectName(QStringLiteral("drawerContentView"));
    content->setMinimumWidth(230);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);

    labelUnansweredRequests_ = plainLabel(content, "labelUnansweredRequests");
    labelUnansweredRequests_->setText(KxLocalizedString(QStringLiteral("unansweredRequests")));
    column->addWidget(labelUnansweredRequests_);
    auto *gauge = new QHBoxLayout;
    levelIndicator_ = new KxLevelIndicator(content);
    levelIndicator_->setObjectName(QStringLiteral("levelIndicatorUnansweredRequests"));
    levelIndicator_->setMinValue(0);
    levelIndicator_->setMaxValue(kMaxUnanswered);
    levelIndicator_->setWarningValue(kWarningUnanswered);
    levelIndicator_->setCriticalValue(kCriticalUnanswered);
    levelIndicator_->setTickMarks(36, 8);
    levelIndicator_->setFixedSize(200, 15);
    levelIndicator_->setEnabled(false);
    textNumberUnreplied_ = plainLabel(content, "textNumberUnreplied");
    textNumberUnreplied_->setText(QStringLiteral("0"));
    textNumberUnreplied_->setMinimumWidth(24);
    gauge->addWidget(levelIndicator_);
    gauge->addWidget(textNumberUnreplied_);
    gauge->addStretch(1);
    column->addLayout(gauge);

    textLog_ = new QPlainTextEdit(content);
    textLog_->setObjectName(QStringLiteral("textLog"));
    textLog_->setReadOnly(true);
    textLog_->setLineWrapMode(QPlainTextEdit::NoWrap);
    textLog_->setUndoRedoEnabled(false);
    QFont logFont = textLog_->font();
    logFont.setPointSize(11);
    textLog_->setFont(logFont);
    column->addWidget(textLog_, 1);

    textThrottle_ = plainLabel(content, "textThrottle");
    textThrottle_->setText(KxLocalizedString(QStringLiteral("throttle")));
    column->addWidget(textThrottle_);
    sliderThrottle_ = new QSlider(Qt::Horizontal, content);
    sliderThrottle_->setObjectName(QStringLiteral("sliderThrottle"));
    // The slider's value is used directly as an index into the tables above.
    sliderThrottle_->setRange(0, kNotches - 1);
    sliderThrottle_->setSingleStep(1);
    sliderThrottle_->setPageStep(1);
    sliderThrottle_->setTickPosition(QSlider::TicksBelow);
    sliderThrottle_->setTickInterval(1);
    column->addWidget(sliderThrottle_);
    auto *rates = new QHBoxLayout;
    for (int notch = 0; notch < kNotches; ++notch) {
        auto *rate = plainLabel(content, "textRate");
        rate->setText(QString::number(kRates[notch]));
        rates->addWidget(rate);
        // Stretch goes between the labels but not after the last, so the first and last rates
        // stand at the two ends, as the slider's outer stops do.
        if (notch + 1 < kNotches)
            rates->addStretch(1);
    }
    column->addLayout(rates);
    textRequestsPerSecond_ = plainLabel(content, "textRequestsPerSecond");
    textRequestsPerSecond_->setText(
        QStringLiteral("(%1)").arg(KxLocalizedString(QStringLiteral("requestsPerSecond"))));
    textRequestsPerSecond_->setAlignment(Qt::AlignHCenter);
    column->addWidget(textRequestsPerSecond_);

    auto *buttons = new QHBoxLayout;
    auto *help = new QToolButton(content);
    help->setObjectName(QStringLiteral("buttonHelp"));
    help->setText(QStringLiteral("?"));
    buttonCancel_ = new QPushButton(content);
    buttonCancel_->setObjectName(QStringLiteral("buttonCancel"));
    buttonCancel_->setText(KxLocalizedString(QStringLiteral("cancel")));
    buttonCancel_->setEnabled(false);
    buttonCancel_->setAutoDefault(false);
    buttons->addWidget(help);
    buttons->addStretch(1);
    buttons->addWidget(buttonCancel_);
    column->addLayout(buttons);

    drawer_->setWidget(content);
    mainWindow->addDockWidget(Qt::RightDockWidgetArea, drawer_);
    drawer_->hide();

    connect(sliderThrottle_, &QSlider::valueChanged, this, [this] { setThrottle(); });
    connect(buttonCancel_, &QPushButton::clicked, this, [this] { cancel(); });
    connect(help, &QToolButton::clicked, this, [this] { helpVerify(); });
    // Moves the slider to the stored period, so the drawer shows the right pace before any run has
    // started.
    updateThrottleView();
}

VerifyProgressController::~VerifyProgressController() = default;

// ---- The throttle ---------------------------------------------------------------------------------

double VerifyProgressController::throttlePeriodForNotch(int notch)
{
    // Never 0: a period of 0 would send without pause.
    return kPeriods[std::clamp(notch, 0, kNotches - 1)];
}

int VerifyProgressController::throttleNotchForPeriod(float period)
{
    // Written as a negation so that NaN takes the slowest stop too, along with 0 and negative
    // periods.
    if (!(period > 0.0f))
        return 0;
    // A period stored in single precision gives back its whole rate (1 / 0.05f is 20 in
    // single precision); the slight excess allows for a period read back in double.
    const float rate = 1.0f / period;
    // A period of 0.3 gives a rate of 3.33, cut to 3, and the last table rate not above 3 is 2, so
    // stop 1. A period of 2 gives 0, which no rate fits, and the stop stays 0.
    const int whole = int(rate + 1e-4f * rate);
    int notch = 0;
    for (int i = 0; i < kNotches; ++i)
        if (kRates[i] <= whole)
            notch = i;
    return notch;
}

void VerifyProgressController::setThrottle()
{
    if (!sliderThrottle_)
        return;
    const int notch = sliderThrottle_->value();
    const double period = throttlePeriodForNotch(notch);
    KxLog(5, "User set throttle to notch %i, period set to %f", notch, period);
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    // Stored as the settings store a single-precision value.
    defaults.setObject(Value(double(float(period))), QStringLiteral("throttlePeriod"));
    defaults.synchronize();
    // restartThrottle is given no period, so the new value has to be stored before this call.
    // Without a worker the choice is simply kept for later.
    if (worker_)
        worker_->restartThrottle();
}

void VerifyProgressController::updateThrottleView()
{
    if (!sliderThrottle_)
        return;
    const int phase = worker_ ? worker_->verifyPhase() : 0;
    // Without the blocker, setValue would fire valueChanged and run setThrottle. In the retest
    // pass that would overwrite the user's stored period with the 0.5 of stop 1 and restart the
    // worker's throttle.
    const QSignalBlocker block(sliderThrottle_);
    if (phase > 1) {
        // The retest pass sends at its own pace.
        sliderThrottle_->setEnabled(false);
        sliderThrottle_->setValue(1);
    } else {
        sliderThrottle_->setEnabled(true);
        // setThrottle stored a float widened to double, so narrowing it here gives back exactly
        // the same float.
        const float period =
            float(platform::UserDefaults::standard().doubleForKey(QStringLiteral("throttlePeriod")));
        sliderThrottle_->setValue(throttleNotchForPeriod(period));
    }
}

// ---- The run ----------------------------------------------------------------------------------------

void VerifyProgressController::startVerifyWithWorker(Broker *worker)
{
    // Nothing here clears the pointer when a run ends; it stays until the next run replaces it or
    // the Broker is destroyed, which makes the QPointer null.
    worker_ = worker;
    if (buttonCancel_)
        buttonCancel_->setEnabled(true);
    clearLog();
}

// The gauge takes the fraction, while the number beside it is cut to a whole: 12.7 reads 12.
void VerifyProgressController::setLevelIndication(double count)
{
    if (levelIndicator_)
        levelIndicator_->setDoubleValue(count);
    if (textNumberUnreplied_)
        textNumberUnreplied_->setText(QString::number(int(count)));
}

void VerifyProgressController::appendToLog(const void *handle, const QString &line)
{
    // The handle serves only as an identity to compare in removeFromLog. It is never dereferenced,
    // so it may outlive what it points to.
    logLines_.push_back(LogLine{handle, line});
    displayLog();
}

void VerifyProgressController::removeFromLog(const void *handle)
{
    // Takes out the first entry with this handle and stops at once, since the erase invalidates
    // the iterator. A handle logged twice needs two calls, and an unknown one changes nothing.
    for (auto it = logLines_.begin(); it != logLines_.end(); ++it)
        if (it->handle == handle) {
            logLines_.erase(it);
            displayLog();
            return;
        }
}

void VerifyProgressController::clearLog()
{
    logLines_.clear();
    if (textLog_)
        textLog_->clear();
}

// Rebuilds the whole text from logLines_ at each change, so the widget never has to find a single
// line to remove.
void VerifyProgressController::displayLog()
{
    if (!textLog_)
        return;
    QString text;
    for (const LogLine &line : logLines_) {
        text += line.text;
        text += QLatin1Char('\n');
    }
    textLog_->setPlainText(text);
}

QStringList VerifyProgressController::logLines() const
{
    QStringList lines;
    for (const LogLine &line : logLines_)
        lines << line.text;
    return lines;
}

QString VerifyProgressController::numberUnrepliedText() const
{
    return textNumberUnreplied_ ? textNumberUnreplied_->text() : QString();
}

void VerifyProgressController::cancel()
{
    // One cancel per run: the button is off until the next run starts.
    if (!buttonCancel_ || !buttonCancel_->isEnabled())
        return;
    // Switched off before the worker is told, so a second cancel arriving during abortLongTask
    // returns at the check above.
    buttonCancel_->setEnabled(false);
    KxLog(5, "*** Cancelling Verify Operation ***");
    if (worker_)
        worker_->abortLongTask();
}

void VerifyProgressController::helpVerify()
{
    KxHelpBook::openPage(QStringLiteral("VerifyVerify.html"));
}

void VerifyProgressController::open()
{
    // Returning when already open also protects grownBy_, which a second pass would replace and so
    // lose the width still to be given back.
    if (!drawer_ || drawer_->isVisible())
        return;
    // The drawer slides out beside the window rather than taking room from what the window
    // shows: the window grows by the drawer's width to the right, or moves left for it, as far
    // as the screen allows.
    auto *window = qobject_cast<QMainWindow *>(parent());
    // Stays 0 for a hidden, maximized or full-screen window, whose size is left alone; the drawer
    // then takes its room from the window's content.
    grownBy_ = 0;
    if (window && window->isVisible() && !window->isMaximized() && !window->isFullScreen()) {
        const QScreen *screen = window->screen();
        const QRect room = screen ? screen->availableGeometry() : QRect();
        const int wanted = drawer_->sizeHint().width()
                         + window->style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, window);
        const QRect frame = window->frameGeometry();
        // Room on the right is used first and the left supplies the rest. If 236 is wanted, the
        // screen ends at 1919 and the frame spans 50 to 1800, right is 119, left is 50 of the
        // missing 117, and the window grows by 169.
        const int right = std::clamp(room.right() - frame.right(), 0, wanted);
        const int left = std::clamp(frame.left() - room.left(), 0, wanted - right);
        grownBy_ = right + left;
        if (grownBy_ > 0) {
            // The move comes first so that the added width ends at the screen's edge instead of
            // running past it.
            if (left > 0)
                window->move(window->pos() - QPoint(left, 0));
            window->resize(window->width() + grownBy_, window->height());
        }
    }
    drawer_->show();
}

void VerifyProgressController::close()
{
    if (!drawer_)
        return;
    // Read before hide, which would make it false.
    const bool wasOpen = drawer_->isVisible();
    drawer_->hide();
    auto *window = qobject_cast<QMainWindow *>(parent());
    // Takes the width back only if the drawer was showing. The window is not moved back to the
    // right if opening moved it left, and it is never made narrower than its minimum width.
    if (wasOpen && window && grownBy_ > 0 && !window->isMaximized() && !window->isFullScreen())
        window->resize(std::max(window->minimumWidth(), window->width() - grownBy_), window->height());
    // Cleared even when the window kept its size, so a later close can't shrink it for an opening
    // that is over.
    grownBy_ = 0;
}

bool VerifyProgressController::isOpen() const
{
    // Qt counts a widget as visible only if its ancestors are, so this is false while the main
    // window is hidden, even if the drawer was opened.
    return drawer_ && drawer_->isVisible();
}

Broker *VerifyProgressController::worker() const
{
    return worker_;
}

QDockWidget *VerifyProgressController::drawer() const
{
    return drawer_;
}

QSlider *VerifyProgressController::sliderThrottle() const
{
    return sliderThrottle_;
}

QPushButton *VerifyProgressController::buttonCancel() const
{
    return buttonCancel_;
}

KxLevelIndicator *VerifyProgressController::levelIndicator() const
{
    return levelIndicator_;
}
