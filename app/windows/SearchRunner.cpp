#include "app/windows/SearchRunner.h"

#include "app/document/BmDoc.h"
#include "app/document/QuendleSearchCriterion.h"
#include "app/windows/FindResultsModel.h"
#include "platform/ShareOut.h"

#include <QCollator>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace {

void collectCandidates(const BmItem &parent, BmItemList &out)
{
    for (const BmItemPtr &child : parent.children()) {
        if (child->isBookmark() || child->isContainer())
            out.push_back(child);
        if (child->isContainer())
            collectCandidates(*child, out);
    }
}

}  // namespace

// One search under way: the candidates of the searched documents in display order, how far
// the test has come, and what it found.
struct SearchRunner::Run {
    std::unique_ptr<QuendleTreeSearcher> searcher;
    QString query;
    QString text;
    // The arranged candidates, and the positions among them still to be tested (null: all
    // of them, in order).
    std::shared_ptr<const CandidateSet> all;
    std::shared_ptr<const std::vector<uint32_t>> subset;
    // The string keys tested, as bits of their places in the request's allKeys.
    uint32_t keyMask = 0;
    size_t next = 0;
    int searchForBits = 0;
    bool lockScroll = false;
    // Positions among the candidates of the items found, in order.
    std::vector<uint32_t> found;
    quint64 serial = 0;

    size_t size() const { return subset ? subset->size() : all->items.size(); }
    uint32_t position(size_t i) const { return subset ? (*subset)[i] : uint32_t(i); }
};

SearchRunner::SearchRunner(QObject *context, Finished finished) : context_(context), finished_(std::move(finished))
{
}

SearchRunner::~SearchRunner() = default;

void SearchRunner::cancel()
{
    run_.reset();
}

void SearchRunner::invalidateCandidates()
{
    candidatesKey_.clear();
    candidates_.reset();
    lastFound_.reset();
    ++candidatesGeneration_;
}

void SearchRunner::start(bool lockScroll, const std::function<Request()> &gather)
{
    // A search under way is replaced; what it tested so far can still narrow the new one.
    std::unique_ptr<Run> replaced = std::move(run_);
    if (replaced) {
        ++dropped_;
        lockScroll = lockScroll || replaced->lockScroll;
    }
    const Request request = gather();
    static quint64 serials = 0;
    run_ = std::make_unique<Run>();
    run_->serial = ++serials;
    run_->lockScroll = lockScroll;
    run_->searchForBits = request.searchFor;
    const QString &text = request.text;
    const QStringList &keys = request.keys;
    run_->searcher = std::make_unique<QuendleTreeSearcher>(run_->searchForBits, text, keys, request.stringRule,
                                                           request.criteria, nullptr);
    std::shared_ptr<const CandidateSet> all = arrangedCandidates(request);
    for (const QString &key : keys)
        for (qsizetype i = 0; i < request.allKeys.size(); ++i)
            if (key == request.allKeys.at(i))
                run_->keyMask |= 1u << i;
    // What the search asks besides its text; a search that asks the same of the same
    // candidates with a text that can only match fewer looks only at what the last one found.
    QStringList query{QString::number(candidatesGeneration_), QString::number(run_->searchForBits),
                      QString::number(request.stringRule), keys.join(QLatin1Char(','))};
    for (const auto &c : request.criteria)
        query << QStringLiteral("%1/%2/%3/%4").arg(c->key()).arg(c->type()).arg(c->op()).arg(c->value());
    run_->query = query.join(QLatin1Char('|'));
    run_->text = text;
    run_->all = std::move(all);
    if (replaced && replaced->query == run_->query && replaced->all == run_->all
        && narrows(replaced->text, text, request.stringRule)) {
        // What it found among the items it tested, then the items it had not come to.
        auto narrowed = std::make_shared<std::vector<uint32_t>>(std::move(replaced->found));
        narrowed->reserve(narrowed->size() + replaced->size() - replaced->next);
        for (size_t i = replaced->next; i < replaced->size(); ++i)
            narrowed->push_back(replaced->position(i));
        run_->subset = std::move(narrowed);
    } else if (lastFound_ && lastFound_->query == run_->query && lastFound_->all == run_->all
               && narrows(lastFound_->text, text, request.stringRule)) {
        run_->subset = lastFound_->found;
    }
    continueRun();
}

