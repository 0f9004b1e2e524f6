#pragma once

// CriterionController: one row of the Find window's criteria: a key (visit count, code,
// dates), an operator for the key's type, a value, and buttons that remove this row and add
// one. The row edits its criterion; every change asks the Find window to search again.
//
// Main thread only.

#include <QWidget>

#include <memory>

class QComboBox;
class QLineEdit;
class QToolButton;
class QuendleSearchCriterion;
class SearchController;

class CriterionController : public QWidget {
    Q_OBJECT
public:
    CriterionController(std::shared_ptr<QuendleSearchCriterion> criterion, SearchController *boss,
                        QWidget *parent = nullptr);
    ~CriterionController() override;

    const std::shared_ptr<QuendleSearchCriterion> &criterion() const { return criterion_; }
    SearchController *boss() const { return boss_; }

    QComboBox *popUpKey() const { return popUpKey_; }
    QComboBox *popUpOp() const { return popUpOp_; }
    QLineEdit *textValue() const { return textValue_; }
    QToolButton *buttonMinus() const { return buttonMinus_; }
    QToolButton *buttonPlus() const { return buttonPlus_; }

    // Shows the criterion's value: empty when it has none.
    void showValue();

    // What the user did: chose a key, chose an operator, or entered a value. Each ends with a
    // new search.
    void userChoseKey(int index);
    void userChoseOp(int position);
    void userEnteredValue();

    // The integer a typed value stands for: its leading integer ("12abc" is 12), 0 without
    // digits.
    static int integerValueOfText(const QString &text);

private:
    void fillOps();
    void searchAgain();

    std::shared_ptr<QuendleSearchCriterion> criterion_;
    SearchController *boss_;
    QComboBox *popUpKey_ = nullptr;
    QComboBox *popUpOp_ = nullptr;
    QLineEdit *textValue_ = nullptr;
    QToolButton *buttonMinus_ = nullptr;
    QToolButton *buttonPlus_ = nullptr;
};
