#pragma once

// The shared alert in its real window, answered as a person answers it: each modal question,
// once its window shows a button, is answered by a key (Return, else the next of the keys
// given), and what the window showed then is kept. A question whose window shows no button
// for two seconds is one nobody could answer: it is counted and ended by its second (else
// first) button, so that the test goes on. The scripted back end comes back afterwards.
//
// Main thread only; needs a QApplication.

#include "framework/KxAlert.h"
#include "framework/KxAlertScriptedBackEnd.h"
#include "framework/widgets/KxAlertWindow.h"
#include "framework/widgets/KxAlertWindowBackEnd.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

namespace testsupport {

struct ShownQuestion {
    QString title, text;
    QStringList buttons;  // the visible ones, first (Return), second (Escape), third
    bool progressBar = false;
};

class AlertWindowAnswers {
public:
    explicit AlertWindowAnswers(QList<Qt::Key> keys = {}) : keys_(std::move(keys))
    {
        auto backEnd = std::make_unique<KxAlertWindowBackEnd>();
        window_ = backEnd.get();
        KxAlert::sharedAlert().setBackEnd(std::move(backEnd));
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { look(); });
        timer_.start(20);
    }
    ~AlertWindowAnswers()
    {
        timer_.stop();
        KxAlert::sharedAlert().goAway();
        KxAlert::sharedAlert().setBackEnd(std::make_unique<KxAlertScriptedBackEnd>());
    }
    AlertWindowAnswers(const AlertWindowAnswers &) = delete;
    AlertWindowAnswers &operator=(const AlertWindowAnswers &) = delete;

    QList<ShownQuestion> shown;
    int unanswerable = 0;

private:
    void look()
    {
        KxAlert &alert = KxAlert::sharedAlert();
        if (!alert.isRunningModalDialog() || !window_->window()->isVisible()) {
            waiting_.invalidate();
            return;
        }
        // The answer just given ends the run with the next round of events.
        if (answered_.isValid() && answered_.elapsed() < 150)
            return;
        ShownQuestion q;
        for (int tag : {1, 0, -1})
            if (window_->button(tag)->isVisible())
                q.buttons << window_->button(tag)->text();
        if (q.buttons.isEmpty()) {
            if (!waiting_.isValid())
                waiting_.start();
            if (waiting_.elapsed() > 2000) {
                ++unanswerable;
                waiting_.invalidate();
                (window_->button(0)->text().isEmpty() ? window_->button(1) : window_->button(0))->click();
            }
            return;
        }
        waiting_.invalidate();
        q.title = window_->titleField()->isVisible() ? window_->titleField()->text() : QString();
        q.text = window_->smallTextField()->isVisible() ? window_->smallTextField()->text() : QString();
        q.progressBar = window_->progressBar()->isVisible();
        shown << q;
        answered_.start();
        QTest::keyClick(window_->window(), keys_.isEmpty() ? Qt::Key_Return : keys_.takeFirst());
    }

    KxAlertWindowBackEnd *window_ = nullptr;
    QList<Qt::Key> keys_;
    QTimer timer_;
    QElapsedTimer waiting_, answered_;
};

}  // namespace testsupport
