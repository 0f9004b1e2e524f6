// Quendle's entry point. For now it shows a placeholder window; the application
// controller replaces it.
#include "platform/ProcessTuning.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char **argv)
{
    // Large bookmark files build large trees of values: ask for huge pages first.
    platform::ProcessTuning::useHugePages(argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quendle"));
    QApplication::setOrganizationDomain(QStringLiteral("quendle.org"));

    QMainWindow window;
    auto *label = new QLabel(QStringLiteral("Quendle"), &window);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.setWindowTitle(QStringLiteral("Quendle"));
    window.resize(640, 400);
    window.show();
    return app.exec();
}
