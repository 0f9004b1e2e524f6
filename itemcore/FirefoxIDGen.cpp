/*
 * Appends ten random base-62 digits to a fixed prefix and draws again when issued_ already holds
 * the text; mutex_ covers test and insert together, so two threads cannot both claim one text.
 */
#include "itemcore/FirefoxIDGen.h"

#include <QRandomGenerator>

std::unique_ptr<FirefoxIDGen> firefoxIDGen;

FirefoxIDGen::FirefoxIDGen() = default;

QString FirefoxIDGen::generate()
{
    static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::lock_guard<std::mutex> lock(mutex_);
    for (;;) {
        QString id = QStringLiteral("rdf:#$");
        quint64 bits = QRandomGenerator::global()->generate64();
        for (int i = 0; i < 10; ++i) {
            id += QLatin1Char(kDigits[bits % 62]);
            bits /= 62;
        }
        if (!issued_.contains(id)) {
            issued_.insert(id);
            return id;
        }
    }
}
