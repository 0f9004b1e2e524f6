#pragma once

// SearchRunner: the search the Find window runs over the items of the ticked documents.
//
// The candidates (every bookmark and folder of the documents, in the order of the sort
// column) are gathered once and kept, with the texts a search reads of them, until a document
// changes, the documents or the order change. A search runs over them in slices on the main
// thread, each at most kSliceMilliseconds, the rest on a later turn of the event loop: a new
// search replaces the one under way, and a search whose text can only match fewer items
// than the last one's (typing on) looks only at what that one found. What a search finds goes
// to the finished callback, in the candidates' order.
//
// Main thread only.

#include "app/document/QuendleTreeSearcher.h"
#include "itemcore/BmItem.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class BmDoc;
class QObject;

class SearchRunner {
public:
    // The longest a slice of a search runs before the window handles its events.
    static constexpr int kSliceMilliseconds = 12;

    // What a search asks, of which documents.
    struct Request {
        std::vector<std::shared_ptr<BmDoc>> docs;
        int searchFor = 0;  // the searcher's kind bits
        QString text;
        QStringList allKeys;  // every string key a search may test, in one fixed order
        QStringList keys;     // those it tests
        int stringRule = 0;
        QuendleTreeSearcher::Criteria criteria;
        int sortColumn = 0;  // the results' order: a column of FindResultsModel
        bool ascending = true;
    };
    using Finished = std::function<void(BmItemList found, bool lockScroll)>;

    // The later slices of a search are posted to context.
    SearchRunner(QObject *context, Finished finished);
    ~SearchRunner();

    // Starts a search, replacing the one under way (whose scroll lock it keeps). gather is
    // called once the search under way has stopped: opening the documents may run an alert's
    // event loop. A search that finishes within its first slice has called finished when
    // start returns.
    void start(bool lockScroll, const std::function<Request()> &gather);
    // Whether a search is under way (its later slices wait for the event loop).
    bool isRunning() const { return run_ != nullptr; }
    // Runs what is left of the search under way to its end now.
    void finish();
    // Stops the search under way without a result.
    void cancel();
    // Forgets the candidates and the last search: a document changed or goes.
    void invalidateCandidates();
    // Searches run so far that were replaced before they finished.
    int droppedCount() const { return dropped_; }

    // Items in the order of a column of FindResultsModel, compared as the user's language does,
    // ignoring case; equal texts keep their order.
    static void arrangeByColumn(BmItemList &items, int column, bool ascending);
    // Whether every item a text matches under a rule also matches an earlier text.
    static bool narrows(const QString &before, const QString &now, int rule);

private:
    struct Run;
    // The candidates of the searched documents in display order, with what a search reads of
    // them: each one's kind (the searcher's bits) and the texts of its string keys (the key's
    // place among the string keys, the text), texts of item i at firstText[i] up to
    // firstText[i + 1].
    struct CandidateSet {
        BmItemList items;
        std::vector<uint8_t> kind;
        std::vector<uint32_t> firstText;
        std::vector<std::pair<uint8_t, QString>> texts;
    };
    // The last search that ran to its end: what it asked and what it found.
    struct LastFound {
        QString query;
        QString text;
        std::shared_ptr<const CandidateSet> all;
        std::shared_ptr<const std::vector<uint32_t>> found;
    };

    void continueRun();
    void finishRun();
    // The candidates of the documents in the order asked (kept until invalidated or asked of
    // other documents or in another order).
    std::shared_ptr<const CandidateSet> arrangedCandidates(const Request &request);

    QObject *context_;
    Finished finished_;
    std::unique_ptr<Run> run_;
    std::unique_ptr<LastFound> lastFound_;
    quint64 candidatesGeneration_ = 0;
    std::shared_ptr<const CandidateSet> candidates_;
    std::vector<const void *> candidatesKey_;
    int dropped_ = 0;
};
