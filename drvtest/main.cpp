#include "DriverLoader.h"
#include "StartForm.h"
#include "tarvik_driver.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("drvtest"));
    QApplication::setQuitOnLastWindowClosed(true);

    auto *start = new StartForm([] { return DriverLoader::create(QStringLiteral(TARVIK_PROGID)); });
    start->setAttribute(Qt::WA_DeleteOnClose);
    start->show();
    return app.exec();
}
