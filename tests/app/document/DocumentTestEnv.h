#pragma once

// What the document tests share: a temporary collection environment with scripted alert
// answers, no browser waits, and an empty document controller before and after each test;
// small trees built by hand into documents that are closed after the test; and, for the
// edit tests, an undo manager with the tree editor.
#include "../stores/CollectionTestEnv.h"

#include "app/document/BmAppControllerServices.h"
#include "app/document/BmDoc.h"
#include "app/document/BmTreeEditor.h"
#include "app/document/QuendleDocumentController.h"
#include "framework/KxAlert.h"
#include "framework/KxAlertScriptedBackEnd.h"
#include "framework/KxUndoManager.h"
#include "itemcore/BmItem.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// A new item of the node type with the name (and address) as the last child of parent (none
// when parent is null).
inline BmItemPtr add(const BmItemPtr &parent, uint32_t type, const QString &name, const QString &url = {})
{
    BmItemPtr item = BmItem::bmItemNodeType(type);
    item->setName(platform::Value(name));
    if (!url.isEmpty())
        item->setUrl(platform::Value(url));
    if (parent)
        item->setToQuendleParent(parent);
    return item;
}

// The tree's shape by names: "bar[a,F[x,y],b],menu[c]".
inline QString shape(const BmItem &item)
{
    QStringList parts;
    for (const BmItemPtr &c : item.children()) {
        QString s = c->name();
        if (c->isContainer())
            s += QLatin1Char('[') + shape(*c) + QLatin1Char(']');
        parts << s;
    }
    return parts.join(QLatin1Char(','));
}

// The first item named so below from, depth first; null when none.
inline BmItemPtr find(const BmItemPtr &from, const QString &name)
{
    for (const BmItemPtr &c : from->children()) {
        if (c->name() == name)
            return c;
        if (BmItemPtr f = find(c, name))
            return f;
    }
    return nullptr;
}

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
        BrowserControl::waits() = {0, 0, 0};
        QuendleDocumentController::sharedDocumentController().removeAllForTesting();
    }
    void TearDown() override
    {
        closeDocs();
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

    // The record of a standalone Firefox file of that name in the temporary folder (no
    // profile needed).
    BrowfilePtr standaloneFirefox(const QString &fileName) const
    {
        return Browfile::initWithBrowservName(QStringLiteral("Firefox"), QString(), Browfile::kStoreMediaStandalone,
                                              QString(), QString(), root + QLatin1Char('/') + fileName);
    }
    // A copy, named name in the temporary folder, of the OmniWeb folder of the fixtures.
    QString omniWebCopy(const QString &name) const
    {
        const QString from = testsupport::fixturesDir() + QStringLiteral("/omniweb");
        const QString folder = root + QLatin1Char('/') + name;
        QDir().mkpath(folder);
        for (const QString &file : QDir(from).entryList(QDir::Files))
            EXPECT_TRUE(QFile::copy(from + QLatin1Char('/') + file, folder + QLatin1Char('/') + file));
        return folder;
    }
    // A standalone collection of browser in the file (or folder).
    static std::shared_ptr<BmDoc> standaloneDoc(const QString &browser, const QString &file)
    {
        return BmDoc::bmDocWithBrowfile(Browfile::initWithBrowservName(
            browser, QString(), Browfile::kStoreMediaStandalone, QString(), QString(), file));
    }
    // Opens file as a standalone collection of browser, has checkRead look at it as read,
    // sorts it, saves it to "out-<name>" in the temporary folder and opens that again: the
    // same bookmarks must come back, and the reopened file must not fail its read-back. Every
    // step's failure is reported; the loop of the calling test goes on with the next file.
    void openSortSaveReopen(const QString &browser, const QString &file,
                            const std::function<void(BmDoc &)> &checkRead = {})
    {
        const auto doc = standaloneDoc(browser, file);
        ASSERT_TRUE(doc);
        backEnd().clearAnswers();
        backEnd().clearTranscript();
        ASSERT_EQ(doc->loadBookmarksFile(), 0) << transcript().toStdString();
        ASSERT_TRUE(doc->root());
        if (checkRead)
            checkRead(*doc);

        doc->sort();
        const QString out = root + QStringLiteral("/out-") + QFileInfo(file).fileName();
        doc->browfile()->setFilePath(out);
        doc->browfile()->setFilePathParent(root);
        ASSERT_EQ(doc->saveClose(false), 0) << transcript().toStdString();
        EXPECT_FALSE(doc->isDocumentEdited());

        const auto again = standaloneDoc(browser, out);
        ASSERT_TRUE(again);
        ASSERT_EQ(again->loadBookmarksFile(), 0) << transcript().toStdString();
        EXPECT_NE(again->lastFetchbackOutcome(), BmDoc::FetchbackOutcome::Failed);
        ASSERT_TRUE(again->root());
        EXPECT_EQ(flattenTree(*again->root()), flattenTree(*doc->root()));
    }
    // A document of the record whose tree build fills under a new root; closed after the test.
    std::shared_ptr<BmDoc> docWithTree(const BrowfilePtr &record, const std::function<void(const BmItemPtr &)> &build)
    {
        auto doc = BmDoc::bmDocWithBrowfile(record);
        EXPECT_TRUE(doc);
        BmItemPtr r = BmItem::bmItemNodeType(BmItem::Root);
        build(r);
        doc->setTreeWithRoot(r, false);
        docs.push_back(doc);
        return doc;
    }
    void closeDocs()
    {
        for (auto &d : docs)
            d->close();
        docs.clear();
    }

    std::vector<std::shared_ptr<BmDoc>> docs;
};

// The edit tests: an undo manager that groups only where a test says (one step of the user
// is one group) and a tree editor on it.
class DocumentEditTestEnv : public DocumentTestEnv {
protected:
    void SetUp() override
    {
        DocumentTestEnv::SetUp();
        undo.setGroupsByEvent(false);
    }
    // One step of the user.
    void step(const std::function<void()> &edit)
    {
        undo.beginUndoGrouping();
        edit();
        undo.endUndoGrouping();
    }

    KxUndoManager undo;
    BmTreeEditor editor{&undo};
};
