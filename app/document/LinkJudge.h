#pragma once

// What one link check's outcome means for its bookmark, apart from the network: an answer
// (a status and its "Location"), or a failure, judged against the address asked and the
// redirects followed on the way, becomes the verification result HeaderGetter sends (keys
// as HeaderGetter.h lists them). Pure functions: no request, no timer, no state.

#include "platform/Value.h"

#include <QString>

namespace linkjudge {

// The error domain failures are reported in.
extern const char *const kErrorDomain;

// What a check saw on its way to its outcome.
struct CheckTrail {
    QString address;      // the bookmark's own address
    QString name;         // the bookmark's name, for the log
    QString lastAsked;    // the last address requested, the fallback proposal after a redirect
    QString firstReason;  // the reason of the first answer, when it was a redirect
    int firstStatus = 0;  // the status of the first answer, when it was a redirect; else 0
    bool feed = false;    // a feed:// address asked over http
    bool falseAlarm = false;
};

// Whether a status is a redirect a check follows (given a "Location").
bool isFollowedRedirect(int status);

// An answer that is no redirect to follow; httpStatus < 0 for an answer that is no HTTP answer.
platform::Dict judgeAnswer(const CheckTrail &trail, int httpStatus, const QString &location);
// A failure with a code of kErrorDomain and the network's description of it.
platform::Dict judgeFailure(const CheckTrail &trail, int code, const QString &description);
// A check that had no answer within its time.
platform::Dict judgeTimeout();

// Texts for codes, as shown to the user.
QString reasonForStatus(int status);
QString descriptionForError(int code);

}  // namespace linkjudge
