#pragma once

// AboutPanelController: the application's About panel, a borderless white panel with the
// application's name and version above credits that scroll upward by themselves (one pixel
// every 0.03 s, starting 2 s after the panel shows), and three buttons: close, more
// information (the help page "Acknowledgements.html") and help (the book's first page, "index.html").
//
// The panel hides when the application or the panel loses focus and when Escape is pressed;
// every other key is consumed. Hiding stops the scrolling and cancels a start still pending.
// The credits are the resource "AboutPanel.html" of the main bundle (empty without it),
// repeated 21 times with 13 empty lines between copies.
//
// One controller per process, made on first use. Main thread only.

#include "framework/widgets/NSFancyPanel.h"

#include <QObject>
#include <QPointer>

class QLabel;
class QPushButton;
class QTextBrowser;
class QTextDocument;
class QTimer;

class AboutPanelController : public QObject, public NSFancyPanelDelegate {
    Q_OBJECT

public:
    static AboutPanelController &sharedInstance();
    ~AboutPanelController() override;

    // Scroll amount 0, the scrolling starts 2 s later, the panel comes to the front as key.
    void showPanel();
    // Stops the scrolling (and a pending start) and takes the panel off the screen.
    void hidePanel();
    void setShowsScroller(bool shows);

    // The point (0, amount) of the text goes to the top of the visible area.
    void setScrollAmount(float amount);
    void startScrollingAnimation();
    void stopScrollingAnimation();
    void scrollOneUnit();

    bool handlesKeyDown(QKeyEvent *event, QWidget *window) override;
    bool handlesMouseDown(QMouseEvent *, QWidget *) override { return false; }

    void close() { hidePanel(); }
    void info();
    void help();

    // The credits as loaded: the resource once, followed by 13 line feeds.
    static QString textToScroll();

    // For tests and diagnostics.
    NSFancyPanel *panelToDisplay() const { return panelToDisplay_; }
    QTextBrowser *textView() const { return textView_; }
    QLabel *versionField() const { return versionField_; }
    QLabel *shortInfoField() const { return shortInfoField_; }
    bool isScrolling() const { return scrollingTimer_ != nullptr; }
    bool isScrollStartPending() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AboutPanelController();
    void createPanelToDisplay();
    void displayVersionInfo();
    void loadTextToScroll();
    void watchForNotificationsWhichShouldHidePanel();

    QPointer<NSFancyPanel> panelToDisplay_;
    QTextBrowser *textView_ = nullptr;
    QLabel *versionField_ = nullptr;
    QLabel *shortInfoField_ = nullptr;
    QPushButton *buttonClose_ = nullptr;
    QPushButton *buttonInfo_ = nullptr;
    QPushButton *buttonHelp_ = nullptr;
    QTimer *scrollingTimer_ = nullptr;
    QTimer *startTimer_ = nullptr;
};
