#include "DeviceInformation.h"

#include "DeviceConfiguration.h"
#include "DocumentKind.h"

#include <climits>

// 51..58 card, 61..68 cash, 71..78 drawer, 81..88 change flag of payment mean 1..8.
int DeviceInformation::paymentMeanFlag(int n) const
{
    const int mean = n % 10;
    const int group = n / 10;
    if (mean < 1 || mean > 8)
        return -1;
    switch (group) {
    case 5:
        return majorVersion() >= 5 ? static_cast<int>(m_state.get(Key::meanCard(mean))) : 0;
    case 6:
        return static_cast<int>(m_state.get(Key::meanCash(mean)));
    case 7:
        return static_cast<int>(m_state.get(Key::meanDrawer(mean)));
    case 8:
        return static_cast<int>(m_state.get(Key::meanChange(mean)));
    default:
        return -1;
    }
}

int DeviceInformation::getDeviceInfo(int n)
{
    if (!m_state.store().isOpen())
        return -1;
    m_frame.reloadFaults();
    const SimulatorSettings &s = settings();
    const int major = s.majorVersion;
    const bool fault = s.faultPrinterError;
    const bool paperEnd = s.faultPaperEnd;
    if (n >= 51 && n <= 88)
        return paymentMeanFlag(n);
    if (n >= 91 && n <= 98)
        return major >= 3 ? static_cast<int>(m_state.get(Key::headerBold(n - 90))) : 0;
    const qint64 zReports = m_state.get(Key::zReports);
    switch (n) {
    case 1:
        return s.faultPaperNearEnd ? 1 : 0;
    case 2:
        return s.registrationNumber.trimmed().isEmpty() ? 0 : 1;
    case 3:
        return zReports >= DeviceState::FiscalMemoryShifts - 100 ? 1 : 0;
    case 4:
        return m_state.get(Key::shiftOpen) ? 1 : 0;
    case 5:
        return m_state.get(Key::clerk).isEmpty() ? 0 : 1;
    case 6:
        return m_state.docOpen() && DocumentKind::isFiscal(m_state.docType()) ? 1 : 0;
    case 7:
        return m_state.docOpen() && !DocumentKind::isFiscal(m_state.docType()) ? 1 : 0;
    case 8:
        return 0;
    case 9:
        return fault ? 1 : 0;
    case 10:
        return paperEnd ? 1 : 0;
    case 11:
        return zReports >= DeviceState::FiscalMemoryShifts ? 1 : 0;
    case 12:
        return 0;
    case 13:
        return m_state.get(Key::docError) ? 1 : 0;
    case 14:
        return m_state.businessDayOverdue() ? 1 : 0;
    case 24:
        return static_cast<int>(m_state.get(Key::fiscalDocuments));
    case 25:
        return static_cast<int>(m_state.get(Key::nonFiscalDocuments));
    case 26:
        return static_cast<int>(m_state.get(Key::allDocuments));
    case 27:
        return static_cast<int>(zReports);
    case 30: {
        const QTime t = m_state.now().time();
        return t.hour() * 10000 + t.minute() * 100 + t.second();
    }
    case 31: {
        const QDate d = m_state.now().date();
        return d.day() * 10000 + d.month() * 100 + d.year() % 100;
    }
    case 32:
        return (fault || paperEnd || s.faultNoLink) ? 0 : 1;
    case 33:
        return major >= 6 ? 1 : 0;
    case 34:
        return m_state.drawerOpen ? 1 : 0;
    case 35:
        return 0;
    case 36:
        return fault ? 0 : 1;
    case 37:
        return major >= 6 ? 1 : 0;
    case 38:
        return fault ? 1 : 0;
    case 39:
        return (s.faultPaperNearEnd || paperEnd) ? 1 : 0;
    case 40:
        return m_state.hasEklz() && m_state.get(Key::eklzRecords) * 10 >= qint64(s.eklzCapacity) * 9 ? 1 : 0;
    case 41:
        return m_state.hasEklz() && m_state.get(Key::eklzRecords) >= s.eklzCapacity ? 1 : 0;
    case 42:
        return major >= 5 ? (m_state.get(Key::dayOpen) ? 1 : 0) : -1;
    case 43:
        return major >= 6 ? 0 : -1;
    case 44:
        return major >= 6 ? (paperEnd ? 1 : 0) : -1;
    case 45:
        return major == 6 ? static_cast<int>(m_state.get(Key::paperType)) : -1;
    case 102:
        return m_state.docOpen() ? 1 : 0;
    case 103: {
        if (m_state.get(Key::slipMode) != 2)
            return 0;
        return static_cast<int>(m_state.get(Key::slipSide) * 1000000 + m_state.get(Key::slipCopies) * 100000 +
                                m_state.get(Key::slipFiscalCopy) * 10000 +
                                m_state.get(Key::slipRowsBefore) * 100 + m_state.get(Key::slipRowsBetween));
    }
    case 201:
        return major;
    case 202:
        return s.minorVersion;
    default:
        return -1;
    }
}

