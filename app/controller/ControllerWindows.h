#pragma once

// ControllerWindows: the windows the application controller opens to ask the user something
// or to show a result of its own accord: the auto-fix advisory, the Find window on a preset,
// and the review of a problem report's contact details. The controller opens its own
// (ControllerWindows::of) unless others are handed in at its construction; a test hands in
// ones that record what they were asked.

#include "platform/Value.h"

#include <QString>
#include <QStringList>

#include <memory>

class ApplicationController;
class BmDoc;

class ControllerWindows {
public:
    virtual ~ControllerWindows() = default;

    // Fills and shows the auto-fix advisory of a document modally.
    virtual void showAutoFixExplain(const std::shared_ptr<BmDoc> &doc) = 0;
    // Applies a preset of the Find window by its name ("showAutoFixedIdentifier:") with its
    // argument (a collection identifier), then shows the window.
    virtual void findWithPreset(const QString &selector, const QString &argument) = 0;
    // Lets the user review the contact details for a problem report: (display text, names of
    // the applications whose versions are reported, further information, what goes with the
    // report) -> the reviewed record, nil when declined.
    virtual platform::Value reviewContactInfo(const QString &displayText, const QStringList &apps,
                                              const platform::Dict &misc, const QStringList &attachments) = 0;

    // The controller's own: the advisory, its Find window and the framework's reviewer.
    static std::unique_ptr<ControllerWindows> of(ApplicationController &controller);
};
