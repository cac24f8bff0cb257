#include "RegFileFormat.h"

#include "Registry.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <map>

namespace {

const QString kHeader = QStringLiteral("Windows Registry Editor Version 5.00");

// One logical line of the file (continuation lines joined) and the number of its first physical line.
struct Line
{
    QString text;
    int number = 0;
};

QString lineError(int line, const QString &why)
{
    return QStringLiteral("строка %1: %2").arg(line).arg(why);
}

// Reads a quoted string starting at text[pos] == '"'; pos ends after the closing quote.
bool readQuoted(const QString &text, qsizetype &pos, QString &out, QString &why)
{
    out.clear();
    ++pos;
    while (pos < text.size()) {
        const QChar c = text.at(pos);
        if (c == QLatin1Char('"')) {
            ++pos;
            return true;
        }
        if (c == QLatin1Char('\\')) {
            if (pos + 1 >= text.size()) {
                break;
            }
            const QChar next = text.at(pos + 1);
            if (next != QLatin1Char('\\') && next != QLatin1Char('"')) {
                why = QStringLiteral("недопустимая escape-последовательность «\\%1» в строке в кавычках")
                          .arg(next);
                return false;
            }
            out.append(next);
            pos += 2;
            continue;
        }
        out.append(c);
        ++pos;
    }
    why = QStringLiteral("нет закрывающей кавычки");
    return false;
}

bool parseHexBytes(const QString &text, QByteArray &out, QString &why)
{
    out.clear();
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return true;
    }
    const QStringList parts = trimmed.split(QLatin1Char(','));
    for (const QString &part : parts) {
        const QString byte = part.trimmed();
        bool ok = false;
        const uint v = byte.toUInt(&ok, 16);
        if (byte.isEmpty() || byte.size() > 2 || !ok || v > 0xff) {
            why = QStringLiteral("недопустимый байт «%1» в шестнадцатеричных данных").arg(byte);
            return false;
        }
        out.append(char(v));
    }
    return true;
}

bool utf16FromBytes(const QByteArray &bytes, QString &out, QString &why)
{
    if (bytes.size() % 2 != 0) {
        why = QStringLiteral("нечётное число байтов в строке UTF-16");
        return false;
    }
    out.clear();
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t u = char16_t(uchar(bytes.at(i)) | (uchar(bytes.at(i + 1)) << 8));
        if (u == 0) {
            break; // the terminating NUL
        }
        out.append(QChar(u));
    }
    return true;
}

QString hexBytes(const QString &text)
{
    QByteArray bytes;
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xff));
        bytes.append(char(c.unicode() >> 8));
    }
    bytes.append('\0');
    bytes.append('\0');
    QStringList parts;
    for (char b : bytes) {
        parts << QStringLiteral("%1").arg(uint(uchar(b)), 2, 16, QLatin1Char('0'));
    }
    return parts.join(QLatin1Char(','));
}

bool isPlainText(const QString &s)
{
    return std::all_of(s.cbegin(), s.cend(),
                       [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; });
}

QString quoted(const QString &s)
{
    QString out = QStringLiteral("\"");
    for (QChar c : s) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"')) {
            out.append(QLatin1Char('\\'));
        }
        out.append(c);
    }
    out.append(QLatin1Char('"'));
    return out;
}

// "prefix" followed by comma-separated bytes, wrapped as the registry editor wraps them.
QString wrapped(const QString &prefix, const QString &bytes)
{
    if (bytes.isEmpty()) {
        return prefix;
    }
    QString out = prefix;
    qsizetype lineLength = prefix.size();
    const QStringList parts = bytes.split(QLatin1Char(','));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        const QString item = parts.at(i) + (last ? QString() : QStringLiteral(","));
        if (lineLength + item.size() > 77) {
            out.append(QStringLiteral("\\\n  "));
            lineLength = 2;
        }
        out.append(item);
        lineLength += item.size();
    }
    return out;
}

RegistryValue toRegistryValue(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<RegistryValue>()) {
        return v.value<RegistryValue>();
    }
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
        return RegistryValue::dwordValue(v.toUInt());
    default:
        return RegistryValue::string(v.toString());
    }
}

QString valueText(const RegistryValue &v)
{
    switch (v.type) {
    case RegistryValue::DWord:
        return QStringLiteral("dword:%1").arg(v.dword, 8, 16, QLatin1Char('0'));
    case RegistryValue::ExpandString:
        return QStringLiteral("hex(2):") + hexBytes(v.text);
    case RegistryValue::String:
        break;
    }
    // Text the editor could misread (line breaks, non-ASCII in a file of unknown code page) goes as hex.
    return isPlainText(v.text) ? quoted(v.text) : QStringLiteral("hex(1):") + hexBytes(v.text);
}