QString DeviceInformation::getTextDeviceInfo(int n)
{
    if (n < 0) {
        const qsizetype i = -static_cast<qsizetype>(n) - 1;
        return i < m_state.reportLines.size() ? m_state.reportLines.at(i) : QString();
    }
    if (!m_state.store().isOpen())
        return QString();
    const SimulatorSettings &s = settings();
    const int major = s.majorVersion;
    if (n >= 1 && n <= 8)
        return major >= 5 ? m_configuration.paymentName(n) : QString();
    if (n >= 31 && n <= 38)
        return major >= 3 ? m_state.get(Key::header(n - 30)) : QString();
    if (n >= 1000 && n <= 1122)
        return major >= 5 ? m_state.get(Key::descriptor(n - 1000)) : QString();
    if (n >= 1200 && n <= 1322)
        return ResultCode::isKnown(n - 1200) ? ResultCode::text(n - 1200, m_state.language) : QString();
    const QDateTime last = DeviceState::parseTime(m_state.get(Key::eklzLast));
    switch (n) {
    case 20:
        return s.serialNumber;
    case 21:
        return s.taxNumber;
    case 22:
        return s.registrationNumber;
    case 23:
        return PaperTape::money(m_state.get(Key::totalCounter(10)));
    case 24:
        return m_state.modelName();
    case 25:
        return m_state.hasEklz() ? QString::number(m_state.get(Key::eklzKpk)) : QString();
    case 26:
        return m_state.eklzNumber();
    case 27:
        return m_state.hasEklz() && last.isValid() ? last.toString(QStringLiteral("dd.MM.yyyy")) : QString();
    case 28:
        return m_state.hasEklz() && last.isValid() ? last.toString(QStringLiteral("HH:mm")) : QString();
    default:
        return QString();
    }
}

double DeviceInformation::getDoubleDeviceInfo(int n)
{
    if (!m_state.store().isOpen())
        return -1;
    if (n <= 300 || n > 456 || (n > 356 && n <= 400))
        return -1;
    const int k = n > 400 ? n - 400 : n - 300;
    if (k < 1 || k > m_state.counterCount())
        return -1;
    const qint64 v = m_state.get(n > 400 ? Key::totalCounter(k) : Key::shiftCounter(k));
    if (k == 9)
        return double(m_state.get(Key::zReports));
    return DeviceState::isSumCounter(k) ? double(v) / 100.0 : double(v);
}

int DeviceInformation::getDocInfo(int n)
{
    if (!m_state.store().isOpen())
        return -1;
    const bool open = m_state.docOpen();
    switch (n) {
    case 1:
        return open ? static_cast<int>(m_state.get(Key::docNumber)) : 0;
    case 2:
        return open ? static_cast<int>(m_state.get(Key::docUnits)) : 0;
    case 3:
        return open ? static_cast<int>(m_state.get(Key::docUniquePositions)) : 0;
    case 4:
    case 10:
        return open ? static_cast<int>(
                          qBound<qint64>(qint64(INT_MIN), m_state.get(Key::docTotal), qint64(INT_MAX)))
                    : 0;
    case 5:
    case 13:
        return open ? static_cast<int>(m_state.get(Key::docPaymentCount) + qint64(m_state.cache.size())) : 0;
    case 6:
    case 11: {
        if (!open)
            return 0;
        qint64 paid = m_state.get(Key::docPaid);
        for (const Payment &p : m_state.cache)
            paid += p.amount;
        return static_cast<int>(qBound<qint64>(qint64(INT_MIN), paid, qint64(INT_MAX)));
    }
    case 7:
        return open
                   ? static_cast<int>(qMax<qint64>(0, m_state.get(Key::docTotal) - m_state.get(Key::docPaid)))
                   : 0;
    case 8:
        return open ? static_cast<int>(m_state.get(Key::docChange)) : 0;
    case 9:
        return DeviceState::MaxLines - (open ? static_cast<int>(m_state.lines().size()) : 0);
    case 12:
        return open ? static_cast<int>(m_state.get(Key::docRecords)) : 0;
    case 14:
        return open ? m_state.docType() : 0;
    case 15:
        if (majorVersion() < 3)
            return -1;
        return static_cast<int>(DeviceState::DocumentMemory - (open ? m_state.get(Key::docMemory) : 0));
    default:
        return -1;
    }
}
