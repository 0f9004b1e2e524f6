#pragma once

// The shared alert's back end where there is no window: it answers questions from a queue
// of scripted answers (tests) or with the default button, ends a modal session when a
// scripted answer is waiting, and logs what it was asked.

#include "framework/KxAlertBackEnd.h"

#include <QStringList>

#include <deque>
#include <optional>

class KxAlertScriptedBackEnd : public KxAlertBackEnd {
public:
    struct Answer {
        int button = 1;                     // 1 first, 0 second, -1 third
        std::optional<int> checkboxState;  // ticks or clears the checkbox first
    };

    // The next question (modal dialog or modal session) is answered with this.
    void queueAnswer(int button, std::optional<int> checkboxState = std::nullopt);
    qsizetype pendingAnswers() const { return qsizetype(answers_.size()); }
    void clearAnswers() { answers_.clear(); }

    // What the alert was asked, one entry per question:
    // "<title> | <small text> | [<first>, <second>, <third>] -> <answer>".
    const QStringList &transcript() const { return transcript_; }
    void clearTranscript() { transcript_.clear(); }
    // How often the alert was laid out and drawn.
    int displayCount() const { return displays_; }

    void display(KxAlert &alert) override;
    void show(KxAlert &alert, bool makeKey) override;
    void goAway(KxAlert &alert) override;
    bool isVisible() const override { return visible_; }
    void runModalDialog(KxAlert &alert) override;
    void beginModalSession(KxAlert &alert) override;
    bool runModalSessionOnce(KxAlert &alert) override;
    void endModalSession(KxAlert &alert) override;
    void openHelpAnchor(const QString &anchor) override;
    QString defaultAlertTitle() const override;

private:
    void answer(KxAlert &alert, const Answer &a, const char *how);

    std::deque<Answer> answers_;
    QStringList transcript_;
    bool visible_ = false;
    int displays_ = 0;
};
