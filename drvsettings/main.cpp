#include "DSMain.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("drvsettings"));
    TDSMainForm form;
    form.show();
    return app.exec();
}
