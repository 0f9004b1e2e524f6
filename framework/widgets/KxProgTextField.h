#pragma once

// KxProgTextField: the status line of a document's main window, one strip 14 high. It shows
// one of: nothing; a verb with an ellipsis and a progress bar beside it; or a message
// followed by an underlined blue link. A small cancel button may sit at its right end.
//
// Its parts are made on first use and laid out in one row from the left: text, then the bar
// or the link, and the cancel button at the right end. The text-and-bar width is the whole
// width less the cancel button's (a hidden cancel button is 0 wide). Main thread only;
// workers advance the bar with incrementDoubleValueByFromAnyThread.

#include <QWidget>

#include <functional>

class KxRolloverButton;
class KxTruncatingTextField;
class QProgressBar;

class KxProgTextField : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 14;

    // The strip takes the given frame with a height of 14.
    explicit KxProgTextField(const QRect &frame = QRect(0, 0, 200, kHeight), QWidget *parent = nullptr);
    ~KxProgTextField() override;

    // floor(0.8 x height): 11.
    int textSize() const;
    int textBarWidth() const;

    // ---- Verb and bar
    // Clears everything, then shows the verb and an ellipsis with the bar shown and moving,
    // indeterminate when asked; the text takes its width, the bar the rest.
    void displayIndeterminateWithLocalizedVerb(bool indeterminate, const QString &verb);
    // The same with the localised text of a key.
    void displayIndeterminateWithLocalizableVerb(bool indeterminate, const QString &verbKey);
    void setVerb(const QString &text, bool resize);
    void setProgressBarWidth(int width);
    void setTextWidthForText();
    // Text frame 0..textWidth; when barWidth > 0 the bar right of it (else it keeps its frame).
    void setBarWidth(int barWidth, int textWidth);
    // Makes the bar determinate with that maximum and shows it.
    void setMaxValue(double maxValue);
    void setIndeterminate(bool indeterminate);
    void setDoubleValue(double value);
    void incrementDoubleValueBy(double delta);
    // From any thread: the increment is made on the main thread.
    void incrementDoubleValueByFromAnyThread(double delta);
    double doubleValue() const { return value_; }
    double maxValue() const { return max_; }
    bool isIndeterminate() const { return indeterminate_; }

    // ---- Cancel button
    // With an action: shows the square cancel button calling it; without: hides the button.
    void setHasCancelButtonWithTarget(std::function<void()> action);
    void hideCancelButton();

    // ---- Message and link
    // Hides the cancel button and the bar; shows the text and, with a link text, the link
    // right after it calling action.
    void displayOnlyText(const QString &text, const QString &hyperText, std::function<void()> action);

    // ---- Clearing and drawing
    void clearAll();
    void displayClearAll();
    void display();

    // The parts, made on first use.
    KxTruncatingTextField *textField();
    QProgressBar *progBar();
    KxRolloverButton *hyperButton();
    KxRolloverButton *cancelButton();

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void setPartFrame(QWidget *part, const QRectF &flippedFrame);
    void resetBar();
    void updateBar();

    QProgressBar *progBar_ = nullptr;
    KxTruncatingTextField *textField_ = nullptr;
    KxRolloverButton *hyperButton_ = nullptr;
    KxRolloverButton *cancelButton_ = nullptr;
    std::function<void()> cancelAction_;
    std::function<void()> hyperAction_;
    double value_ = 0;
    double max_ = 100;
    bool indeterminate_ = true;
    bool animating_ = false;
};
