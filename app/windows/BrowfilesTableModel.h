#pragma once

// BrowfilesTableModel: the collections of the "Browfiles" registry, one a row, sorted by
// identifier (case-insensitive, identifiers that begin with a digit last), and their settings
// as columns. Every per-collection table of the Preferences window shows this one model with
// the columns of its pane; an edit goes through the collection record's setter, which writes
// the registry back and has its effects (the watcher decides again, sorting rules change).
//
// The registry's entries are read once per reload and kept with the rows, so drawing a table
// reads no settings file. Main thread only.

#include "app/stores/Browfile.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <vector>

class BrowfilesTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum class Kind { Text, Check, Tristate, Radio, Choice };
    struct Column {
        QString key;      // the setting's key, or the record's "identifier", "browserv", "profile", "filePath"
        QString heading;  // localised
        Kind kind = Kind::Text;
    };

    explicit BrowfilesTableModel(QObject *parent = nullptr);

    // Reads the registry again (rows, their settings) and resets the model.
    void reload();
    const BrowfileList &browfiles() const { return browfiles_; }
    BrowfilePtr browfileAt(int row) const;
    static const std::vector<Column> &columns();
    static int columnOfKey(const QString &key);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The value of a setting of a row as the registry holds it (its default when absent).
    platform::Value settingAt(int row, const QString &key) const;

private:
    bool editable(int row, const Column &column) const;

    BrowfileList browfiles_;
    std::vector<platform::Dict> entries_;  // the registry's entry of each row
    platform::Dict defaults_;
};
