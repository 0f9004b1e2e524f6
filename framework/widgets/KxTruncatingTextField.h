#pragma once

// KxTruncatingTextField: a one-line label that shows its text cut to its width in a chosen
// style instead of clipping it. The text is always plain.

#include <QLabel>

class KxTruncatingTextField : public QLabel {
    Q_OBJECT

public:
    // Truncation styles (the line-break modes of the window layouts this program came with).
    enum TruncationStyle { WordWrap = 0, CharWrap = 1, Clip = 2, TruncateHead = 3, TruncateTail = 4, TruncateMiddle = 5 };

    explicit KxTruncatingTextField(QWidget *parent = nullptr);

    void setTruncationStyle(int style);
    int truncationStyle() const { return style_; }
    // The text as drawn in the current width.
    QString shownText() const;

    QSize minimumSizeHint() const override;

    // How a text is cut for a style; ElideNone for the wrapping and clipping styles.
    static Qt::TextElideMode elideModeForStyle(int style);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int style_ = TruncateMiddle;
};
