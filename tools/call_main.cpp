// tarvik-call: calls the fiscal registrar's driver from the shell (see CallTool).

#include "CallTool.h"
#include "DriverLoader.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QTextStream in(stdin);
    CallTool tool([](const QString &progId) { return DriverLoader::create(progId); }, out, err);
    const int rc = tool.run(app.arguments().mid(1), in);
    out.flush();
    err.flush();
    return rc;
}
