/*
 * Builds a fixed-size row out of a check box, a painted badge and an optional greyed label. The
 * constructor fills them from the record through the static functions, which need nothing but a
 * record. The tick is kept in the check box alone, where state and setState read and write it.
 * Setting another record later changes what browfile() and description() answer, while the widgets
 * keep what they were built with.
 */
#include "app/windows/Browboxic.h"

#include "app/stores/FirefoxProfiles.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace {

// Each browser or service has a colour of its own; others get one from their name.
QColor colourOf(const QString &name)
{
    static const QHash<QString, QColor> colours = {
        {QStringLiteral("Safari"), QColor(30, 120, 220)},    {QStringLiteral("Firefox"), QColor(230, 110, 20)},
        {QStringLiteral("Opera"), QColor(200, 20, 40)},      {QStringLiteral("Camino"), QColor(110, 90, 160)},
        {QStringLiteral("Navigator"), QColor(0, 110, 100)},  {QStringLiteral("OmniWeb"), QColor(60, 150, 60)},
        {QStringLiteral("Shiira"), QColor(120, 160, 200)},   {QStringLiteral("Google"), QColor(60, 130, 240)},
        {QStringLiteral("Delicious"), QColor(40, 40, 200)},
    };
    if (const auto it = colours.constFind(name); it != colours.constEnd())
        return *it;
    // The hash chooses only the hue, 0 to 359; saturation and value are fixed, so the white
    // initial is drawn on a similar tone for unlisted names.
    return QColor::fromHsv(int(qHash(name) % 360), 140, 170);
}

}  // namespace

Browboxic::Browboxic(const BrowfilePtr &browfile, int height, std::function<void(Browboxic *)> action,
                     QWidget *parent)
    : QWidget(parent), browfile_(browfile)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    QFont small = font();
    // A font sized in pixels reports a point size of -1, and the lower bound then gives 7 points;
    // a 9 point font becomes 8.
    small.setPointSizeF(qMax(7.0, small.pointSizeF() - 1));

    checkbox_ = new QCheckBox(this);
    checkbox_->setObjectName(QStringLiteral("browboxicCheckbox"));
    checkbox_->setFont(small);
    // The box shows no title of its own (the icon and label beside it do): the collection's
    // name is its name for assistive tools and in its tool tip.
    if (browfile_) {
        checkbox_->setAccessibleName(checkboxTitleFor(*browfile_));
        checkbox_->setToolTip(browfile_->displayName());
    }
    row->addWidget(checkbox_);
    // clicked comes from the user's clicks and not from setChecked, so setState does not run the
    // action.
    if (action)
        connect(checkbox_, &QCheckBox::clicked, this, [this, action] { action(this); });

    icon_ = new QLabel(this);
    icon_->setFixedSize(16, qMax(16, height));
    if (browfile_)
        icon_->setPixmap(iconFor(*browfile_).pixmap(16, 16));
    row->addWidget(icon_);

    const QString label = browfile_ ? labelTextFor(*browfile_) : QString();
    if (!label.isEmpty()) {
        label_ = new QLabel(label, this);
        label_->setTextFormat(Qt::PlainText);
        label_->setFont(small);
        label_->setEnabled(false);
        row->addWidget(label_);
    }
    setFixedHeight(qMax(16, height));
    // This has to come after the label is made, because sizeHint adds the label's width only when
    // label_ is set.
    setFixedWidth(sizeHint().width());
}

Browboxic::~Browboxic() = default;

QSize Browboxic::sizeHint() const
{
    // The sum repeats the layout by hand: 3 is the row's spacing and 16 the icon's width, so a
    // change to either in the constructor must be made here too.
    int width = checkbox_->sizeHint().width() + 3 + 16;
    if (label_)
        width += 3 + QFontMetrics(label_->font()).horizontalAdvance(label_->text()) + 2;
    return {width, height()};
}

int Browboxic::state() const
{
    return checkbox_->isChecked() ? 1 : 0;
}

void Browboxic::setState(int state)
{
    // Any value other than 1, a negative one included, clears the tick.
    checkbox_->setChecked(state == 1);
}

QString Browboxic::description() const
{
    return QStringLiteral("Browboxic %1, browfile ID: %2")
        .arg(QString::number(quintptr(this), 16), browfile_ ? browfile_->identifier() : QString());
}

QString Browboxic::labelTextFor(const Browfile &b)
{
    // A standalone file goes by its file's name, never by its bare number.
    if (b.storeMedia() == Browfile::kStoreMediaStandalone) {
        const QString name = QFileInfo(b.definingFilePath()).fileName();
        return name.isEmpty() ? b.displayName() : name;
    }
    if (b.storeMedia() != 0)
        return b.standaloneIdentifier();
    if (!b.isAnInstallableApp())
        return b.profileName();
    const QString browser = b.browservName();
    // These two browsers are labelled by profile only when several profiles exist; with a single
    // one the row falls through to no label, as other installable browsers do.
    if ((browser == QLatin1String("Firefox") || browser == QLatin1String("Navigator"))
        && QuendleHasMultipleFirefoxProfiles(browser))
        return b.profileName();
    return {};
}

QString Browboxic::checkboxTitleFor(const Browfile &b)
{
    return b.displayName();
}

QIcon Browboxic::iconFor(const Browfile &b)
{
    const QString name = b.browservName();
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colourOf(name));
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 7, 7);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(20);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, 32, 32), Qt::AlignCenter, name.left(1).toUpper());
    return QIcon(pixmap);
}
