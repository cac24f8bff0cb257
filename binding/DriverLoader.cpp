/*
 * Resolves a ProgID to its module file by reading two keys of the classes root, then creates a
 * ModuleDriver from that path. Each missing or unusable step becomes a DriverError whose message
 * names the absent key.
 */
#include "DriverLoader.h"

#include "ModuleDriver.h"
#include "Registry.h"

using namespace Qt::StringLiterals;

namespace DriverLoader {

Registration lookup(const QString &progId)
{
    Registry classes(Registry::ClassesRoot);
    if (!classes.isValid())
        throw DriverError(u"Не удалось прочитать реестр: %1"_s.arg(classes.errorString()));

    const QString progIdKey = progId + u"\\CLSID"_s;
    const auto clsid = classes.value(progIdKey, QString());
    // A DWORD value or a blank one counts as missing, just like an absent one.
    if (!clsid || clsid->type == RegistryValue::DWord || clsid->text.trimmed().isEmpty())
        throw DriverError(u"Драйвер «%1» не зарегистрирован (нет раздела %2\\%3)."_s.arg(
            progId, Registry::rootName(Registry::ClassesRoot), progIdKey));

    Registration reg;
    reg.classId = clsid->text.trimmed();
    const QString serverKey = u"CLSID\\"_s + reg.classId + u"\\InprocServer32"_s;
    const auto path = classes.value(serverKey, QString());
    if (!path || path->type == RegistryValue::DWord || path->text.trimmed().isEmpty())
        throw DriverError(u"Для драйвера «%1» не указан файл модуля (нет раздела %2\\%3)."_s.arg(
            progId, Registry::rootName(Registry::ClassesRoot), serverKey));
    reg.modulePath = path->text.trimmed();
    if (path->type == RegistryValue::ExpandString) {
        // %NAME% references are environment variables, as the registry's expandable strings mean.
        QString expanded = reg.modulePath;
        qsizetype start = 0;
        // Each %NAME% pair is replaced by the variable's value, which is empty when the variable
        // is unset. Scanning resumes after the inserted text, so a % inside it is not expanded
        // again. For example, with A set to C:\W, %A%\m.dll becomes C:\W\m.dll and the scan
        // resumes at index 4. An unpaired % ends the loop.
        while ((start = expanded.indexOf(u'%', start)) >= 0) {
            const qsizetype end = expanded.indexOf(u'%', start + 1);
            if (end < 0)
                break;
            const QString name = expanded.mid(start + 1, end - start - 1);
            const QString value = qEnvironmentVariable(name.toLocal8Bit().constData());
            expanded.replace(start, end - start + 1, value);
            start += value.size();
        }
        reg.modulePath = expanded;
    }
    return reg;
}

std::shared_ptr<Driver> create(const QString &progId)
{
    const Registration reg = lookup(progId);
    return std::make_shared<ModuleDriver>(reg.modulePath, progId);
}

} // namespace DriverLoader