// Case-insensitive order of key paths, parents before their children.
struct PathLess
{
    bool operator()(const QStringList &a, const QStringList &b) const
    {
        for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i) {
            const int c = a.at(i).compare(b.at(i), Qt::CaseInsensitive);
            if (c != 0) {
                return c < 0;
            }
            const int exact = a.at(i).compare(b.at(i));
            if (exact != 0) {
                return exact < 0;
            }
        }
        return a.size() < b.size();
    }
};

bool readFunc(QIODevice &device, QSettings::SettingsMap &map)
{
    const auto *file = qobject_cast<QFile *>(&device);
    QString error;
    return RegFileFormat::parse(device.readAll(),
                                file ? RegFileFormat::rootOfFile(file->fileName()) : QString(), map, &error);
}

bool writeFunc(QIODevice &device, const QSettings::SettingsMap &map)
{
    QString target;
    if (const auto *save = qobject_cast<QSaveFile *>(&device)) {
        target = save->fileName();
    } else if (const auto *file = qobject_cast<QFile *>(&device)) {
        target = file->fileName();
    }
    // Never replace a file that does not parse: it may hold settings someone still needs.
    if (!target.isEmpty() && QFileInfo::exists(target)) {
        QFile existing(target);
        if (!existing.open(QIODevice::ReadOnly)) {
            return false;
        }
        QSettings::SettingsMap old;
        QString error;
        if (!RegFileFormat::parse(existing.readAll(), RegFileFormat::rootOfFile(target), old, &error)) {
            return false;
        }
    }
    const QByteArray data = RegFileFormat::serialize(RegFileFormat::rootOfFile(target), map);
    if (device.write(data) != data.size()) {
        return false;
    }
    // The device buffers: a write that fails on the disk (full, over quota) shows only when flushed, and
    // QSaveFile would still commit the short file.
    auto *fileDevice = qobject_cast<QFileDevice *>(&device);
    return !fileDevice || fileDevice->flush();
}

} // namespace

QSettings::Format RegFileFormat::format()
{
    static const QSettings::Format f =
        QSettings::registerFormat(QStringLiteral("reg"), readFunc, writeFunc, Qt::CaseSensitive);
    return f;
}

QString RegFileFormat::rootOfFile(const QString &fileName)
{
    return QFileInfo(fileName).completeBaseName();
}

QString RegFileFormat::encodeName(const QString &name)
{
    if (name.isEmpty()) {
        return defaultName();
    }
    QString out;
    out.reserve(name.size());
    for (QChar c : name) {
        if (c == QLatin1Char('%')) {
            out.append(QStringLiteral("%25"));
        } else if (c == QLatin1Char('/')) {
            out.append(QStringLiteral("%2F"));
        } else if (c == QLatin1Char('\\')) {
            out.append(QStringLiteral("%5C"));
        } else {
            out.append(c);
        }
    }
    return out;
}

QString RegFileFormat::decodeName(const QString &encoded)
{
    if (encoded == defaultName()) {
        return QString();
    }
    QString out = encoded;
    out.replace(QStringLiteral("%2F"), QStringLiteral("/"));
    out.replace(QStringLiteral("%5C"), QStringLiteral("\\"));
    out.replace(QStringLiteral("%25"), QStringLiteral("%"));
    return out;
}

