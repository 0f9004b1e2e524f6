#pragma once

// KxTextView: a text view that either wraps its lines at its width or keeps each line whole
// with a horizontal scroll bar.

#include <QTextEdit>

class KxTextView : public QTextEdit {
    Q_OBJECT

public:
    explicit KxTextView(QWidget *parent = nullptr);

    void setWraps(bool wraps);
    bool wraps() const { return lineWrapMode() != QTextEdit::NoWrap; }
};
