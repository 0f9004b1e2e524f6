/*
 * Puts the shared alert on the screen as a real window and reports the user's answers back to it.
 * display() copies the alert's parts into widgets made once in the constructor, measures them,
 * lets KxAlertLayout place them and moves the window. Clicks run through clicked() to the alert
 * last stored in alert_. While runModalDialog() waits, dialogLoop_ points at its nested event
 * loop, so that a click or goAway() can end it. The window must be shown before runModalDialog(),
 * which does not wait otherwise.
 */
#include "framework/widgets/KxAlertWindowBackEnd.h"

#include "framework/KxAlert.h"
#include "framework/KxLocalizedString.h"
#include "framework/widgets/KxAlertLayout.h"
#include "framework/widgets/KxAlertWindow.h"
#include "framework/widgets/KxHelpBook.h"
#include "framework/widgets/KxLayoutHelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

#include <cmath>

namespace {

// The bar's integer range stands for the alert's double values.
constexpr int kBarSteps = 10000;

// The label starts hidden, and display() takes hidden to mean absent. Plain text keeps markup in a
// message from being interpreted.
QLabel *newTextField(QWidget *parent, const QFont &font)
{
    auto *label = new QLabel(parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->hide();
    return label;
}

int oneLineHeight(const QLabel *label)
{
    return label->fontMetrics().height() + 2;
}

Qt::Alignment alignmentOf(int alignment)
{
    switch (alignment) {
    case 1:
        return Qt::AlignRight | Qt::AlignTop;
    case 2:
        return Qt::AlignHCenter | Qt::AlignTop;
    default:
        return Qt::AlignLeft | Qt::AlignTop;
    }
}

}  // namespace

KxAlertWindowBackEnd::KxAlertWindowBackEnd()
    : window_(std::make_unique<KxAlertWindow>())
{
    KxAlertWindow *w = window_.get();
    w->setWindowModality(Qt::ApplicationModal);
    w->resize(200, 486);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // Centred on the screen at first; the top centre stays there.
        const QRect area = screen->availableGeometry();
        // Half of 486 above the centre: on an area 1040 high that starts at 0, the centre is 519
        // and the top 276. Taller contents keep this top and grow downward.
        topCenter_ = QPoint(area.center().x(), area.center().y() - 486 / 2);
    }

    const QFont messageFont = QApplication::font();
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);

    smallTextPrototype_.reset(newTextField(nullptr, messageFont));
    smallTextPrototype_->setGeometry(0, 0, 250, oneLineHeight(smallTextPrototype_.get()));

    icon_ = new QLabel(w);
    icon_->hide();
    title_ = newTextField(w, titleFont);
    smallText_ = newTextField(w, messageFont);

    progressBar_ = new QProgressBar(w);
    progressBar_->setTextVisible(false);
    progressBar_->hide();

    checkbox_ = new QCheckBox(w);
    checkbox_->hide();
    QObject::connect(checkbox_, &QCheckBox::toggled, w, [this](bool on) {
        if (alert_)
            alert_->setCheckboxState(on ? 1 : 0);
    });

    helpButton_ = new QToolButton(w);
    helpButton_->setText(QStringLiteral("?"));
    helpButton_->hide();
    QObject::connect(helpButton_, &QToolButton::clicked, w, [this] {
        if (alert_)
            alert_->help();
    });

    // button() maps the same tags back to the same places, so the two must change together.
    const int tags[3] = {1, 0, -1};
    for (int i = 0; i < 3; ++i) {
        auto *b = new QPushButton(w);
        // With auto-default on, a focused button would take Return for itself, and Return must
        // click the first button.
        b->setAutoDefault(false);
        b->hide();
        const int tag = tags[i];
        QObject::connect(b, &QPushButton::clicked, w, [this, tag] { clicked(tag); });
        buttons_[i] = b;
    }
    w->setReturnButton(buttons_[0]);
    w->setEscapeButton(buttons_[1]);
}

KxAlertWindowBackEnd::~KxAlertWindowBackEnd()
{
    // The caller's views are not the window's to delete.
    for (const QPointer<QWidget> &view : std::as_const(others_)) {
        // This runs before window_ is destroyed, which would delete its children. A view its owner
        // has already deleted reads as null here.
        if (view) {
            view->hide();
            view->setParent(nullptr);
        }
    }
}

