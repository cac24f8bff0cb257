/*
 * Writes and removes the two registry entries that DriverLoader reads, after checking the ProgID
 * with progIdProblem. Registration first loads the module to prove it serves the ProgID, then
 * writes both keys and syncs. Unregistration always removes the ProgID key, but removes the class
 * key only when foreignClass finds no reason to keep it. Results come back as Outcome values
 * carrying a message, not as exceptions, and a DriverError from the lookup or the module load
 * becomes that message.
 */
#include "DriverRegistration.h"

#include "DriverLoader.h"
#include "ModuleDriver.h"
#include "Registry.h"
#include "tarvik_driver.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace DriverRegistration {

namespace {

// Keys of HKEY_CLASSES_ROOT that hold the registry's own tables rather than one registration.
const QStringList kReservedKeys =
    u"CLSID|Interface|TypeLib|AppID|Component Categories|MIME|Record|Installer|Applications|Protocols|"
    u"SystemFileAssociations|Directory|Drive|Folder|AllFilesystemObjects|Unknown|Wow6432Node"_s.split(u'|');

// "{5A1D7C30-8E42-4B6F-A3C9-2D71E0F4B815}"
bool isClassId(const QString &text)
{
    // Accepts only the braced 8-4-4-4-12 hexadecimal form, in either letter case.
    static const QRegularExpression guid(
        u"^\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}$"_s);
    return guid.match(text).hasMatch();
}

QString stringValue(const Registry &reg, const QString &key)
{
    const auto v = reg.value(key, QString());
    // A DWORD value or a missing one reads as empty, and text is trimmed, so callers only test
    // isEmpty().
    return v && v->type != RegistryValue::DWord ? v->text.trimmed() : QString();
}

// Why the class registration CLSID\<classId> is not `progId`'s own to remove (empty when it is).
QString foreignClass(const Registry &classes, const QString &progId, const QString &classId)
{
    const QString classKey = u"CLSID\\"_s + classId;
    // The checks run in order, and the first one that fails gives the reason.
    if (!classes.keyExists(classKey))
        return u"его нет"_s;
    if (stringValue(classes, classKey + u"\\InprocServer32"_s).isEmpty())
        return u"в нём не указан модуль"_s;
    const QString owner = stringValue(classes, classKey + u"\\ProgID"_s);
    if (owner.compare(progId, Qt::CaseInsensitive) != 0)
        return owner.isEmpty() ? u"в нём не указан ProgID"_s : u"он принадлежит %1"_s.arg(owner);
    // Scans every key directly below the classes root, case-insensitively, and reports the first
    // other ProgID whose CLSID value names this class.
    for (const QString &other : classes.subKeys(QString())) {
        if (other.compare(progId, Qt::CaseInsensitive) != 0 &&
            stringValue(classes, other + u"\\CLSID"_s).compare(classId, Qt::CaseInsensitive) == 0)
            return u"его использует и %1"_s.arg(other);
    }
    return QString();
}

} // namespace

QString progIdProblem(const QString &progId)
{
    QString why;
    if (progId.trimmed().isEmpty())
        why = u"он пуст"_s;
    else if (progId.contains(u'\\') || progId.contains(u'/'))
        why = u"в нём есть \\ или /"_s;
    else if (std::any_of(progId.cbegin(), progId.cend(),
                         [](QChar c) { return c.category() == QChar::Other_Control; }))
        why = u"в нём есть управляющий символ"_s;
    else if (progId.startsWith(u'.') || progId.startsWith(u'*'))
        why = u"имя, начинающееся с . или *, обозначает тип файлов"_s;
    // A reserved name is reported only when no earlier rule already gave a reason. The comparison
    // ignores case, so clsid is refused just like CLSID.
    for (const QString &reserved : kReservedKeys) {
        if (why.isEmpty() && progId.compare(reserved, Qt::CaseInsensitive) == 0)
            why = u"HKEY_CLASSES_ROOT\\%1 — собственный раздел реестра"_s.arg(reserved);
    }
    return why.isEmpty() ? QString() : u"недопустимый ProgID «%1»: %2"_s.arg(progId, why);
}

