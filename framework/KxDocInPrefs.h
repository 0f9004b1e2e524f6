#pragma once

// KxDocInPrefs: named attributes of one document kept in the standard user defaults, with
// default values for attributes never set.
//
// Layout: the user default named by the aggregate key holds a dictionary; its entry under
// the document key is the document's dictionary of attributes (name to property-list value).
// Every change writes the settings to disk at once. Main thread only.

#include "platform/Value.h"

#include <QString>

class KxDocInPrefs {
public:
    KxDocInPrefs() = default;
    KxDocInPrefs(const QString &aggregateKey, const QString &documentKey, const platform::Dict &defaultDefaults);

    void setAggregateKey(const QString &key) { aggregateKey_ = key; }
    QString aggregateKey() const { return aggregateKey_; }
    void setDocumentKey(const QString &key) { documentKey_ = key; }
    QString documentKey() const { return documentKey_; }
    void setDefaultDefaults(const platform::Dict &defaults) { defaultDefaults_ = defaults; }
    const platform::Dict &defaultDefaults() const { return defaultDefaults_; }

    // Sets the attribute (nil removes it, as removeObjectForKey does).
    void setObject(const platform::Value &value, const QString &key);
    // The document's value, else the default value, else nil.
    platform::Value objectForKey(const QString &key) const;
    void setBool(bool value, const QString &key) { setObject(platform::Value(value), key); }
    bool boolForKey(const QString &key) const;  // false when absent
    void setInteger(int value, const QString &key) { setObject(platform::Value(value), key); }
    int integerForKey(const QString &key) const;  // 0 when absent
    // The attribute reads its default value again. Nothing when the document holds nothing.
    void removeObjectForKey(const QString &key);
    // Forgets the document's entry.
    void removeAllAttributes();

private:
    platform::Dict aggregate() const;

    QString aggregateKey_;
    QString documentKey_;
    platform::Dict defaultDefaults_;
};
