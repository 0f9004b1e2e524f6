#include "framework/KxAuthorizedWrite.h"

#include "framework/KxAlert.h"
#include "framework/KxAppHooks.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "platform/FileIO.h"

bool KxAuthorizedWriteDataToFile(const QByteArray &data, const QString &path)
{
    if (!KxAppHooks::mainBundle || !KxAppHooks::mainBundle())
        return false;

    QString error;
    if (platform::FileIO::writeAtomically(path, data, &error)) {
        KxLog(5, "was able to write to file without authentication.");
        return true;
    }

    KxLog(0, "KxAuthorizedWriteDataToFile: could not write %@ (%@). Writing it needs administrator rights, "
             "and no privileged helper is installed to ask for them.",
          path, error);
    const QString message = QStringLiteral("%1\n\n%2: %3\n\n%4")
                                .arg(KxLocalizedString(QStringLiteral("couldNotWriteFile")),
                                     KxLocalizedString(QStringLiteral("Failed")),
                                     QStringLiteral("KxAuthorizedWriteDataToFile"),
                                     KxLocalizedString(QStringLiteral("needsAdministratorRights%0"), "@", path));
    KxAlert::runModalDialogTitle(KxLocalizedString(QStringLiteral("sorry")), message);
    return false;
}
