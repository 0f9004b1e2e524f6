// The table kit: a list of simple values edited in a table with add and remove buttons, each
// change handing the whole list, as shown, to its data store.
#include <gtest/gtest.h>

#include "framework/widgets/KxTableKit.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTableView>
#include <QToolButton>

using platform::Array;
using platform::Value;

namespace {

// Appends each list it is handed to a vector owned by the fixture, so a test can count the changes
// and look at the last one. The pointer is borrowed: the vector must be alive whenever the kit
// reports a change.
class RecordingStore : public KxTableKitDataStore {
public:
    explicit RecordingStore(std::vector<Array> *received) : received_(received) {}
    void setArray(const Array &array, KxTableKit *) override { received_->push_back(array); }

private:
    std::vector<Array> *received_;
};

Array strings(std::initializer_list<const char *> texts)
{
    Array a;
    for (const char *t : texts)
        a.push_back(Value(QString::fromUtf8(t)));
    return a;
}

class KxTableKitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One text column, and a box ticked for the values ending in "!".
        KxTableKit::Column text;
        text.identifier = QStringLiteral("text");
        text.title = QStringLiteral("Text");
        KxTableKit::Column loud;
        loud.identifier = QStringLiteral("loud");
        loud.title = QStringLiteral("Loud");
        loud.checked = [](const Value &v) { return v.toString().endsWith(QLatin1Char('!')); };
        // The old mark comes off before a new one goes on, so ticking a ticked value does not
        // double it: "c!" becomes "c" and then "c!" again. Unticking leaves "c".
        loud.setChecked = [](const Value &v, bool on) {
            QString t = v.toString();
            if (t.endsWith(QLatin1Char('!')))
                t.chop(1);
            return Value(on ? t + QLatin1Char('!') : t);
        };
        kit.setColumns({text, loud});
        kit.setTopText(QStringLiteral("Words to leave out"), Value(QStringLiteral("untitled")),
                       std::make_unique<RecordingStore>(&received));
        // Loaded after the store is in place; otherwise the check that loading a list is not
        // reported would prove nothing.
        kit.setArray(strings({"b", "A", "c!"}));
    }
    // Replaces the selection with one whole row. The whole row matters because the selection
    // model's selectedRows() leaves out rows that are selected only in part.
    void select(int row)
    {
        kit.table()->selectionModel()->select(kit.table()->model()->index(row, 0),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    QList<int> selectedRows() const
    {
        QList<int> rows;
        for (const QModelIndex &i : kit.table()->selectionModel()->selectedRows())
            rows << i.row();
        return rows;
    }

    KxTableKit kit;
    std::vector<Array> received;
};

}  // namespace

TEST_F(KxTableKitTest, EveryChangeHandsTheWholeListAsShown)
{
    EXPECT_TRUE(received.empty());  // setting the list is no change
    EXPECT_EQ(kit.textTop()->text(), QStringLiteral("Words to leave out"));

    // The new row takes the value given to setTopText, goes to the end and becomes the selection:
    // index 3 after the three values 0 to 2.
    kit.buttonPlus()->click();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received.back(), strings({"b", "A", "c!", "untitled"}));
    EXPECT_EQ(selectedRows(), QList<int>{3});

    QAbstractItemModel *model = kit.table()->model();
    EXPECT_TRUE(model->setData(model->index(3, 0), QStringLiteral("d"), Qt::EditRole));
    EXPECT_EQ(received.back(), strings({"b", "A", "c!", "d"}));
    // Ticking rewrites the value itself, "b" to "b!", and the tick read back below is worked out
    // from that text.
    EXPECT_TRUE(model->setData(model->index(0, 1), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(received.back(), strings({"b!", "A", "c!", "d"}));
    EXPECT_EQ(model->data(model->index(0, 1), Qt::CheckStateRole).toInt(), int(Qt::Checked));

    select(1);
    kit.buttonMinus()->click();
    EXPECT_EQ(received.back(), strings({"b!", "c!", "d"}));
    EXPECT_EQ(kit.array(), received.back());
    // Add, edit, tick and remove: four changes, one report for each.
    EXPECT_EQ(received.size(), 4u);
}

TEST_F(KxTableKitTest, ACellEditedToWhiteSpaceKeepsItsValueUntold)
{
    QAbstractItemModel *model = kit.table()->model();
    for (const QString &white : {QString(), QStringLiteral("   "), QStringLiteral(" \t ")})
        EXPECT_FALSE(model->setData(model->index(0, 0), white, Qt::EditRole));
    EXPECT_EQ(kit.array(), strings({"b", "A", "c!"}));
    EXPECT_TRUE(received.empty());
    // Removing with nothing selected changes nothing either.
    kit.removeSelected();
    EXPECT_TRUE(received.empty());
}

TEST_F(KxTableKitTest, HeaderClicksSortUpThenDownKeepingTheSelection)
{
    select(0);  // "b"
    QHeaderView *header = kit.table()->horizontalHeader();
    // Emitting the signal by hand stands in for a mouse click and needs no table on screen.
    emit header->sectionClicked(0);
    EXPECT_EQ(received.back(), strings({"A", "b", "c!"}));  // case-insensitive
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    // "b" moved from row 0 to row 1, and the selection followed the value rather than the row
    // number.
    EXPECT_EQ(selectedRows(), QList<int>{1});

    emit header->sectionClicked(0);
    // Reversing three rows leaves "b" in the middle, so the selected row is 1 again.
    EXPECT_EQ(received.back(), strings({"c!", "b", "A"}));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(selectedRows(), QList<int>{1});

    // Another column starts ascending again: unticked before ticked, in their order.
    emit header->sectionClicked(1);
    // The sort starts from the order on show: c!, b, A. The two unticked values tie and stay as b,
    // A, with c! after them; a sort that is not stable could swap them.
    EXPECT_EQ(received.back(), strings({"b", "A", "c!"}));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(received.size(), 3u);
}