Outcome registerModule(const QString &progId, const QString &module, bool ifUnregistered)
{
    if (const QString problem = progIdProblem(progId); !problem.isEmpty())
        return {false, false, problem};
    if (ifUnregistered) {
        try {
            // Any DriverError from the lookup means nothing usable is registered. A registration
            // whose module file is gone is overwritten.
            const auto reg = DriverLoader::lookup(progId);
            if (QFileInfo::exists(reg.modulePath))
                return {true, true,
                        u"%1 уже зарегистрирован: %2 (регистрация сохранена)"_s.arg(progId, reg.modulePath)};
        } catch (const DriverError &) {
            // Nothing usable is registered: go on and register.
        }
    }
    const QString path = QFileInfo(module).absoluteFilePath();
    try {
        // The probe is destroyed at the end of the try block, since only whether it loads matters.
        ModuleDriver probe(path, progId); // the module must load and serve the ProgID
    } catch (const DriverError &e) {
        return {false, false, e.description()};
    }

    Registry classes(Registry::ClassesRoot);
    if (!classes.isValid())
        return {false, false, classes.errorString()};
    // An existing class id under the ProgID is reused if it has GUID form. Anything else is
    // replaced by TARVIK_CLSID.
    QString classId = stringValue(classes, progId + u"\\CLSID"_s);
    if (!isClassId(classId))
        classId = QString::fromLatin1(TARVIK_CLSID);
    const QString classKey = u"CLSID\\"_s + classId;
    classes.setValue(progId, QString(), RegistryValue::string(u"Tarvik fiscal registrar driver"_s));
    classes.setValue(progId + u"\\CLSID"_s, QString(), RegistryValue::string(classId));
    classes.setValue(classKey, QString(), RegistryValue::string(u"Tarvik fiscal registrar driver"_s));
    classes.setValue(classKey + u"\\ProgID"_s, QString(), RegistryValue::string(progId));
    classes.setValue(classKey + u"\\InprocServer32"_s, QString(), RegistryValue::string(path));
    classes.setValue(classKey + u"\\InprocServer32"_s, u"ThreadingModel"_s,
                     RegistryValue::string(u"Apartment"_s));
    // A failing sync returns the registry's error text as the message.
    if (!classes.sync())
        return {false, false, classes.errorString()};
    return {true, false, u"зарегистрирован %1: %2"_s.arg(progId, path)};
}

Outcome unregisterModule(const QString &progId)
{
    if (const QString problem = progIdProblem(progId); !problem.isEmpty())
        return {false, false, problem};
    Registry classes(Registry::ClassesRoot);
    if (!classes.isValid())
        return {false, false, classes.errorString()};
    if (!classes.keyExists(progId))
        return {false, false, u"%1 не зарегистрирован"_s.arg(progId)};
    const QString classId = stringValue(classes, progId + u"\\CLSID"_s);
    QString kept; // why the class registration stays
    // The reason to keep the class is decided before anything is removed. A CLSID value that is
    // not in GUID form is never followed to a class key.
    if (!classId.isEmpty())
        kept = isClassId(classId) ? foreignClass(classes, progId, classId) : u"это не идентификатор класса"_s;
    classes.removeKey(progId);
    if (!classId.isEmpty() && kept.isEmpty())
        classes.removeKey(u"CLSID\\"_s + classId);
    if (!classes.sync())
        return {false, false, classes.errorString()};
    if (!classId.isEmpty() && !kept.isEmpty())
        return {true, false, u"регистрация %1 удалена; класс %2 сохранён: %3"_s.arg(progId, classId, kept)};
    return {true, false, u"регистрация %1 удалена"_s.arg(progId)};
}

QString installedSimulator(const QString &programDirectory, const QString &libDirectory)
{
    // For example, program directory /opt/t/bin with lib gives
    // /opt/t/lib/tarvik/libtarvik-simulator.so once cleanPath folds the "..". Anything but an
    // existing regular file gives an empty result.
    const QString path =
        QDir::cleanPath(programDirectory + u"/../"_s + libDirectory + u"/tarvik/libtarvik-simulator.so"_s);
    return QFileInfo(path).isFile() ? path : QString();
}

} // namespace DriverRegistration
