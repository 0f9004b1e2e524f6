/*
 * Builds a message box with up to three buttons and lets a tristate check box be added or taken
 * away. The check box held by QMessageBox is the only record: its presence, text and state are
 * read from it each time. It must therefore be shown before its text or state is set, or the
 * values are dropped.
 */
#include "framework/widgets/NSAlertWithCheckbox.h"

#include <QCheckBox>
#include <QPushButton>

NSAlertWithCheckbox::NSAlertWithCheckbox(QWidget *parent) : QMessageBox(parent) {}

NSAlertWithCheckbox *NSAlertWithCheckbox::alertWithMessageText(const QString &messageText, const QString &defaultButton,
                                                               const QString &alternateButton,
                                                               const QString &otherButton, const QString &informativeText)
{
    // Made without a parent, so the caller has to delete it.
    auto *alert = new NSAlertWithCheckbox();
    alert->setTextFormat(Qt::PlainText);
    alert->setText(messageText);
    alert->setInformativeText(informativeText);
    // An empty title becomes OK, so the alert has at least this one button.
    QPushButton *first = alert->addButton(defaultButton.isEmpty() ? QStringLiteral("OK") : defaultButton,
                                          QMessageBox::AcceptRole);
    if (!alternateButton.isEmpty())
        alert->addButton(alternateButton, QMessageBox::RejectRole);
    if (!otherButton.isEmpty())
        alert->addButton(otherButton, QMessageBox::DestructiveRole);
    alert->setDefaultButton(first);
    return alert;
}

bool NSAlertWithCheckbox::showsCheckbox() const
{
    return checkBox() != nullptr;
}

void NSAlertWithCheckbox::setShowsCheckbox(bool shows)
{
    if (shows && !checkBox()) {
        auto *box = new QCheckBox(this);
        box->setTristate(true);
        setCheckBox(box);
    } else if (!shows && checkBox()) {
        // The pointer is kept first, as checkBox() answers null once the box is taken out.
        QCheckBox *box = checkBox();
        setCheckBox(nullptr);
        delete box;
    }
}

QString NSAlertWithCheckbox::checkboxText() const
{
    return checkBox() ? checkBox()->text() : QString();
}

void NSAlertWithCheckbox::setCheckboxText(const QString &text)
{
    if (checkBox())
        checkBox()->setText(text);
}

int NSAlertWithCheckbox::checkboxState() const
{
    if (!checkBox())
        return -1;
    switch (checkBox()->checkState()) {
    case Qt::Checked:
        return 1;
    case Qt::Unchecked:
        return 0;
    default:
        return -1;
    }
}

void NSAlertWithCheckbox::setCheckboxState(int state)
{
    if (!checkBox())
        return;
    // 1 checks and 0 clears; other numbers, such as -1 or 5, give the mixed state.
    checkBox()->setCheckState(state == 1 ? Qt::Checked : state == 0 ? Qt::Unchecked : Qt::PartiallyChecked);
}