void KxAlertWindowBackEnd::install()
{
    KxAlert::sharedAlert().setBackEnd(std::make_unique<KxAlertWindowBackEnd>());
}

QPushButton *KxAlertWindowBackEnd::button(int tag) const
{
    switch (tag) {
    case 1:
        return buttons_[0];
    case 0:
        return buttons_[1];
    case -1:
        return buttons_[2];
    default:
        return nullptr;
    }
}

// Each call shows or hides every part afresh and starts from an empty layout. The texts come after
// the buttons, checkbox and icon, because those decide the column's width.
void KxAlertWindowBackEnd::display(KxAlert &alert)
{
    alert_ = &alert;
    const KxAlertParts &p = alert.parts();
    KxAlertWindow *w = window_.get();
    w->setWindowTitle(p.windowTitle);
    KxAlertLayout layout;
    layout.minTextFieldWidth = p.minTextFieldWidth;

    // Icon.
    if (p.iconStyle == 0) {
        icon_->hide();
    } else {
        // The pixmap is fetched again only for another style or after the icon was hidden. Style 1
        // is the warning; any other number but 0 gives the information icon.
        if (p.iconStyle != iconStyleShown_ || icon_->isHidden()) {
            const QStyle::StandardPixmap which =
                p.iconStyle == 1 ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxInformation;
            const int side = w->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, w);
            icon_->setPixmap(w->style()->standardIcon(which, nullptr, w).pixmap(side, side));
            icon_->resize(side, side);
        }
        icon_->show();
        layout.size[KxAlertLayout::Icon] = QSizeF(icon_->size());
    }
    iconStyleShown_ = p.iconStyle;

    // Help button.
    helpButton_->setVisible(!p.helpURLAnchor.isNull());
    // isHidden() reports the part's own flag, while isVisible() would be false for all parts until
    // the window itself is shown, and the first layout would come out empty.
    if (!helpButton_->isHidden()) {
        helpButton_->setEnabled(true);
        helpButton_->resize(helpButton_->sizeHint());
        layout.size[KxAlertLayout::HelpButton] = QSizeF(helpButton_->size());
    }

    // Buttons: as wide as their titles plus 40.
    const QString *titles[3] = {&p.firstButtonTitle, &p.secondButtonTitle, &p.thirdButtonTitle};
    const KxAlertLayout::Part buttonParts[3] = {KxAlertLayout::FirstButton, KxAlertLayout::SecondButton,
                                                KxAlertLayout::ThirdButton};
    for (int i = 0; i < 3; ++i) {
        QPushButton *b = buttons_[i];
        b->setVisible(!titles[i]->isNull());
        if (b->isHidden())
            continue;
        b->setText(*titles[i]);
        b->setEnabled(true);
        b->resize(b->width(), b->sizeHint().height());
        KxSetButtonWidthToFitTitle(b, 40);
        layout.size[buttonParts[i]] = QSizeF(b->size());
    }

    // Checkbox (its state is the alert's).
    checkbox_->setVisible(!p.checkboxTitle.isNull());
    if (!checkbox_->isHidden()) {
        // setChecked() emits toggled() when the state changes, which would write back into the
        // alert being read.
        const QSignalBlocker quiet(checkbox_);
        checkbox_->setText(p.checkboxTitle);
        checkbox_->setChecked(p.checkboxState == 1);
        checkbox_->setEnabled(true);
        checkbox_->resize(checkbox_->sizeHint());
        layout.size[KxAlertLayout::Checkbox] = QSizeF(checkbox_->size());
    }

    // Progress bar.
    progressBar_->setVisible(p.showsProgressBar);
    // Only the height matters: the layout stretches the bar to the text column.
    if (!progressBar_->isHidden())
        layout.size[KxAlertLayout::ProgressBar] = QSizeF(progressBar_->width(), progressBar_->sizeHint().height());

    // The caller's views: those no longer listed leave the window, new ones join it.
    QList<QPointer<QWidget>> views;
    for (QObject *object : alert.otherSubviews())
        if (auto *view = qobject_cast<QWidget *>(object))
            views << view;
    for (const QPointer<QWidget> &old : std::as_const(others_)) {
        if (old && !views.contains(old)) {
            old->hide();
            old->setParent(nullptr);
        }
    }
    for (const QPointer<QWidget> &view : std::as_const(views)) {
        // Reparenting hides a widget, so it is done only for newcomers and is followed by show().
        if (view->parentWidget() != w)
            view->setParent(w);
        view->show();
    }
    others_ = views;

    // The texts and the caller's views fit their heights to the column's width.
    const double width = layout.textColumnWidth();  // known from the buttons, checkbox and icon
    // The width is set before the height, because wrapped text needs more lines in a narrower
    // column. A field that was hidden starts from one line, so the height of an earlier text does
    // not count; one already shown starts from its present height.
    auto fitText = [&p, width](QLabel *field, const QString &text) {
        const bool wasHidden = field->isHidden();
        field->setVisible(!text.isNull());
        if (field->isHidden())
            return;
        field->setText(text);
        if (wasHidden)
            field->resize(field->width(), oneLineHeight(field));  // a new field
        field->resize(qRound(width), field->height());
        KxSizeHeightToFit(field, p.allowsShrinking);
    };
    fitText(title_, p.titleText);
    fitText(smallText_, p.smallText);
    smallText_->setAlignment(alignmentOf(p.smallTextAlignment));
    if (!title_->isHidden())
        layout.size[KxAlertLayout::Title] = QSizeF(title_->size());
    if (!smallText_->isHidden())
        layout.size[KxAlertLayout::SmallText] = QSizeF(smallText_->size());
    for (const QPointer<QWidget> &view : std::as_const(views)) {
        view->resize(qRound(width), view->height());
        // Views that implement KxHeightSizableToFit adjust their height to the new width; the
        // others keep the height they have.
        if (auto *fits = dynamic_cast<KxHeightSizableToFit *>(view.data()))
            fits->sizeHeightToFitAllowShrinking(p.allowsShrinking);
        layout.others << QSizeF(view->size());
    }

    const QScreen *screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (screen)
        layout.visibleScreenHeight = screen->availableGeometry().height();
    layout.lay();

    auto place = [&layout](QWidget *widget, KxAlertLayout::Part part) {
        if (layout.has(part))
            widget->setGeometry(layout.frame(part).toRect());
    };
    place(icon_, KxAlertLayout::Icon);
    place(helpButton_, KxAlertLayout::HelpButton);
    place(title_, KxAlertLayout::Title);
    place(progressBar_, KxAlertLayout::ProgressBar);
    place(smallText_, KxAlertLayout::SmallText);
    place(checkbox_, KxAlertLayout::Checkbox);
    for (int i = 0; i < 3; ++i)
        place(buttons_[i], buttonParts[i]);
    // layout.others was filled in the order of views, so the indexes match.
    for (qsizetype i = 0; i < views.size(); ++i)
        views.at(i)->setGeometry(layout.otherFrame(i).toRect());

    // Keyboard loop: the caller's views, checkbox, help, second, third and first button.
    QList<QWidget *> loop;
    for (const QPointer<QWidget> &view : std::as_const(views))
        loop << view.data();
    for (QWidget *widget : {static_cast<QWidget *>(checkbox_), static_cast<QWidget *>(helpButton_),
                            static_cast<QWidget *>(buttons_[1]), static_cast<QWidget *>(buttons_[2]),
                            static_cast<QWidget *>(buttons_[0])})
        loop << widget;
    loop.removeIf([](const QWidget *widget) { return widget->isHidden(); });
    KxChainKeyViews(loop);

    // The window: as large as its content, its top centre at the fixed point, its bottom
    // never below the screen's.
    const QSize content = layout.contentSize().toSize();
    w->setFixedSize(content);
    // Title bar and borders, which Qt counts as 0 until the window system has framed the window.
    const int frameExtra = w->frameGeometry().height() - w->height();
    QPoint origin(topCenter_.x() - content.width() / 2, topCenter_.y());
    if (screen) {
        const int screenBottom = screen->geometry().bottom() + 1;
        // With the top at 276, a content 850 high, 30 of frame and a screen ending at 1080, the
        // bottom would be at 1156, so the top moves up to 200.
        if (origin.y() + content.height() + frameExtra > screenBottom)
            origin.setY(screenBottom - content.height() - frameExtra);
    }
    w->move(origin);
    applyProgressAnimation(alert, p.progressBarShouldAnimate);
    w->update();
}

