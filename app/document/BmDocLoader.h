#pragma once

// BmDocLoader: one load of a document. It checks the browser's version and whether the
// browser runs, reads the collection's file (OmniWeb: its three files), has the store build the
// tree, and tests that the tree writes back as read (the read-back test); where it does not,
// it repairs with the user (the browser rewrites the file, or the user loads anyhow, reports
// the file or gives up), up to five reads. The document makes one for each load and keeps it
// while the load runs: what was read and written back lives only that long.
//
// Main thread only.

#include "platform/FileIO.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class BmDoc;

class BmDocLoader {
public:
    // Repair states of the read-back test.
    enum : int {
        kFailedInitialFetchback = 1,
        kRepairedByRunningBrowser = 2,
        kFailedAfterRepairByQuendle = 4,
        kFailedGiveUp = 20,
    };
    // Failure bits of the read-back test: the single file, or OmniWeb's bar, menu and shared
    // collection files.
    enum : int { kFetchbackFailedFile = 1, kFetchbackFailedBar = 2, kFetchbackFailedMenu = 4, kFetchbackFailedShared = 8 };

    explicit BmDocLoader(BmDoc &doc);

    // The load; the result is one of BmDoc's load results.
    int load();
    // The reader mended the file as it read it: the mended tree is written back once loaded.
    void noteFirefoxRepair() { firefoxRepair_ = true; }
    // What a read-back report carries: each file's bytes as read and as written back (OmniWeb:
    // bar, menu, shared), "nil data" for one that is missing.
    QList<QByteArray> fetchbackBlobs() const;

    // Reads a file: the data, or empty with *gotData = false (and an alert when the file
    // exists but cannot be read).
    // With identity, the identity of the file read (see FileIO::readAll).
    static QByteArray dataWithContentsOfFile(const QString &path, bool *gotData,
                                             platform::FileIO::Identity *identity = nullptr);

private:
    int checkVersion();
    int readLoopIteration(int result);
    int readOmniWebFiles(bool *gotData);
    void clearDataInParts();
    // The read-back test: 0 when the tree writes back as read, else the failure bits.
    int fetchbackTest();
    int repairStep(int result, bool gotData, int previousResult);
    void firstFailureAlert(const QString &message, bool gotData);
    int finalAlert(const QString &message, const QStringList &parts, int result);
    // The re-serialised files, next to each file, after a failed read-back test.
    void writeFetchbackDebugFiles() const;

    BmDoc &doc_;
    // The single file as read, and as the read-back test wrote it back.
    QByteArray dataIn_, dataOut_;
    // OmniWeb's three files as read (nullopt: the file is not there) ...
    std::optional<QByteArray> dataInBar_, dataInMenu_, dataInShared_;
    // ... and as the read-back test wrote them back.
    std::optional<QByteArray> dataOutBar_, dataOutMenu_, dataOutShared_;
    int repairState_ = 0;
    bool firefoxRepair_ = false;
};
