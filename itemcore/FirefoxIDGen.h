#pragma once

// Maker of fresh identifiers in the form the Netscape-family bookmark files carry
// ("rdf:#$" followed by ten letters and digits). One generator is made at start-up into the
// global firefoxIDGen; it never hands out the same text twice in a process. The texts are
// safe in every file format (no blank, quote, '>' or line end; 16 characters).

#include <QSet>
#include <QString>

#include <memory>
#include <mutex>

class FirefoxIDGen {
public:
    FirefoxIDGen();
    QString generate();

private:
    std::mutex mutex_;
    QSet<QString> issued_;
};

// The shared generator; QuendleInitialize makes it (the application cannot start without it).
extern std::unique_ptr<FirefoxIDGen> firefoxIDGen;
