#pragma once

// Bundles: a binary's information dictionary and its resources.
//
// Every deliverable carries its information dictionary ("CFBundleExecutable",
// "CFBundleIdentifier", "CFBundleName", "CFBundleVersion", "CFBundleShortVersionString",
// "CFBundleHelpBookName"), compiled in by quendle_bundle_info() (cmake/Quendle.cmake) and
// also written to share/quendle/<name>/Info.plist.
//
// The install tree and the build tree share one layout: bin/, lib/, lib/quendle/,
// libexec/quendle/, share/quendle/. The share folder is found from the running executable
// (up to three folders above it). The main bundle (the application or the watcher) keeps
// its resources in share/quendle/ itself; another bundle, such as the plug-in Korvel
// (lib/quendle/Korvel.so), keeps them in share/quendle/<name>/. Resources compiled in with
// Qt's resource system are found too: ":/<file>" for the main bundle, ":/<name>/<file>"
// for another.
//
// Strings tables live in <resources>/<lang>.lproj/<table>.strings, where <lang> is a
// language tag ("de", "pt_BR", "pt-BR") or one of the old English names ("German").
// A key is looked up in the user's languages in order (QLocale::uiLanguages), then in
// English.

#include "platform/Value.h"

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace platform {

class StringsTable;

class Bundle {
public:
    // A bundle of the given name with its resources in resourcePath (tests build their own).
    Bundle(const QString &name, const QString &resourcePath, const QString &executablePath, const Dict &info);
    ~Bundle();
    Bundle(const Bundle &) = delete;
    Bundle &operator=(const Bundle &) = delete;

    // The bundle of the running executable. Never null: a binary without registered
    // information gets one named after its executable with the dictionary found in
    // share/quendle/<executable>/Info.plist, or an empty one.
    static const Bundle *mainBundle();
    // A bundle other than the main one, such as the plug-in "Korvel": its registered
    // information when the binary is loaded, otherwise share/quendle/<name>/Info.plist.
    // Null (and a log line) when neither exists. The name of the main bundle gives it.
    static const Bundle *bundleNamed(const QString &name);

    // The bundle of a binary of an install tree, such as a running process's executable:
    // share/quendle/<name>/Info.plist of the tree that holds it (<name> is the binary's name
    // without ".so"). The running executable gives the main bundle. Null when the binary has
    // no such file.
    static const Bundle *bundleForExecutable(const QString &path);

    // Called at load time by the source that quendle_bundle_info() generates; the
    // dictionary holds strings only. Returns true.
    static bool registerInfo(const char *name, bool isMain,
                             std::initializer_list<std::pair<const char *, const char *>> entries);

    // share/quendle/ of the install (or build) tree this executable runs from; empty when
    // none is found.
    static QString sharedResourcesPath();

    QString name() const { return name_; }
    QString resourcePath() const { return resourcePath_; }
    // The binary: the executable, or the plug-in's shared object (empty when not found).
    QString executablePath() const { return executablePath_; }

    const Dict &infoDictionary() const { return info_; }
    // Nil when the key is absent.
    Value objectForInfoDictionaryKey(const QString &key) const;
    QString bundleIdentifier() const;

    // Path of resource "name.type" (type may be empty, or given with name) in the bundle's
    // resources, optionally in a subfolder: first the folder itself, then its .lproj folders
    // in the order of the user's languages and English, then the compiled-in resources.
    // Empty when not found. A name that climbs out of the folder ("..") finds nothing.
    QString pathForResource(const QString &name, const QString &type, const QString &subdirectory = {}) const;

    // The localised text of key in strings table `table` ("Localizable" when empty). A key
    // that no table has gives value, or the key itself when value is empty.
    QString localizedString(const QString &key, const QString &value = {}, const QString &table = {}) const;

    // The .lproj folder names to try for the user's languages, most wanted first, ending with
    // the English ones.
    static QStringList localizationCandidates();

private:
    QString qtResourcePrefix() const;
    const std::vector<std::shared_ptr<const StringsTable>> &tablesNamed(const QString &table) const;

    QString name_;
    QString resourcePath_;
    QString executablePath_;
    Dict info_;
    bool isMain_ = false;

    mutable std::mutex tablesMutex_;
    mutable std::map<QString, std::vector<std::shared_ptr<const StringsTable>>> tables_;
};

}  // namespace platform