std::shared_ptr<const SearchRunner::CandidateSet> SearchRunner::arrangedCandidates(const Request &request)
{
    std::vector<const void *> key;
    for (const auto &doc : request.docs)
        key.push_back(doc.get());
    key.push_back(reinterpret_cast<const void *>(quintptr(request.sortColumn * 2 + (request.ascending ? 1 : 0) + 1)));
    if (candidates_ && key == candidatesKey_)
        return candidates_;
    auto set = std::make_shared<CandidateSet>();
    for (const auto &doc : request.docs)
        collectCandidates(*doc->root(), set->items);
    // Arranging large collections takes a moment: the pointer says so.
    const bool large = set->items.size() > 20000 && QGuiApplication::instance();
    if (large)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    arrangeByColumn(set->items, request.sortColumn, request.ascending);
    // The texts the string keys read, item after item, so that a search reads them in one
    // sweep instead of looking each up in each item.
    QuendleTreeSearcher reader(0, QString(), {}, 0, {}, nullptr);
    QStringList attributes;
    for (const QString &k : request.allKeys)
        attributes << QuendleTreeSearcher::attributeNameForGetter(k);
    const size_t n = set->items.size();
    set->kind.reserve(n);
    set->firstText.reserve(n + 1);
    QString text;
    for (const BmItemPtr &item : set->items) {
        set->kind.push_back(uint8_t(item->isBookmark() ? QuendleTreeSearcher::kSearchBookmarks
                                                       : QuendleTreeSearcher::kSearchContainers));
        set->firstText.push_back(uint32_t(set->texts.size()));
        for (qsizetype i = 0; i < attributes.size(); ++i)
            if (reader.textOfKey(*item, attributes.at(i), text))
                set->texts.push_back({uint8_t(i), text});
    }
    set->firstText.push_back(uint32_t(set->texts.size()));
    if (large)
        QGuiApplication::restoreOverrideCursor();
    candidates_ = std::move(set);
    candidatesKey_ = std::move(key);
    ++candidatesGeneration_;
    return candidates_;
}

void SearchRunner::continueRun()
{
    if (!run_)
        return;
    QElapsedTimer clock;
    clock.start();
    Run &run = *run_;
    const CandidateSet &set = *run.all;
    const QuendleTreeSearcher &searcher = *run.searcher;
    const bool testsText = searcher.testsText();
    const bool hasCriteria = searcher.hasCriteria();
    const size_t n = run.size();
    while (run.next < n) {
        const size_t end = std::min(n, run.next + 1024);
        for (; run.next < end; ++run.next) {
            // The searcher's test: the kind, a text of a tested key that passes the rule,
            // then the criteria (which read the item itself).
            const uint32_t position = run.position(run.next);
            if (!(set.kind[position] & run.searchForBits))
                continue;
            bool passes = !testsText;
            for (uint32_t t = set.firstText[position]; !passes && t < set.firstText[position + 1]; ++t)
                passes = (run.keyMask >> set.texts[t].first & 1u) && searcher.textPasses(set.texts[t].second);
            if (passes && hasCriteria)
                passes = searcher.passesCriteria(*set.items[position]);
            if (passes)
                run.found.push_back(position);
        }
        if (run.next < n && clock.elapsed() >= kSliceMilliseconds) {
            // The rest waits for the events that came in meanwhile (a key typed replaces this
            // search with a new one).
            const quint64 serial = run.serial;
            QTimer::singleShot(0, context_, [this, serial] {
                if (run_ && run_->serial == serial)
                    continueRun();
            });
            return;
        }
    }
    finishRun();
}

void SearchRunner::finish()
{
    while (run_) {
        const quint64 serial = run_->serial;
        continueRun();
        if (run_ && run_->serial == serial && run_->next >= run_->size())
            finishRun();
    }
}

void SearchRunner::finishRun()
{
    std::unique_ptr<Run> run = std::move(run_);
    auto found = std::make_shared<const std::vector<uint32_t>>(std::move(run->found));
    lastFound_ = std::make_unique<LastFound>(LastFound{run->query, run->text, run->all, found});
    BmItemList items;
    items.reserve(found->size());
    for (uint32_t position : *found)
        items.push_back(run->all->items[position]);
    finished_(std::move(items), run->lockScroll);
}

bool SearchRunner::narrows(const QString &before, const QString &now, int rule)
{
    const Qt::CaseSensitivity cs = (rule & QuendleTreeSearcher::kIgnoreCase) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    switch (rule & QuendleTreeSearcher::kCompareMask) {
    case QuendleTreeSearcher::kContains:
        return now.contains(before, cs);
    case QuendleTreeSearcher::kBeginsWith:
        return now.startsWith(before, cs);
    case QuendleTreeSearcher::kEndsWith:
        return now.endsWith(before, cs);
    default:
        return now == before;
    }
}

void SearchRunner::arrangeByColumn(BmItemList &items, int column, bool ascending)
{
    struct Keyed {
        QCollatorSortKey key;
        size_t index;
    };
    std::vector<std::optional<Keyed>> keyed(items.size());
    const auto makeKeys = [&items, &keyed, column](qsizetype from, qsizetype to) {
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        for (size_t i = size_t(from); i < size_t(to); ++i)
            keyed[i].emplace(Keyed{collator.sortKey(FindResultsModel::cellText(*items[i], column)), i});
    };
    // The texts' sort keys of many items are made on a few threads (the tree is not edited
    // meanwhile: this thread waits for them). The collection column asks each item's document
    // for its name: that stays on this thread.
    const qsizetype count = qsizetype(items.size());
    if (column == FindResultsModel::kBrowserName || count < 20000)
        makeKeys(0, count);
    else
        platform::shareOut(count, 5000, makeKeys);
    std::stable_sort(keyed.begin(), keyed.end(), [ascending](const auto &a, const auto &b) {
        const int c = a->key.compare(b->key);
        return ascending ? c < 0 : c > 0;
    });
    BmItemList arranged;
    arranged.reserve(items.size());
    for (const auto &k : keyed)
        arranged.push_back(std::move(items[k->index]));
    items = std::move(arranged);
}