bool RegFileFormat::parse(const QByteArray &data, const QString &rootName, QSettings::SettingsMap &map,
                          QString *error)
{
    map.clear();
    auto fail = [error](int line, const QString &why) {
        if (error) {
            *error = lineError(line, why);
        }
        return false;
    };
    if (data.isEmpty()) {
        return true;
    }

    // The registry editor writes UTF-16LE with a byte order mark; hand-written files are UTF-8.
    QString text;
    if (data.startsWith("\xff\xfe")) {
        if (data.size() % 2 != 0) {
            return fail(1, QStringLiteral("файл в UTF-16 с нечётным числом байтов"));
        }
        text = QString::fromUtf16(reinterpret_cast<const char16_t *>(data.constData() + 2),
                                  (data.size() - 2) / 2);
    } else {
        QStringDecoder decoder(QStringDecoder::Utf8);
        text = decoder(data.startsWith("\xef\xbb\xbf") ? data.mid(3) : data);
        if (decoder.hasError()) {
            return fail(1, QStringLiteral("файл не в кодировке UTF-8"));
        }
    }

    const QStringList physical = text.split(QLatin1Char('\n'));
    QList<Line> lines;
    for (qsizetype i = 0; i < physical.size(); ++i) {
        QString l = physical.at(i);
        if (l.endsWith(QLatin1Char('\r'))) {
            l.chop(1);
        }
        Line line{l, int(i + 1)};
        // A trailing backslash continues hex data on the next line.
        while (!line.text.trimmed().startsWith(QLatin1Char(';')) &&
               line.text.trimmed().endsWith(QLatin1Char('\\')) &&
               !line.text.trimmed().startsWith(QLatin1Char('['))) {
            line.text = line.text.trimmed();
            line.text.chop(1);
            if (++i >= physical.size()) {
                return fail(line.number, QStringLiteral("после «\\» в конце строки нет продолжения"));
            }
            QString next = physical.at(i);
            if (next.endsWith(QLatin1Char('\r'))) {
                next.chop(1);
            }
            line.text.append(next.trimmed());
        }
        lines.append(line);
    }

    if (lines.isEmpty() || lines.first().text.trimmed() != kHeader) {
        return fail(1, QStringLiteral("нет заголовка «%1»").arg(kHeader));
    }

    QString root = rootName;
    // Case-insensitive lookups: lower-case settings key -> its spelling in the map.
    QHash<QString, QString> keys;
    QHash<QString, QString> values;
    QString current; // the current section's settings group ("" for the root itself)
    bool inSection = false;

    auto removeUnder = [&](const QString &group) {
        const QString prefix = group.toLower() + QLatin1Char('/');
        for (auto it = map.begin(); it != map.end();) {
            const QString lower = it.key().toLower();
            if (lower.startsWith(prefix)) {
                values.remove(lower);
                keys.remove(lower.left(lower.lastIndexOf(QLatin1Char('/'))));
                it = map.erase(it);
            } else {
                ++it;
            }
        }
        keys.remove(group.toLower());
    };

    for (qsizetype n = 1; n < lines.size(); ++n) {
        const Line &line = lines.at(n);
        const QString t = line.text.trimmed();
        if (t.isEmpty() || t.startsWith(QLatin1Char(';'))) {
            continue;
        }
        if (t.startsWith(QLatin1Char('['))) {
            if (!t.endsWith(QLatin1Char(']'))) {
                return fail(line.number, QStringLiteral("нет закрывающей «]» у имени раздела"));
            }
            QString path = t.mid(1, t.size() - 2);
            const bool removal = path.startsWith(QLatin1Char('-'));
            if (removal) {
                path.remove(0, 1);
            }
            const QStringList segments = path.split(QLatin1Char('\\'));
            if (root.isEmpty()) {
                root = segments.first();
            }
            if (segments.first().compare(root, Qt::CaseInsensitive) != 0) {
                return fail(line.number, QStringLiteral("раздел «%1» не относится к %2").arg(path, root));
            }
            QString group;
            for (qsizetype s = 1; s < segments.size(); ++s) {
                if (segments.at(s).isEmpty()) {
                    return fail(line.number, QStringLiteral("пустое имя раздела в «%1»").arg(path));
                }
                QString candidate =
                    (group.isEmpty() ? QString() : group + QLatin1Char('/')) + encodeName(segments.at(s));
                const auto known = keys.constFind(candidate.toLower());
                group = known != keys.constEnd() ? *known : candidate;
                if (!removal && known == keys.constEnd()) {
                    keys.insert(group.toLower(), group);
                    map.insert(group + QLatin1Char('/') + keyMarker(), QVariant(true));
                }
            }
            if (removal) {
                if (!group.isEmpty()) {
                    removeUnder(group);
                }
                inSection = false;
            } else {
                current = group;
                inSection = true;
            }
            continue;
        }

        // A value: "Name"=data or @=data
        qsizetype pos = 0;
        QString name;
        QString why;
        if (t.startsWith(QLatin1Char('@'))) {
            pos = 1;
        } else if (t.startsWith(QLatin1Char('"'))) {
            if (!readQuoted(t, pos, name, why)) {
                return fail(line.number, why);
            }
            if (name.isEmpty()) {
                return fail(line.number,
                            QStringLiteral("пустое имя значения (значение по умолчанию пишется как @)"));
            }
        } else {
            return fail(line.number, QStringLiteral("ожидается раздел [...], \"Имя\"=... или @=..."));
        }
        while (pos < t.size() && t.at(pos).isSpace()) {
            ++pos;
        }
        if (pos >= t.size() || t.at(pos) != QLatin1Char('=')) {
            return fail(line.number, QStringLiteral("ожидается «=» после имени значения"));
        }
        ++pos;
        const QString data = t.mid(pos).trimmed();
        if (!inSection) {
            return fail(line.number, QStringLiteral("значение вне раздела"));
        }
        const QString prefix = current.isEmpty() ? QString() : current + QLatin1Char('/');
        QString settingsKey = prefix + encodeName(name);
        if (const auto known = values.constFind(settingsKey.toLower()); known != values.constEnd()) {
            settingsKey = *known;
        }

        RegistryValue value;
        if (data == QLatin1String("-")) {
            map.remove(settingsKey);
            values.remove(settingsKey.toLower());
            continue;
        } else if (data.startsWith(QLatin1Char('"'))) {
            qsizetype p = 0;
            QString s;
            if (!readQuoted(data, p, s, why)) {
                return fail(line.number, why);
            }
            if (p != data.size()) {
                return fail(line.number, QStringLiteral("лишние символы после строки в кавычках"));
            }
            value = RegistryValue::string(s);
        } else if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
            const QString digits = data.mid(6);
            bool ok = false;
            const uint v = digits.toUInt(&ok, 16);
            if (digits.isEmpty() || digits.size() > 8 || !ok || digits.startsWith(QLatin1Char('+')) ||
                digits.startsWith(QLatin1Char('-'))) {
                return fail(line.number, QStringLiteral("недопустимое значение dword «%1»").arg(digits));
            }
            value = RegistryValue::dwordValue(v);
        } else if (data.startsWith(QLatin1String("hex(2):"), Qt::CaseInsensitive) ||
                   data.startsWith(QLatin1String("hex(1):"), Qt::CaseInsensitive)) {
            QByteArray bytes;
            QString s;
            if (!parseHexBytes(data.mid(7), bytes, why) || !utf16FromBytes(bytes, s, why)) {
                return fail(line.number, why);
            }
            value =
                data.at(4) == QLatin1Char('2') ? RegistryValue::expandString(s) : RegistryValue::string(s);
        } else if (data.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
            return fail(line.number,
                        QStringLiteral("тип значения «%1» не поддерживается (поддерживаются строки, "
                                       "расширяемые строки и dword)")
                            .arg(data.left(data.indexOf(QLatin1Char(':')) + 1)));
        } else {
            return fail(line.number, QStringLiteral("недопустимые данные значения «%1»").arg(data));
        }
        values.insert(settingsKey.toLower(), settingsKey);
        map.insert(settingsKey, QVariant::fromValue(value));
    }
    return true;
}

