/*
 * Gives the display calls empty bodies, so that a worker can report to a display that overrides
 * only some of them.
 */
#include "app/document/VerifyDisplay.h"

// Kept out of line, giving the class one home for its virtual table.
VerifyDisplay::~VerifyDisplay() = default;

void VerifyDisplay::startVerifyProgressWithVerb(const QString &, int, Broker *) {}
void VerifyDisplay::shortenVerifyVerbTo(const QString &) {}
void VerifyDisplay::setVerifyNWaiting(int) {}
void VerifyDisplay::appendToVerifyLog(const QString &) {}
void VerifyDisplay::removeFromVerifyLog(const QString &) {}
void VerifyDisplay::verifyIsDone() {}
void VerifyDisplay::updateThrottleView() {}
void VerifyDisplay::setProgressText(const QString &) {}
void VerifyDisplay::setProgressIndeterminate(bool) {}
void VerifyDisplay::setProgressValue(double) {}
