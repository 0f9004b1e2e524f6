#pragma once

// What the tests of "nothing lost" share: the edit that makes a save write every item again (a
// rename in every folder, before a sort), and the comparison of files read and saved by
// readers written apart from the application's (tests/support/compare_saved.py).

#include "itemcore/BmItem.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <gtest/gtest.h>

namespace testsupport {

// The text the rename appends; compare_saved.py knows it.
inline const QString kRenamedSuffix = QStringLiteral(" (renamed)");

// The first bookmark or folder of every folder below the top level gets a new name.
inline void renameFirstOfEachFolder(BmItem &container, bool top = true)
{
    bool renamed = top;
    for (const BmItemPtr &child : container.children()) {
        if (!renamed && (child->isBookmark() || (child->isContainer() && child->nodeType() != BmItem::Root))) {
            child->setName(child->name() + kRenamedSuffix);
            renamed = true;
        }
        if (child->isContainer())
            renameFirstOfEachFolder(*child, false);
    }
}

// Compares files read and saved, given as format, file read, file saved for each (formats:
// html, safari, camino, opera, shiira), in one run; a difference fails the test with the
// comparison's report.
inline void expectSavedFilesKeepEverything(const QStringList &triples)
{
    ASSERT_FALSE(triples.isEmpty());
    // The system's Python (scripts/deps) before any other on the path.
    QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    if (python.isEmpty())
        python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    ASSERT_FALSE(python.isEmpty()) << "python3 is needed (scripts/deps)";
    QProcess compare;
    compare.setProcessChannelMode(QProcess::MergedChannels);
    compare.start(python, QStringList{sourceDir() + QStringLiteral("/tests/support/compare_saved.py")} + triples);
    ASSERT_TRUE(compare.waitForFinished(300000));
    EXPECT_EQ(compare.exitCode(), 0) << compare.readAll().toStdString();
}

}  // namespace testsupport
