#pragma once

// InspectorController: the application's one inspector window. It shows every property of one
// bookmark item (its subject: a bookmark, folder, collection or separator) and lets the user
// edit the editable ones: name, address, comments, feed address, shortcut and tags as text,
// and the flags as check boxes. Each property's label is coloured by what the browser of the
// subject's collection can hold: black, its file holds it; red, it cannot (the value is lost
// at saving); blue, it cannot, but the application keeps it in its side store.
//
// The application controller makes it on first use, points it at the selection of the front
// window and refreshes it when a document's views change. Every edit goes through the
// application's undoable tree edits, one undo step each; the inspector never writes an item
// itself. A typed change is committed when the field ends editing, when the subject changes,
// when a check box is clicked and when the window closes; a change pending when the subject's
// document closes is dropped, never written into the closing document.
//
// Tags are typed into a plain field and split on the collection's tag delimiter ("," when its
// store has none). Less used properties lie in a panel under the form that the "more" button
// shows and hides.
//
// Main thread only.

#include "itemcore/BmItem.h"
#include "platform/Value.h"

#include <QColor>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QPlainTextEdit;
class QToolButton;
class QWidget;

class InspectorController : public QObject {
    Q_OBJECT

public:
    enum class LabelColor { Black, Red, Blue };
    // The labels whose colour follows the browser, in this order.
    enum ColoredLabel {
        kComments,
        kDateAdded,
        kDateModified,
        kDateVisited,
        kFeedURL,
        kOtherID,
        kShortcut,
        kTags,
        kLastCharSet,
        kVisitCount,
        kColoredLabelCount
    };
    using LabelColors = std::array<LabelColor, kColoredLabelCount>;
    static constexpr int kCheckboxCount = 9;

    InspectorController();
    ~InspectorController() override;

    // The window, made on first use.
    QMainWindow *window();
    void showWindow();
    bool isWindowVisible() const;

    BmItemPtr subject() const { return subject_; }
    // Commits a pending edit to the old subject, then shows the new one.
    void setSubject(const BmItemPtr &subject);
    // Refreshes everything from the subject.
    void updateFields();
    // A document announced that it closes: when it is the subject's, the pending edit is
    // dropped and the subject cleared.
    void docWillClose(const void *doc);

    // A check box was clicked (index 0 to 8): commits a pending edit, then writes the flag.
    void setCheckbox(int index);
    void toggleDrawer(bool open);
    void help();
    // Writes a pending typed change to the subject (nothing when none is pending).
    void myEndEditing();
    // Clears the subject after committing its pending edit.
    void endEditingAndClearSubject();
    bool controlTextDirty() const { return controlTextDirty_; }

    // Opera's own interface strings, fetched on first use.
    const platform::Dict &operaLocalizedStrings();

    // ---- The rules, as functions
    static LabelColors labelColorsForBrowser(const QString &browservName);
    static QColor colorFor(LabelColor color);
    // The attribute of a check box ("" for none) and the value it writes in a state; the
    // mixed state writes the current value unchanged.
    static QString attributeOfCheckbox(int index);
    static platform::Value valueOfCheckbox(int index, int checkState, const platform::Value &current);
    // The tags of a typed text, split on the delimiter ("," when empty).
    static platform::StringSet tagSetFromText(const QString &text, const QString &delimiter);
    // The standard description of a date ("2007-03-04 12:34:56 +0000"); empty when none.
    static QString dateDescription(const platform::Value &date);

    // ---- The window's parts (tests look at them)
    QLineEdit *textName() const { return textName_; }
    QLineEdit *textURL() const { return textURL_; }
    QLineEdit *textShortcut() const { return textShortcut_; }
    QLineEdit *textTags() const { return textTags_; }
    QLineEdit *textFeedURL() const { return textFeedURL_; }
    QPlainTextEdit *textComments() const { return textComments_; }
    QLabel *labelURL() const { return labelURL_; }
    QLabel *coloredLabel(ColoredLabel which) const { return coloredLabels_.at(which); }
    QCheckBox *checkbox(int index) const { return checkboxes_.at(size_t(index)); }
    QLabel *redFieldsNotSupportedInBrowser() const { return redLine_; }
    QLabel *blueFieldsSupportedByQuendle() const { return blueLine_; }
    QWidget *drawerMore() const { return drawer_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void awakeFromNib();
    void controlTextDidChange(QWidget *control);
    // No field holds typing of its own any more.
    void clearModified();
    QString attributeOfControl(const QWidget *control) const;
    void writeProperty(const QString &key, const platform::Value &value);
    void setLabelColor(QLabel *label, LabelColor color);
    void saveFrame();

    QPointer<QMainWindow> window_;
    BmItemPtr subject_;
    QPointer<QWidget> activeControl_;
    bool controlTextDirty_ = false;
    bool updating_ = false;
    platform::Dict operaLocalizedStrings_;
    bool operaStringsFetched_ = false;
    QString tagDelimiter_ = QStringLiteral(",");

    QToolButton *buttonMore_ = nullptr;
    std::array<QCheckBox *, kCheckboxCount> checkboxes_{};
    QWidget *drawer_ = nullptr;
    QLabel *redLine_ = nullptr;
    QLabel *blueLine_ = nullptr;
    std::array<QLabel *, kColoredLabelCount> coloredLabels_{};
    QLabel *labelDelimiter_ = nullptr;
    QLabel *labelDelimiterArrow1_ = nullptr;
    QLabel *labelDelimiterArrow2_ = nullptr;
    QLabel *labelName_ = nullptr;
    QLabel *labelPriorURL_ = nullptr;
    QLabel *labelURL_ = nullptr;
    QLabel *labelPersistentID_ = nullptr;
    QLabel *labelVerifyCode_ = nullptr;
    QLineEdit *textName_ = nullptr;
    QLineEdit *textURL_ = nullptr;
    QLineEdit *textShortcut_ = nullptr;
    QLineEdit *textTags_ = nullptr;
    QLineEdit *textFeedURL_ = nullptr;
    QPlainTextEdit *textComments_ = nullptr;
    // Shown-only values, by attribute ("adddate", "lastCharSet", "reason" ...).
    QHash<QString, QLabel *> shownOnly_;
};
