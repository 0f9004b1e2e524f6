#pragma once

// KxSearchField: a search field with a ready-made menu of recent searches, used by the Find
// window and by the main window.
//
// The field sends its action (searchRequested) as the user types, coalesced so that keys
// typed while the application was busy give one search for the text as it is now, and when
// the user presses Return or picks a recent search. Return and a picked search also put the
// text at the front of the recent searches, which the application keeps in the settings
// under "RecentSearches" (at most 40, newest first, each text once) and shares between every
// search field.
//
// The application-wide find string (findString) is the text the last search of any search
// field looked for; the fields of the main window and of the Find window share it.
//
// Main thread only.

#include <QLineEdit>
#include <QStringList>

class QMenu;
class QTimer;

class KxSearchField : public QLineEdit {
    Q_OBJECT
public:
    static constexpr const char *kRecentSearchesKey = "RecentSearches";
    static constexpr int kMaximumRecents = 40;
    // Tags of the recent-searches menu's items, by their role.
    enum : int { kRecentsTitleTag = 1000, kRecentsTag = 1001, kClearRecentsTag = 1002, kNoRecentsTag = 1003 };

    explicit KxSearchField(QWidget *parent = nullptr);
    ~KxSearchField() override;

    // Gives the field its recent-searches menu (once the window it is in has been made).
    void awaken();
    // The menu as it shows now (rebuilt each time it opens); null before awaken().
    QMenu *recentsMenu();

    // ---- Recent searches (shared by every field, kept in the settings)
    static QStringList recentSearches();
    // Puts a text at the front (an empty text is not kept; a repeat moves to the front).
    static void noteRecentSearch(const QString &text);
    static void clearRecentSearches();

    // ---- The application-wide find string
    static QString findString();
    static void setFindString(const QString &text);

    // Sends the action now (as pressing Return does, without recording a recent search).
    void sendAction();

signals:
    // The text to search for changed, or the user asked to search again.
    void searchRequested();

private:
    void rebuildMenu();

    QMenu *menu_ = nullptr;
    QTimer *coalesce_ = nullptr;
};
