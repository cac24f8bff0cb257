// tarvik-server: the fiscal registrar on the network (see ServerApp).

#include "ServerApp.h"
#include "ServerOptions.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace Qt::StringLiterals;

#ifndef TARVIK_VERSION
#define TARVIK_VERSION "0"
#endif

int main(int argc, char **argv)
{
    // The plain event dispatcher: a request wakes the server's threads several times, each wake-up costs
    // less without GLib's main loop, and the server has nothing that needs it.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarvik-server"));
    ServerOptions options;
    const ServerOptions::Parsed parsed = options.parse(app.arguments().mid(1));
    QTextStream out(stdout);
    QTextStream err(stderr);
    switch (parsed.outcome) {
    case ServerOptions::Outcome::Help:
        out << ServerOptions::usage();
        return 0;
    case ServerOptions::Outcome::Version:
        out << "tarvik-server " << TARVIK_VERSION << '\n';
        return 0;
    case ServerOptions::Outcome::Error:
        err << "tarvik-server: " << parsed.message << u"\nСправка: tarvik-server --help\n"_s;
        return 2;
    case ServerOptions::Outcome::Run:
        break;
    }
    ServerApp server(options);
    if (!server.start())
        return 1;
    return app.exec();
}
