#pragma once

#include <QByteArray>
#include <QString>

namespace testsupport {

// Folder of the source tree (for tests/fixtures/) and of the shared real-world fixtures.
QString sourceDir();
QString fixturesDir();           // tests/fixtures
QString realworldFixturesDir();  // ../shared/fixtures/realworld beside the checkout

QByteArray readFile(const QString &path);
bool writeFile(const QString &path, const QByteArray &bytes);

}  // namespace testsupport
