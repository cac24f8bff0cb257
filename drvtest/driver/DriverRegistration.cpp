/*
 * Writes and removes the HKEY_CLASSES_ROOT entries that tie a ProgID to a driver module. Every
 * result is reported through an Outcome and nothing is printed. Registering may keep an existing
 * usable entry, and otherwise first loads the module to prove it serves the ProgID. It then writes
 * the ProgID and CLSID keys and commits them with sync(). Unregistering removes the ProgID key and
 * the CLSID key it names.
 */
#include "DriverRegistration.h"

#include "DriverLoader.h"
#include "ModuleDriver.h"
#include "Registry.h"
#include "tarvik_driver.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace DriverRegistration {

Outcome registerModule(const QString &progId, const QString &module, bool ifUnregistered)
{
    if (ifUnregistered) {
        try {
            const auto reg = DriverLoader::lookup(progId);
            // A registration counts as usable only if lookup succeeds and its module file exists;
            // one pointing at a missing file is overwritten.
            if (QFileInfo::exists(reg.modulePath))
                return {true, true, u"%1 is already registered: %2 (kept)"_s.arg(progId, reg.modulePath)};
        } catch (const DriverError &) {
            // Nothing usable is registered: go on and register.
        }
    }
    const QString path = QFileInfo(module).absoluteFilePath();
    try {
        ModuleDriver probe(path, progId); // the module must load and serve the ProgID
    } catch (const DriverError &e) {
        return {false, false, e.description()};
    }

    Registry classes(Registry::ClassesRoot);
    if (!classes.isValid())
        return {false, false, classes.errorString()};
    QString classId = QString::fromLatin1(TARVIK_CLSID);
    // A class id already recorded under the ProgID is reused so re-registering does not change it;
    // a DWORD or blank value falls back to TARVIK_CLSID.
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
    // The writes count as done only when sync() succeeds; otherwise the registry's error text is
    // returned.
    if (!classes.sync())
        return {false, false, classes.errorString()};
    return {true, false, u"registered %1: %2"_s.arg(progId, path)};
}

Outcome unregisterModule(const QString &progId)
{
    Registry classes(Registry::ClassesRoot);
    if (!classes.isValid())
        return {false, false, classes.errorString()};
    QString classId;
    if (const auto v = classes.value(progId + u"\\CLSID"_s, QString()); v && v->type != RegistryValue::DWord)
        classId = v->text.trimmed();
    // Removal goes ahead when either a CLSID value or the ProgID key is found; with no CLSID only
    // the ProgID key is removed.
    if (classId.isEmpty() && !classes.keyExists(progId))
        return {false, false, u"%1 is not registered"_s.arg(progId)};
    classes.removeKey(progId);
    if (!classId.isEmpty())
        classes.removeKey(u"CLSID\\"_s + classId);
    if (!classes.sync())
        return {false, false, classes.errorString()};
    return {true, false, u"unregistered %1"_s.arg(progId)};
}

QString installedSimulator(const QString &programDirectory, const QString &libDirectory)
{
    // E.g. program directory /opt/t/bin with lib directory "lib" gives
    // /opt/t/lib/tarvik/libtarvik-simulator.so once cleanPath resolves "..".
    const QString path =
        QDir::cleanPath(programDirectory + u"/../"_s + libDirectory + u"/tarvik/libtarvik-simulator.so"_s);
    return QFileInfo(path).isFile() ? path : QString();
}

} // namespace DriverRegistration
