/*
 * Asks the main bundle for an svg, then a png, and stops at the first path found; without a bundle
 * or a name the icon is null.
 */
#include "framework/widgets/KxAppImages.h"

#include "platform/Bundle.h"

QIcon KxAppImageNamed(const QString &name)
{
    const platform::Bundle *bundle = platform::Bundle::mainBundle();
    if (!bundle || name.isEmpty())
        return QIcon();
    for (const char *type : {"svg", "png"}) {
        const QString path = bundle->pathForResource(name, QString::fromLatin1(type), QStringLiteral("images"));
        if (!path.isEmpty())
            return QIcon(path);
    }
    return QIcon();
}
