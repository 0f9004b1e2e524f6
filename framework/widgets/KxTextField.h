#pragma once

// KxTextField: a text field that takes a dropped plain string and hands it to an action
// instead of inserting it; drops of anything else are refused before they happen.

#include <QLineEdit>

#include <functional>

class QMimeData;

class KxTextField : public QLineEdit {
    Q_OBJECT

public:
    using DropAction = std::function<void(const QString &text)>;

    explicit KxTextField(QWidget *parent = nullptr);

    void setMyDropAction(DropAction action) { dropAction_ = std::move(action); }

    // Sends a plain string of the data to the action; false when the data holds none.
    bool readStringFromPasteboard(const QMimeData *data);
    // Drawing of a drop highlight: none.
    void highlight(bool on) { Q_UNUSED(on); }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    DropAction dropAction_;
};
