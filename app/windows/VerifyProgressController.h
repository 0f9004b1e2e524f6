#pragma once

// VerifyProgressController: the verification drawer of a main window, a panel docked to the
// window's side. While a document's links are verified it shows how many checks wait for an
// answer (a gauge and a number), the names of the bookmarks whose checks are in flight, a
// throttle slider with six stops (1 to 50 checks sent per second) and a Cancel button. The
// document's link verifier drives it through the main window; the drawer calls back into the
// verifier to change its pace or cancel it.
//
// Making the drawer also sets the two 302-redirect dispositions of the verification report
// ("dispose302Perm" 6, "dispose302Unsure" 9) where they are absent.
//
// Main thread only.

#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

class Broker;
class KxLevelIndicator;
class QDockWidget;
class QLabel;
class QMainWindow;
class QPlainTextEdit;
class QPushButton;
class QSlider;

class VerifyProgressController : public QObject {
    Q_OBJECT
public:
    static constexpr int kNotches = 6;
    static constexpr double kMaxUnanswered = 70;
    static constexpr double kWarningUnanswered = 62.4;
    static constexpr double kCriticalUnanswered = 63.5;

    // The drawer of mainWindow, docked at its right side and closed (init, awakeFromNib).
    // Opening it widens the window by the drawer's width as far as the screen allows; closing
    // it gives that width back.
    explicit VerifyProgressController(QMainWindow *mainWindow);
    ~VerifyProgressController() override;

    // ---- The throttle's stops
    // The period in seconds of a stop; a value outside the stops takes the nearest stop.
    static double throttlePeriodForNotch(int notch);
    // The stop of a period: its reciprocal (in single precision) truncated to a whole number of
    // checks per second, 1 2 5 10 20 50 for stops 0 to 5; another rate takes the stop of the
    // nearest rate at or below it (the slowest stop for less than one per second).
    static int throttleNotchForPeriod(float period);

    // ---- What the main window forwards
    void startVerifyWithWorker(Broker *worker);
    void setLevelIndication(double count);
    void appendToLog(const void *handle, const QString &line);
    void removeFromLog(const void *handle);
    void clearLog();
    void displayLog();
    void updateThrottleView();
    void open();
    void close();

    // ---- Actions
    void setThrottle();
    void cancel();
    void helpVerify();

    // ---- Accessors
    Broker *worker() const;
    QDockWidget *drawer() const;
    bool isOpen() const;
    QSlider *sliderThrottle() const;
    QPushButton *buttonCancel() const;
    KxLevelIndicator *levelIndicator() const;
    QString numberUnrepliedText() const;
    QStringList logLines() const;

private:
    struct LogLine {
        const void *handle;
        QString text;
    };

    QPointer<QDockWidget> drawer_;
    QPointer<QPushButton> buttonCancel_;
    QPointer<QSlider> sliderThrottle_;
    QPointer<QPlainTextEdit> textLog_;
    QPointer<QLabel> labelUnansweredRequests_;
    QPointer<KxLevelIndicator> levelIndicator_;
    QPointer<QLabel> textNumberUnreplied_;
    QPointer<QLabel> textThrottle_;
    QPointer<QLabel> textRequestsPerSecond_;
    QPointer<Broker> worker_;
    std::vector<LogLine> logLines_;
    int grownBy_ = 0;  // what opening the drawer added to the window's width
};
