#pragma once

// What the document tests share: a temporary collection environment with scripted alert
// answers, no browser waits, and an empty document controller before and after each test.
#include "../stores/CollectionTestEnv.h"

#include "app/document/BmAppControllerServices.h"
#include "app/document/BmDoc.h"
#include "app/document/QuendleDocumentController.h"
#include "framework/KxAlert.h"
#include "framework/KxAlertScriptedBackEnd.h"
#include "itemcore/BmItem.h"

#include <QStringList>

// (node type, name, address) of every item in tree order, for comparing trees.
inline QStringList flattenTree(const BmItem &item)
{
    QStringList out;
    for (const BmItemPtr &child : item.children()) {
        out << QStringLiteral("%1|%2|%3").arg(child->nodeType()).arg(child->name(), child->url());
        out << flattenTree(*child);
    }
    return out;
}

class DocumentTestEnv : public CollectionTestEnv {
protected:
    void SetUp() override
    {
        CollectionTestEnv::SetUp();
        backEnd().clearAnswers();
        backEnd().clearTranscript();
        BmDoc::browserWaits() = {0, 0, 0};
        QuendleDocumentController::sharedDocumentController().removeAllForTesting();
    }
    void TearDown() override
    {
        BmAppControllerServices::install(nullptr);
        QuendleDocumentController::sharedDocumentController().removeAllForTesting();
        backEnd().clearAnswers();
        CollectionTestEnv::TearDown();
    }
    static KxAlertScriptedBackEnd &backEnd()
    {
        return dynamic_cast<KxAlertScriptedBackEnd &>(KxAlert::sharedAlert().backEnd());
    }
    QString transcript() const { return backEnd().transcript().join(QLatin1Char('\n')); }
};
