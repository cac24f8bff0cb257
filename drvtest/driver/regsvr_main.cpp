// tarvik-regsvr: registers a driver module under a ProgID, as regsvr32 does for automation servers.
//
//   tarvik-regsvr register [--progid ID] [--if-unregistered] MODULE
//   tarvik-regsvr unregister [--progid ID]
//   tarvik-regsvr show [--progid ID]

#include "DriverLoader.h"
#include "ModuleDriver.h"
#include "Registry.h"
#include "tarvik_driver.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {

// One stream per process, created on first use, so each message goes through the same buffer.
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

// Returns exit status 2 so main() can return it directly.
int usage()
{
    err() << "usage: tarvik-regsvr register [--progid ID] [--if-unregistered] MODULE\n"
             "       tarvik-regsvr unregister [--progid ID]\n"
             "       tarvik-regsvr show [--progid ID]\n";
    err().flush();
    return 2;
}

// Every failure prints its message after the program name and exits with status 1.
int fail(const QString &message)
{
    err() << "tarvik-regsvr: " << message << '\n';
    err().flush();
    return 1;
}

const QString kClassId = QString::fromLatin1(TARVIK_CLSID);

// Follows the same steps as DriverRegistration::registerModule, but prints its messages and
// returns exit statuses: 0 when done or kept, 1 on failure.
int registerModule(const QString &progId, const QString &module, bool ifUnregistered)
{
    if (ifUnregistered) {
        try {
            const auto reg = DriverLoader::lookup(progId);
            if (QFileInfo::exists(reg.modulePath)) {
                out() << progId << " is already registered: " << reg.modulePath << " (kept)\n";
                return 0;
            }
        } catch (const DriverError &) {
            // Nothing usable is registered: go on and register.
        }
    }
    const QString path = QFileInfo(module).absoluteFilePath();
    try {
        // The probe object is only built and destroyed; building it throws DriverError when the
        // module cannot be loaded or does not serve the ProgID.
        ModuleDriver probe(path, progId); // the module must load and serve the ProgID
    } catch (const DriverError &e) {
        return fail(e.description());
    }

    Registry classes(Registry::ClassesRoot);
    if (!classes.isValid())
        return fail(classes.errorString());
    QString classId = kClassId;
    if (const auto existing = classes.value(progId + u"\\CLSID"_s, QString());
        existing && existing->type != RegistryValue::DWord && !existing->text.trimmed().isEmpty())
        classId = existing->text.trimmed();
    const QString classKey = u"CLSID\\"_s + classId;
    classes.setValue(progId, QString(), RegistryValue::string(u"Tarvik fiscal registrar driver"_s));
    classes.setValue(progId + u"\\CLSID"_s, QString(), RegistryValue::string(classId));
    classes.setValue(classKey, QString(), RegistryValue::string(u"Tarvik fiscal registrar driver"_s));
    classes.setValue(classKey + u"\\ProgID"_s, QString(), RegistryValue::string(progId));
    classes.setValue(classKey + u"\\InprocServer32"_s, QString(), RegistryValue::string(path));
    classes.setValue(classKey + u"\\InprocServer32"_s, u"ThreadingModel"_s,
                     RegistryValue::string(u"Apartment"_s));
    if (!classes.sync())
        return fail(classes.errorString());
    out() << "registered " << progId << ": " << path << '\n';
    return 0;
}

int unregisterModule(const QString &progId)
{
    Registry classes(Registry::ClassesRoot);
    if (!classes.isValid())
        return fail(classes.errorString());
    QString classId;
    if (const auto v = classes.value(progId + u"\\CLSID"_s, QString()); v && v->type != RegistryValue::DWord)
        classId = v->text.trimmed();
    // Fails only when neither a CLSID value nor the ProgID key exists, so a half-removed
    // registration can still be cleaned up.
    if (classId.isEmpty() && !classes.keyExists(progId))
        return fail(u"%1 is not registered"_s.arg(progId));
    classes.removeKey(progId);
    if (!classId.isEmpty())
        classes.removeKey(u"CLSID\\"_s + classId);
    if (!classes.sync())
        return fail(classes.errorString());
    out() << "unregistered " << progId << '\n';
    return 0;
}

// Prints the module path that DriverLoader resolves for the ProgID, or fails with the lookup's
// error.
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
    if (args.isEmpty())
        return usage();
    const QString command = args.takeFirst();
    QString progId = QString::fromLatin1(TARVIK_PROGID);
    bool ifUnregistered = false;
    QStringList rest;
    for (int i = 0; i < args.size(); ++i) {
        // --progid is taken only when a value follows; as the last word it lands in rest, which
        // makes the command's argument count wrong and shows the usage.
        if (args[i] == u"--progid"_s && i + 1 < args.size())
            progId = args[++i];
        else if (args[i] == u"--if-unregistered"_s)
            ifUnregistered = true;
        else
            rest << args[i];
    }
    int rc = 2;
    // register needs exactly one module name; unregister and show take none, and any other word
    // shows the usage with status 2.
    if (command == u"register"_s && rest.size() == 1)
        rc = registerModule(progId, rest.first(), ifUnregistered);
    else if (command == u"unregister"_s && rest.isEmpty())
        rc = unregisterModule(progId);
    else if (command == u"show"_s && rest.isEmpty())
        rc = show(progId);
    else
        return usage();
    // Flushed here because out() is a static stream and may not be flushed on its own before the
    // process exits.
    out().flush();
    return rc;
}
