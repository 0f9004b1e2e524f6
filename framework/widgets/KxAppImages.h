#pragma once

// The application's images, found by name among the main bundle's resources: "images/<name>"
// as a scalable drawing (.svg), else as a picture (.png).

#include <QIcon>
#include <QString>

// The image of that name; a null icon when the bundle has none.
QIcon KxAppImageNamed(const QString &name);
