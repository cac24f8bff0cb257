// tarvik-regsvr: registers a driver module under a ProgID, as regsvr32 does for automation servers.
//
//   tarvik-regsvr register [--progid ID] [--if-unregistered] MODULE
//   tarvik-regsvr unregister [--progid ID]
//   tarvik-regsvr show [--progid ID]

#include "DriverLoader.h"
#include "DriverRegistration.h"
#include "tarvik_driver.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {

// These are function-local statics, made on first use and shared by every helper and by main, so
// all output goes through one stream per handle.
QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

const QString kUsage = u"Использование: tarvik-regsvr register [--progid ID] [--if-unregistered] МОДУЛЬ\n"
                       "  или:  tarvik-regsvr unregister [--progid ID]\n"
                       "  или:  tarvik-regsvr show [--progid ID]\n"
                       "  или:  tarvik-regsvr --help | --version\n"_s;

// The problem, when given, comes first; the usage follows on stderr, and the exit status is 2.
int usage(const QString &problem = QString())
{
    if (!problem.isEmpty())
        err() << "tarvik-regsvr: " << problem << '\n';
    err() << kUsage;
    err().flush();
    return 2;
}

int fail(const QString &message)
{
    err() << "tarvik-regsvr: " << message << '\n';
    err().flush();
    return 1;
}

// Success prints the outcome's message on stdout without flushing; main flushes before it returns.
int report(const DriverRegistration::Outcome &outcome)
{
    if (!outcome.ok)
        return fail(outcome.message);
    out() << outcome.message << '\n';
    return 0;
}

// A lookup that fails throws DriverError, which becomes exit 1 with its description.
int show(const QString &progId)
{
    try {
        out() << DriverLoader::lookup(progId).modulePath << '\n';
        return 0;
    } catch (const DriverError &e) {
        return fail(e.description());
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // --help and --version are found anywhere among the words, even after a command, and win over
    // everything else.
    if (args.contains(u"--help"_s) || args.contains(u"-h"_s)) {
        out() << kUsage
              << u"\nРегистрирует модуль драйвера под ProgID (по умолчанию " TARVIK_PROGID "), так, как его\n"
                 "находит клиент автоматизации.\n"
                 "\n"
                 "  register          зарегистрировать МОДУЛЬ (он должен загружаться и обслуживать ProgID)\n"
                 "  unregister        удалить регистрацию ProgID\n"
                 "  show              показать зарегистрированный модуль\n"
                 "  --progid ID       другой ProgID\n"
                 "  --if-unregistered с register: оставить как есть регистрацию, чей файл модуля есть\n"
                 "  --help            показать эту справку\n"
                 "  --version         показать версию\n"
                 "\n"
                 "Коды выхода: 0 успех, 1 неудача, 2 ошибка в командной строке.\n"_s;
        out().flush();
        return 0;
    }
    if (args.contains(u"--version"_s)) {
        out() << "tarvik-regsvr " TARVIK_VERSION "\n";
        out().flush();
        return 0;
    }
    if (args.isEmpty())
        return usage();
    // The command must be the first word; an option placed before it is rejected as an unknown
    // option.
    const QString command = args.takeFirst();
    if (command != u"register"_s && command != u"unregister"_s && command != u"show"_s)
        return usage((command.startsWith(u'-') ? u"неизвестный параметр "_s : u"неизвестная команда "_s) +
                     command);
    QString progId = QString::fromLatin1(TARVIK_PROGID);
    bool ifUnregistered = false;
    QStringList rest;
    for (int i = 0; i < args.size(); ++i) {
        // --progid as the last word has no value, so it falls through to the startsWith test and
        // is rejected.
        if (args[i] == u"--progid"_s && i + 1 < args.size())
            progId = args[++i];
        else if (args[i] == u"--if-unregistered"_s)
            ifUnregistered = true;
        else if (args[i].startsWith(u'-'))
            return usage(u"неизвестный параметр "_s + args[i]);
        else
            rest << args[i];
    }
    // The ProgID is checked before any command runs, show included.
    if (const QString problem = DriverRegistration::progIdProblem(progId); !problem.isEmpty())
        return usage(problem);
    int rc = 2;
    // Each command needs its own number of plain words: register exactly one module, the others
    // none; any other count prints the usage with exit 2.
    if (command == u"register"_s && rest.size() == 1)
        rc = report(DriverRegistration::registerModule(progId, rest.first(), ifUnregistered));
    else if (command == u"unregister"_s && rest.isEmpty())
        rc = report(DriverRegistration::unregisterModule(progId));
    else if (command == u"show"_s && rest.isEmpty())
        rc = show(progId);
    else
        return usage();
    out().flush();
    return rc;
}
