/*
 * Keeps one row of controls and its shared criterion in step. The key decides the type, the type
 * decides the operators offered, and the operator decides whether a number is kept, so a new key
 * resets the operator and the value as well. The handlers for the user's choices write to the
 * criterion, refresh the controls and end in searchAgain. With a null criterion they do nothing,
 * and with a null boss no search follows.
 */
#include "app/windows/CriterionController.h"

#include "app/document/QuendleSearchCriterion.h"
#include "app/windows/SearchController.h"
#include "framework/KxLocalizedString.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>

#include <algorithm>
#include <limits>

CriterionController::CriterionController(std::shared_ptr<QuendleSearchCriterion> criterion, SearchController *boss,
                                         QWidget *parent)
    : QWidget(parent), criterion_(std::move(criterion)), boss_(boss)
{
    setObjectName(QStringLiteral("criterionRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    popUpKey_ = new QComboBox(this);
    popUpKey_->setObjectName(QStringLiteral("popUpKey"));
    for (const QString &key : QuendleSearchCriterion::allOtherDisplayedKeys())
        popUpKey_->addItem(KxLocalizedString(key));
    popUpOp_ = new QComboBox(this);
    popUpOp_->setObjectName(QStringLiteral("popUpOp"));
    // The operators change with the key: each pop-up is as wide as its longest choice now.
    popUpKey_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    popUpOp_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    textValue_ = new QLineEdit(this);
    textValue_->setObjectName(QStringLiteral("textValue"));
    textValue_->setFixedWidth(80);
    buttonMinus_ = new QToolButton(this);
    buttonMinus_->setObjectName(QStringLiteral("buttonMinus"));
    buttonMinus_->setText(QStringLiteral("\u2212"));
    buttonPlus_ = new QToolButton(this);
    buttonPlus_->setObjectName(QStringLiteral("buttonPlus"));
    buttonPlus_->setText(QStringLiteral("+"));
    row->addWidget(popUpKey_);
    row->addWidget(popUpOp_);
    row->addWidget(textValue_);
    row->addStretch(1);
    row->addWidget(buttonMinus_);
    row->addWidget(buttonPlus_);

    // The key shown is that of the criterion (a new row: the first key, "any").
    int keyIndex = 0;
    for (int i = 0; i < QuendleSearchCriterion::kListedKeyCount; ++i)
        if (criterion_ && QuendleSearchCriterion::keyForKeyIndex(i) == criterion_->key())
            keyIndex = i;
    popUpKey_->setCurrentIndex(keyIndex);
    fillOps();
    if (criterion_) {
        // An operator that the type does not offer shows as the first choice in the pop-up; the
        // criterion itself is not changed.
        const std::vector<int> ops = QuendleSearchCriterion::possibleOpsForType(criterion_->type());
        const auto it = std::find(ops.begin(), ops.end(), criterion_->op());
        popUpOp_->setCurrentIndex(it == ops.end() ? 0 : int(it - ops.begin()));
    }
    showValue();

    // activated fires for a choice by the user and not for setCurrentIndex, so the handlers can
    // set the pop-ups without calling themselves.
    connect(popUpKey_, &QComboBox::activated, this, &CriterionController::userChoseKey);
    connect(popUpOp_, &QComboBox::activated, this, &CriterionController::userChoseOp);
    connect(textValue_, &QLineEdit::editingFinished, this, &CriterionController::userEnteredValue);
    connect(buttonMinus_, &QToolButton::clicked, this, [this] {
        if (boss_)
            boss_->removeOtherCriterion(this);
    });
    connect(buttonPlus_, &QToolButton::clicked, this, [this] {
        if (boss_)
            boss_->addDefaultOtherCriterion();
    });
}

CriterionController::~CriterionController() = default;

void CriterionController::fillOps()
{
    // Emptying and refilling the list moves its current index; the blocker keeps those passing
    // states from listeners.
    const QSignalBlocker block(popUpOp_);
    popUpOp_->clear();
    popUpOp_->addItems(QuendleSearchCriterion::possibleDisplayOpsForType(criterion_ ? criterion_->type() : 0));
}

void CriterionController::showValue()
{
    const int value = criterion_ ? criterion_->value() : QuendleSearchCriterion::kNoValue;
    textValue_->setText(value == QuendleSearchCriterion::kNoValue ? QString() : QString::number(value));
}

// Reads an optional sign and the ASCII digits after it, and stops at the first other character. "
// -42x" gives -42, "+" alone gives 0, and 3000000000 is cut to the largest int, 2147483647.
int CriterionController::integerValueOfText(const QString &text)
{
    const QString t = text.trimmed();
    qsizetype end = 0;
    if (end < t.size() && (t.at(end) == QLatin1Char('-') || t.at(end) == QLatin1Char('+')))
        ++end;
    const qsizetype digitsStart = end;
    while (end < t.size() && t.at(end).isDigit() && t.at(end).unicode() < 128)
        ++end;
    if (end == digitsStart)
        return 0;
    bool ok = false;
    const qlonglong v = t.left(end).toLongLong(&ok);
    if (!ok)  // more digits than a 64-bit number holds
        return t.startsWith(QLatin1Char('-')) ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    return int(std::clamp<qlonglong>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

void CriterionController::userEnteredValue()
{
    if (!criterion_)
        return;
    const QString text = textValue_->text();
    // An emptied field reads as 0 and is stored so, while the field itself stays empty.
    const int value = integerValueOfText(text);
    // editingFinished comes on Return and again when the focus leaves, so an equal value must not
    // start a second search.
    if (value == criterion_->value())
        return;  // focus left without a change
    criterion_->setValue(value);
    // What was read is what shows ("12abc" reads as 12).
    if (!text.trimmed().isEmpty())
        showValue();
    searchAgain();
}

void CriterionController::userChoseKey(int i)
{
    if (!criterion_)
        return;
    if (popUpKey_->currentIndex() != i)
        popUpKey_->setCurrentIndex(i);
    criterion_->setKey(QuendleSearchCriterion::keyForKeyIndex(i).toLower());
    criterion_->setDisplayedKey(QuendleSearchCriterion::displayedKeyForKeyIndex(i));
    // The type goes in before fillOps and opAtIndex, which both depend on it; with the old type
    // the pop-up would list the wrong operators and the index would pick from them.
    criterion_->setType(QuendleSearchCriterion::typeForKeyIndex(i));
    criterion_->setValue(QuendleSearchCriterion::defaultValueForKeyIndex(i));
    fillOps();
    // The default is a position in the list just filled; the criterion stores the operator itself,
    // looked up from that position.
    const int opIndex = QuendleSearchCriterion::defaultOpIndexForKeyIndex(i);
    popUpOp_->setCurrentIndex(opIndex);
    criterion_->setOp(QuendleSearchCriterion::opAtIndex(opIndex, criterion_->type()));
    showValue();
    searchAgain();
}

void CriterionController::userChoseOp(int position)
{
    if (!criterion_)
        return;
    if (popUpOp_->currentIndex() != position)
        popUpOp_->setCurrentIndex(position);
    const int op = QuendleSearchCriterion::opAtIndex(position, criterion_->type());
    criterion_->setOp(op);
    // "any", and every date and yes/no operator, takes no value; a number operator keeps the
    // value there was.
    if (unsigned(op) <= 255) {
        // The unsigned comparison leaves out negative operators as well as those above 255: -1
        // turns into a huge number, so the value stays.
        criterion_->setValue(QuendleSearchCriterion::kNoValue);
        showValue();
    }
    searchAgain();
}

void CriterionController::searchAgain()
{
    if (boss_)
        boss_->searchAndUpdateResultsLockScroll(false);
}
