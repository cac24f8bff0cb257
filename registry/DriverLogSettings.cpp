/*
 * Reads the driver's logging settings from a Registry under one key, each value by its own type
 * rule with a fallback. It also supplies the default log path and the %NAME% expansion used for
 * the log file names. read returns all defaults when the registry is invalid or the key is absent;
 * otherwise it fills every field through the helpers below.
 */
#include "DriverLogSettings.h"

#include "Registry.h"

#include <QDir>

namespace {

// A missing value leaves stored false and text empty. A DWORD under a name counts as stored, but
// its text becomes the default file.
LogFileName readName(const Registry &reg, const QString &name, const QString &defaultName)
{
    LogFileName out;
    const auto v = reg.value(DriverLogSettings::keyPath(), name);
    if (!v)
        return out;
    out.stored = true;
    if (v->type == RegistryValue::DWord) {
        out.text = DriverLogSettings::defaultFile(defaultName);
        return out;
    }
    out.text = v->text;
    out.expandable = v->type == RegistryValue::ExpandString;
    return out;
}

qint32 readSize(const Registry &reg, const QString &name, qint32 fallback)
{
    const auto v = reg.value(DriverLogSettings::keyPath(), name);
    return v && v->type == RegistryValue::DWord ? static_cast<qint32>(v->dword) : fallback;
}

} // namespace

QString LogFileName::expanded() const
{
    return expandable ? DriverLogSettings::expandEnvironment(text) : text;
}

DriverLogSettings DriverLogSettings::read(const Registry &reg)
{
    DriverLogSettings s;
    if (!reg.isValid() || !reg.keyExists(keyPath()))
        return s;
    s.keyFound = true;
    const auto enable = reg.value(keyPath(), QStringLiteral("EnableLog"));
    // Any type but DWORD reads as off, even a string "1".
    s.enableLog = enable && enable->type == RegistryValue::DWord && enable->dword != 0;
    s.highLevel = readName(reg, QStringLiteral("HL_LogFileName"), QStringLiteral("hl_tarvik.log"));
    s.lowLevel = readName(reg, QStringLiteral("LL_LogFileName"), QStringLiteral("ll_tarvik.log"));
    s.fileSize = readSize(reg, QStringLiteral("LogFileSize"), DefaultFileSize);
    s.fileSizeDelta = readSize(reg, QStringLiteral("LogFileSizeDelta"), DefaultFileSizeDelta);
    return s;
}

QString DriverLogSettings::defaultFile(const QString &fileName)
{
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\") + fileName;
#else
    // A relative $XDG_STATE_HOME is invalid and must be ignored.
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    const QString dir = !state.isEmpty() && QDir::isAbsolutePath(state)
                            ? QDir::cleanPath(state)
                            : QDir::cleanPath(QDir::homePath() + QStringLiteral("/.local/state"));
    return QDir(dir).filePath(fileName);
#endif
}

QString DriverLogSettings::expandEnvironment(const QString &text)
{
    QString s = text;
    // After a replacement the search resumes past the inserted value, so a % inside a value is
    // never expanded in turn. An unset or empty name keeps both signs and resumes after the
    // closing one, which is not reused as an opening. With X unset, "%X%HOME%" stays as written:
    // the search after %X% finds only the sign after HOME, with no closing partner.
    for (qsizetype start = s.indexOf(u'%'); start >= 0; start = s.indexOf(u'%', start)) {
        const qsizetype end = s.indexOf(u'%', start + 1);
        if (end < 0)
            break;
        const QString var = s.mid(start + 1, end - start - 1);
        const QByteArray name = var.toLocal8Bit();
        if (var.isEmpty() || !qEnvironmentVariableIsSet(name.constData())) {
            start = end + 1;
            continue;
        }
        const QString value = qEnvironmentVariable(name.constData());
        s.replace(start, end - start + 1, value);
        start += value.size();
    }
    return s;
}