// A bar with a known maximum ignores animate; for the other kind, a range of 0 to 0 is what makes
// Qt draw it busy.
void KxAlertWindowBackEnd::applyProgressAnimation(const KxAlert &alert, bool animate)
{
    const KxAlertParts &p = alert.parts();
    if (!p.showsProgressBar)
        return;
    if (p.isIndeterminate) {
        // A busy bar moves by itself; a still one shows empty.
        progressBar_->setRange(0, animate ? 0 : 1);
        progressBar_->setValue(0);
        return;
    }
    progressBar_->setRange(0, kBarSteps);
    // A value of 30 out of 120 becomes 2500 steps. A maximum of 0 or less counts as no progress,
    // which avoids the division, and fractions outside 0 to 1 are held at the ends.
    const double fraction = p.progressMaxValue > 0 ? p.progressDoubleValue / p.progressMaxValue : 0;
    progressBar_->setValue(int(std::lround(std::clamp(fraction, 0.0, 1.0) * kBarSteps)));
}

void KxAlertWindowBackEnd::show(KxAlert &alert, bool makeKey)
{
    alert_ = &alert;
    window_->show();
    window_->raise();
    if (makeKey)
        window_->activateWindow();
}

// The window is only hidden, so it can be shown again. A running dialog loop is ended as well, or
// runModalDialog() would wait on a window nobody can click.
void KxAlertWindowBackEnd::goAway(KxAlert &)
{
    window_->hide();
    if (dialogLoop_)
        dialogLoop_->quit();
}

