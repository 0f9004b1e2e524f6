#pragma once

// KxDropView: an area that takes drops of chosen data types and hands the dropped value to
// its target: a property list when the data is one (XML or binary), else the text, else the
// raw bytes. It is outlined while something it takes is dragged over it.

#include "platform/Value.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class QMimeData;

class KxDropView : public QWidget {
    Q_OBJECT

public:
    // The target's answer to a drop ("swallowDraggedObject").
    using Swallow = std::function<void(const platform::Value &value)>;

    explicit KxDropView(QWidget *parent = nullptr);

    void setTarget(Swallow target) { target_ = std::move(target); }
    void setSupportedDragTypes(const QStringList &types) { types_ = types; }
    QStringList supportedDragTypes() const { return types_; }
    // Both, and the view takes drops from now on.
    void setTargetCanSwallowDraggedTypes(Swallow target, const QStringList &types);

    bool isHighlighted() const { return highlight_; }

    // The first supported type that the data offers; empty for none.
    QString firstSupportedType(const QMimeData *data) const;
    // The value a drop of the data would hand over (nil when there is none).
    platform::Value draggedValue(const QMimeData *data) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void setHighlight(bool on);

    Swallow target_;
    QStringList types_;
    bool highlight_ = false;
};
