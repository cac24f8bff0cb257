// Uses the registry from a process of its own, for the tests that need several processes or a process
// that may hang.
//
//   registry_helper open            prints "valid" or "invalid: <error>"
//   registry_helper save            as open; when valid, sets a value, saves and prints "saved" or
//                                   "not saved: <error>"
//   registry_helper write ID COUNT GO
//                                   prints "ready"; once the file GO exists, COUNT saves, each with a
//                                   registry object of its own: checks that Software\Writers\W<ID> "Count"
//                                   still holds the previous save's number and sets it to this save's, sets
//                                   Software\Writers\Scratch "t<ID>_<iiii>" and removes the previous save's.
//                                   The file keeps its size from one save to the next. Exit status 0 when
//                                   every save reported success, 1 when one failed, 3 when an earlier save
//                                   was lost.
#include "Registry.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QStringList>
#include <QThread>
#include <cstdio>

namespace {

void print(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int open(bool save)
{
    Registry reg(Registry::CurrentUser);
    if (!reg.isValid()) {
        print(QStringLiteral("invalid: ") + reg.errorString());
        return 0;
    }
    print(QStringLiteral("valid"));
    if (save) {
        reg.setValue(QStringLiteral("Software\\Helper"), QStringLiteral("Saved"),
                     RegistryValue::dwordValue(1));
        print(reg.sync() ? QStringLiteral("saved") : QStringLiteral("not saved: ") + reg.errorString());
    }
    return 0;
}

int write(const QString &id, int count, const QString &go)
{
    // All writers start together.
    print(QStringLiteral("ready"));
    QDeadlineTimer deadline(30000);
    while (!QFileInfo::exists(go)) {
        if (deadline.hasExpired()) {
            print(QStringLiteral("writer %1: no start signal").arg(id));
            return 2;
        }
        QThread::usleep(500);
    }
    const QString own = QStringLiteral("Software\\Writers\\W") + id;
    const QString scratch = QStringLiteral("Software\\Writers\\Scratch");
    auto scratchName = [&](int i) {
        return QStringLiteral("t%1_%2").arg(id).arg(i, 4, 10, QLatin1Char('0'));
    };
    int status = 0;
    for (int i = 0; i < count; ++i) {
        Registry reg(Registry::CurrentUser);
        if (!reg.isValid()) {
            print(QStringLiteral("invalid: ") + reg.errorString());
            return 1;
        }
        if (i > 0 && (reg.value(own, QStringLiteral("Count")) != RegistryValue::dwordValue(quint32(i - 1)) ||
                      !reg.removeValue(scratch, scratchName(i - 1)))) {
            print(QStringLiteral("writer %1, save %2: the previous save is lost").arg(id).arg(i));
            status = 3;
        }
        reg.setValue(own, QStringLiteral("Count"), RegistryValue::dwordValue(quint32(i)));
        reg.setValue(scratch, scratchName(i), RegistryValue::dwordValue(1));
        if (!reg.sync()) {
            print(QStringLiteral("writer %1, save %2 failed: %3").arg(id).arg(i).arg(reg.errorString()));
            if (status == 0) {
                status = 1;
            }
        }
    }
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("open") || args.value(0) == QLatin1String("save")) {
        return open(args.value(0) == QLatin1String("save"));
    }
    if (args.value(0) == QLatin1String("write") && args.size() == 4) {
        return write(args.at(1), args.at(2).toInt(), args.at(3));
    }
    print(QStringLiteral("usage: registry_helper open | save | write ID COUNT GO"));
    return 2;
}
