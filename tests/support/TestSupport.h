#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace testsupport {

// Folder of the source tree (for tests/fixtures/) and of the shared real-world fixtures.
QString sourceDir();
QString fixturesDir();           // tests/fixtures
QString realworldFixturesDir();  // ../shared/fixtures/realworld beside the checkout

QByteArray readFile(const QString &path);
bool writeFile(const QString &path, const QByteArray &bytes);

// Runs the event loop until the condition holds or the time is up; answers whether it held.
// (Qt's QTRY_ macros report their failures only inside a Qt Test run, never to GoogleTest.)
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 10000);

}  // namespace testsupport