QByteArray RegFileFormat::serialize(const QString &rootName, const QSettings::SettingsMap &map)
{
    struct NameLess
    {
        bool operator()(const QString &a, const QString &b) const
        {
            const int c = a.compare(b, Qt::CaseInsensitive);
            return c != 0 ? c < 0 : a < b;
        }
    };
    // key path (decoded segments) -> its values (decoded name -> value); the default value sorts first
    std::map<QStringList, std::map<QString, RegistryValue, NameLess>, PathLess> tree;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        QStringList segments = it.key().split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (segments.isEmpty()) {
            continue;
        }
        const QString last = segments.takeLast();
        for (QString &s : segments) {
            s = decodeName(s);
        }
        // Every ancestor is written as its own section, as the registry editor exports them.
        for (qsizetype n = 1; n <= segments.size(); ++n) {
            tree[segments.first(n)];
        }
        auto &values = tree[segments];
        if (last != keyMarker()) {
            values[decodeName(last)] = toRegistryValue(it.value());
        }
    }

    QString out = kHeader + QStringLiteral("\n\n");
    for (const auto &[path, values] : tree) {
        if (path.isEmpty() && values.empty()) {
            continue;
        }
        out += QLatin1Char('[') + QStringList(QStringList{rootName} + path).join(QLatin1Char('\\')) +
               QStringLiteral("]\n");
        for (const auto &[name, value] : values) {
            const QString lhs = name.isEmpty() ? QStringLiteral("@") : quoted(name);
            const QString rhs = valueText(value);
            if (rhs.startsWith(QLatin1String("hex"))) {
                const qsizetype colon = rhs.indexOf(QLatin1Char(':'));
                out += wrapped(lhs + QLatin1Char('=') + rhs.left(colon + 1), rhs.mid(colon + 1));
            } else {
                out += lhs + QLatin1Char('=') + rhs;
            }
            out += QLatin1Char('\n');
        }
        out += QLatin1Char('\n');
    }
    return out.toUtf8();
}
