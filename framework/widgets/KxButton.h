#pragma once

// KxButton: a push button that can show its keyboard equivalent after its title (on a second
// line when one line is too wide), can be tinted with a colour, and can answer its keyboard
// equivalent whether or not Alt is held.

#include <QColor>
#include <QKeySequence>
#include <QPushButton>

class QShortcut;

class KxButton : public QPushButton {
    Q_OBJECT

public:
    explicit KxButton(QWidget *parent = nullptr);

    // The plain title; the shown title adds the suffix while the equivalent is showing.
    void setTitleText(const QString &title);
    QString titleText() const { return titleText_; }
    void setKeyEquivalentSuffix(const QString &suffix) { suffix_ = suffix; }
    QString keyEquivalentSuffix() const { return suffix_; }
    void setWidthMargin(double margin) { widthMargin_ = margin; }
    double widthMargin() const { return widthMargin_; }

    // "title suffix", or "title\nsuffix" when that is wider than the button less the margin.
    void showKeyEquivalent();
    void hideKeyEquivalent();

    // A colour laid over the drawn button (darkening it); an invalid colour for none.
    void setColor(const QColor &color);
    QColor color() const { return color_; }

    // The keyboard equivalent (the button's shortcut).
    void setKeyEquivalent(const QKeySequence &key);
    // When set, the equivalent also answers with Alt held.
    void setKeyEquivalentWithOrWithoutAltKey(bool on);
    bool keyEquivalentWithOrWithoutAltKey() const { return withOrWithoutAlt_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateAltShortcut();

    QString titleText_;
    QString suffix_;
    double widthMargin_ = 0;
    bool showing_ = false;
    bool withOrWithoutAlt_ = false;
    QColor color_;
    QShortcut *altShortcut_ = nullptr;
};