bool KxAlertWindowBackEnd::isVisible() const
{
    return window_->isVisible();
}

void KxAlertWindowBackEnd::runModalDialog(KxAlert &alert)
{
    alert_ = &alert;
    // Read before the loop, because the alert's parts may change while it runs; the same value
    // must decide on both the pause and the resumption.
    const bool animates = alert.parts().progressBarShouldAnimate;
    if (animates)
        applyProgressAnimation(alert, false);
    // A hidden window offers no button to end the loop, so none is started.
    if (window_->isVisible()) {
        QEventLoop loop;
        dialogLoop_ = &loop;
        loop.exec(QEventLoop::DialogExec);
        // The loop is a local object, so the pointer must not outlive it.
        dialogLoop_ = nullptr;
    }
    if (animates)
        applyProgressAnimation(alert, true);
}

void KxAlertWindowBackEnd::beginModalSession(KxAlert &alert)
{
    alert_ = &alert;
}

// Handles the events that are waiting and returns without blocking, so a session needs repeated
// calls. The answer is true each time; the user's choice reaches the alert through clicked().
bool KxAlertWindowBackEnd::runModalSessionOnce(KxAlert &alert)
{
    alert_ = &alert;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return true;
}

void KxAlertWindowBackEnd::endModalSession(KxAlert &)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void KxAlertWindowBackEnd::openHelpAnchor(const QString &anchor)
{
    KxHelpBook::openAnchor(anchor);
}

QString KxAlertWindowBackEnd::defaultAlertTitle() const
{
    // No heading: the message says it all, as in the desktop's own message boxes (a heading
    // that only said "Alert" told nothing). The window's title names the application.
    return QString();
}

QObject *KxAlertWindowBackEnd::smallTextFieldPrototype()
{
    return smallTextPrototype_.get();
}

// The alert is told first, so it has the answer before runModalDialog() returns. The loop object
// still exists here, as its exec() cannot return until this handler has.
void KxAlertWindowBackEnd::clicked(int tag)
{
    if (alert_)
        alert_->clickedButton(tag);
    if (dialogLoop_)
        dialogLoop_->quit();
}
