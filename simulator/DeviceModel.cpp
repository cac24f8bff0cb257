/*
 * Answers what the configured model has from its major and minor version. Two static helpers give
 * byte sizes and tell which counters hold money.
 */
#include "DeviceModel.h"

qsizetype DeviceModel::utf8Size(const QString &text)
{
    qsizetype size = 0;
    for (QChar c : text) {
        // A surrogate pair is two QChars making one 4-byte character, so the exact count falls
        // back to a full UTF-8 conversion.
        if (c.isSurrogate())
            return text.toUtf8().size();
        // For example, "Хлеб" is 4×2 = 8 bytes and "Tea" is 3.
        size += c.unicode() < 0x80 ? 1 : (c.unicode() < 0x800 ? 2 : 3);
    }
    return size;
}

bool DeviceModel::isSumCounter(int k)
{
    if (k >= 1 && k <= 8)
        return true;
    if (k >= 23 && k <= 26)
        return true;
    switch (k) {
    case 10:
    case 12:
    case 14:
    case 16:
    case 18:
    case 20:
    case 22:
    case 28:
    case 30:
    case 32:
    case 34:
    case 36:
    case 38:
    case 40:
    case 43:
    case 45:
    case 47:
    case 48:
    case 50:
    case 52:
    case 54:
    case 56:
        return true;
    default:
        return false;
    }
}

bool DeviceModel::hasEklz() const
{
    // Every version has exactly one of the ЭКЛЗ and the line display: 4.3 and all versions below 4
    // have the display, the rest the ЭКЛЗ.
    return m_settings.majorVersion >= 5 || (m_settings.majorVersion == 4 && m_settings.minorVersion != 3);
}

bool DeviceModel::hasLineDisplay() const
{
    return m_settings.majorVersion < 4 || (m_settings.majorVersion == 4 && m_settings.minorVersion == 3);
}

int DeviceModel::counterCount() const
{
    switch (m_settings.majorVersion) {
    case 1:
    case 2:
    case 3:
        return 0;
    case 5:
        return 40;
    case 6:
        return 56;
    default:
        return 38;
    }
}

QString DeviceModel::modelName() const
{
    return QStringLiteral("Tarvik 402TK %1.%2").arg(m_settings.majorVersion).arg(m_settings.minorVersion);
}

QString DeviceModel::eklzNumber() const
{
    if (!hasEklz())
        return QString();
    QString digits;
    for (QChar c : m_settings.serialNumber)
        if (c.isDigit())
            digits += c;
    // Takes the last 8 digits of the serial, zero-padded: serial "AB-123" gives "3000000123".
    return QStringLiteral("30") + digits.right(8).rightJustified(8, u'0');
}
