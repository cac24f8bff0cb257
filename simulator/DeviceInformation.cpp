/*
 * Answers the driver's status queries from the simulator settings, the device values, the open
 * document and the driver state. getDeviceInfo returns integer flags and counters, and
 * getTextDeviceInfo returns strings. getDoubleDeviceInfo returns shift and total counters, and
 * getDocInfo returns figures of the open document. The four query methods need the store to be
 * open and otherwise answer -1 or an empty string. The one exception is negative text numbers,
 * which read back the stored electronic ЭКЛЗ report. Many answers depend on the simulated major
 * version and give 0, -1 or an empty string on versions without the feature.
 */
#include "DeviceInformation.h"

#include "TarvikDevice.h"

#include "DeviceConfiguration.h"
#include "DocumentKind.h"
#include "DriverState.h"

#include <climits>

// 51..58 card, 61..68 cash, 71..78 drawer, 81..88 change flag of payment mean 1..8.
int DeviceInformation::paymentMeanFlag(int n) const
{
    // The tens digit picks the group and the units digit the mean: 63 is group 6, mean 3, the cash
    // flag of payment mean 3. A units digit of 0 or 9 gives -1, and card flags read 0 before
    // version 5.
    const int mean = n % 10;
    const int group = n / 10;
    if (mean < 1 || mean > 8)
        return -1;
    switch (group) {
    case 5:
        return majorVersion() >= 5 ? static_cast<int>(m_values.get(Key::meanCard(mean))) : 0;
    case 6:
        return static_cast<int>(m_values.get(Key::meanCash(mean)));
    case 7:
        return static_cast<int>(m_values.get(Key::meanDrawer(mean)));
    case 8:
        return static_cast<int>(m_values.get(Key::meanChange(mean)));
    default:
        return -1;
    }
}

int DeviceInformation::getDeviceInfo(int n)
{
    if (!m_state.store().isOpen())
        return -1;
    // Runs before settings() is read, so the fault flags captured below come after the reload.
    m_frame.reloadFaults();
    const SimulatorSettings &s = settings();
    const int major = s.majorVersion;
    const bool fault = s.faultPrinterError;
    const bool paperEnd = s.faultPaperEnd;
    // These ranges are tested before the switch, so numbers inside them never reach the cases
    // below.
    if (n > PaymentMeanInfo::CardBase && n <= PaymentMeanInfo::ChangeBase + 8)
        return paymentMeanFlag(n);
    if (n > DeviceInfo::HeaderBoldBase && n <= DeviceInfo::HeaderBoldBase + 8)
        return major >= 3 ? static_cast<int>(m_values.get(Key::headerBold(n - DeviceInfo::HeaderBoldBase)))
                          : 0;
    const qint64 zReports = m_values.get(Key::zReports);
    switch (n) {
    case DeviceInfo::PaperNearEnd:
        return s.faultPaperNearEnd ? 1 : 0;
    case 2:
        return s.registrationNumber.trimmed().isEmpty() ? 0 : 1;
    case DeviceInfo::FiscalMemoryNearFull:
        // Set once the Z-report count is within 100 shifts of the fiscal memory capacity.
        return zReports >= DeviceModel::FiscalMemoryShifts - 100 ? 1 : 0;
    case DeviceInfo::SessionOpen:
        return m_values.get(Key::shiftOpen) ? 1 : 0;
    case 5:
        return m_values.get(Key::clerk).isEmpty() ? 0 : 1;
    case 6:
        return m_document.isOpen() && DocumentKind::isFiscal(m_document.type()) ? 1 : 0;
    case 7:
        return m_document.isOpen() && !DocumentKind::isFiscal(m_document.type()) ? 1 : 0;
    case 8:
        return 0;
    case 9:
        return fault ? 1 : 0;
    case DeviceInfo::PaperEnd:
        return paperEnd ? 1 : 0;
    case DeviceInfo::FiscalMemoryFull:
        return zReports >= DeviceModel::FiscalMemoryShifts ? 1 : 0;
    case 12:
        return 0;
    case DeviceInfo::DocumentError:
        return m_values.get(Key::docError) ? 1 : 0;
    case DeviceInfo::BusinessDayOverdue:
        return m_clock.businessDayOverdue() ? 1 : 0;
    case DeviceInfo::FiscalDocuments:
        return static_cast<int>(m_values.get(Key::fiscalDocuments));
    case DeviceInfo::NonFiscalDocuments:
        return static_cast<int>(m_values.get(Key::nonFiscalDocuments));
    case DeviceInfo::AllDocuments:
        return static_cast<int>(m_values.get(Key::allDocuments));
    case DeviceInfo::Sessions:
        return static_cast<int>(zReports);
    case DeviceInfo::Time: {
        const QTime t = m_clock.now().time();
        // Packed as HHMMSS: 13:05:09 gives 130509.
        return t.hour() * 10000 + t.minute() * 100 + t.second();
    }
    case DeviceInfo::Date: {
        const QDate d = m_clock.now().date();
        // Packed as DDMMYY, with the year reduced to two digits.
        return d.day() * 10000 + d.month() * 100 + d.year() % 100;
    }
    case 32:
        return (fault || paperEnd || s.faultNoLink) ? 0 : 1;
    case 33:
        return major >= 6 ? 1 : 0;
    case 34:
        return driverState().drawerOpened() ? 1 : 0;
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
    case DeviceInfo::EklzNearFull:
        // Near full at 90%, compared as records * 10 >= capacity * 9 in 64 bits: with a capacity
        // of 1000, 900 records is near full.
        return m_model.hasEklz() && m_values.get(Key::eklzRecords) * 10 >= qint64(s.eklzCapacity) * 9 ? 1 : 0;
    case DeviceInfo::EklzFull:
        return m_model.hasEklz() && m_values.get(Key::eklzRecords) >= s.eklzCapacity ? 1 : 0;
    case DeviceInfo::BusinessDayOpen:
        return major >= 5 ? (m_values.get(Key::dayOpen) ? 1 : 0) : -1;
    case DeviceInfo::SlipPaperEnd:
        return major >= 6 ? 0 : -1;
    case DeviceInfo::ThermalPaperEnd:
        return major >= 6 ? (paperEnd ? 1 : 0) : -1;
    case DeviceInfo::PaperType:
        return major == 6 ? static_cast<int>(m_values.get(Key::paperType)) : -1;
    case DeviceInfo::DocumentOpen:
        return m_document.isOpen() ? 1 : 0;
    case DeviceInfo::PrintDocumentMode: {
        // Only slip mode 2 reports its settings, packed in decimal positions. Side 1, 2 copies,
        // fiscal copy 1, 3 rows before and 4 between give 1210304.
        if (m_values.get(Key::slipMode) != 2)
            return 0;
        return static_cast<int>(m_values.get(Key::slipSide) * 1000000 +
                                m_values.get(Key::slipCopies) * 100000 +
                                m_values.get(Key::slipFiscalCopy) * 10000 +
                                m_values.get(Key::slipRowsBefore) * 100 + m_values.get(Key::slipRowsBetween));
    }
    case DeviceInfo::MajorVersion:
        return major;
    case DeviceInfo::MinorVersion:
        return s.minorVersion;
    default:
        return -1;
    }
}

QString DeviceInformation::getTextDeviceInfo(int n)
{
    if (n < 0) {
        const qsizetype i = -static_cast<qsizetype>(n) - 1;
        return i < driverState().eklzReport().size() ? driverState().eklzReport().at(i) : QString();
    }
    if (!m_state.store().isOpen())
        return QString();
    const SimulatorSettings &s = settings();
    const int major = s.majorVersion;
    if (n >= 1 && n <= 8)
        return major >= 5 ? m_configuration.paymentName(n) : QString();
    if (n > TextInfo::HeaderBase && n <= TextInfo::HeaderBase + 8)
        return major >= 3 ? m_values.get(Key::header(n - TextInfo::HeaderBase)) : QString();
    if (n >= TextInfo::DescriptorBase && n <= TextInfo::DescriptorBase + 122)
        return major >= 5 ? m_values.get(Key::descriptor(n - TextInfo::DescriptorBase)) : QString();
    if (n >= TextInfo::MessageBase && n <= TextInfo::MessageBase + 122) {
        const int code = n - TextInfo::MessageBase;
        // code is the offset from MessageBase, and only known result codes get a text, in the
        // driver's current language.
        return ResultCode::isKnown(code) ? ResultCode::text(code, driverState().language()) : QString();
    }
    // Parsed once for both the date and the time answers; an invalid value gives empty strings for
    // both.
    const QDateTime last = DeviceClock::parseTime(m_values.get(Key::eklzLast));
    switch (n) {
    case TextInfo::SerialNumber:
        return s.serialNumber;
    case 21:
        return s.taxNumber;
    case 22:
        return s.registrationNumber;
    case 23:
        return PaperTape::money(m_values.get(Key::totalCounter(10)));
    case TextInfo::Version:
        return m_model.modelName();
    case TextInfo::LastKpk:
        return m_model.hasEklz() ? QString::number(m_values.get(Key::eklzKpk)) : QString();
    case 26:
        return m_model.eklzNumber();
    case 27:
        return m_model.hasEklz() && last.isValid() ? last.toString(QStringLiteral("dd.MM.yyyy")) : QString();
    case TextInfo::EklzLastTime:
        return m_model.hasEklz() && last.isValid() ? last.toString(QStringLiteral("HH:mm")) : QString();
    default:
        return QString();
    }
}

double DeviceInformation::getDoubleDeviceInfo(int n)
{
    if (!m_state.store().isOpen())
        return -1;
    constexpr int counters = 56;
    // n must fall in one of two windows of 56 numbers, just above SessionBase for shift counters
    // or just above TotalBase for totals; anything between or outside them gives -1.
    if (n <= CounterInfo::SessionBase || n > CounterInfo::TotalBase + counters ||
        (n > CounterInfo::SessionBase + counters && n <= CounterInfo::TotalBase))
        return -1;
    const bool total = n > CounterInfo::TotalBase;
    const int k = n - (total ? CounterInfo::TotalBase : CounterInfo::SessionBase);
    // The model can have fewer than 56 counters, and numbers above counterCount give -1.
    if (k < 1 || k > m_model.counterCount())
        return -1;
    const qint64 v = m_values.get(total ? Key::totalCounter(k) : Key::shiftCounter(k));
    // Counter 9 answers the Z-report count in both its shift form and its total form.
    if (k == 9)
        return double(m_values.get(Key::zReports));
    // Sum counters are kept in hundredths, so 12345 reads as 123.45; other counters are returned
    // as whole numbers.
    return DeviceModel::isSumCounter(k) ? double(v) / 100.0 : double(v);
}

int DeviceInformation::getDocInfo(int n)
{
    if (!m_state.store().isOpen())
        return -1;
    const bool open = m_document.isOpen();
    switch (n) {
    case DocInfo::Number:
        return open ? static_cast<int>(m_values.get(Key::docNumber)) : 0;
    case DocInfo::AllItems:
        return open ? static_cast<int>(m_values.get(Key::docUnits)) : 0;
    case DocInfo::UniqueItems:
        return open ? static_cast<int>(m_values.get(Key::docUniquePositions)) : 0;
    case DocInfo::Amount:
    case DocInfo::SalesTotal:
        // Clamped to the int range, so a very large total saturates instead of wrapping.
        return open ? static_cast<int>(
                          qBound<qint64>(qint64(INT_MIN), m_values.get(Key::docTotal), qint64(INT_MAX)))
                    : 0;
    case DocInfo::Tenders:
    case DocInfo::TenderRecords:
        // Counts the payments already recorded plus those the driver still holds for the document.
        return open ? static_cast<int>(m_values.get(Key::docPaymentCount) +
                                       qint64(driverState().cachedPayments().size()))
                    : 0;
    case DocInfo::TenderAmount:
    case DocInfo::TendersTotal: {
        if (!open)
            return 0;
        qint64 paid = m_values.get(Key::docPaid);
        for (const Payment &p : driverState().cachedPayments())
            paid += p.amount;
        return static_cast<int>(qBound<qint64>(qint64(INT_MIN), paid, qint64(INT_MAX)));
    }
    case DocInfo::Remaining:
        // What is still to pay, never below zero when the document is overpaid.
        return open ? static_cast<int>(
                          qMax<qint64>(0, m_values.get(Key::docTotal) - m_values.get(Key::docPaid)))
                    : 0;
    case DocInfo::Change:
        return open ? static_cast<int>(m_values.get(Key::docChange)) : 0;
    case DocInfo::FreeItems:
        // The maximum line count less the lines in the open document; with no open document it is
        // the full maximum.
        return DeviceModel::MaxLines - (open ? static_cast<int>(m_document.lines().size()) : 0);
    case DocInfo::Records:
        return open ? static_cast<int>(m_values.get(Key::docRecords)) : 0;
    case DocInfo::DocumentType:
        return open ? m_document.type() : 0;
    case DocInfo::FreeMemory:
        if (majorVersion() < 3)
            return -1;
        return static_cast<int>(DeviceModel::DocumentMemory - (open ? m_values.get(Key::docMemory) : 0));
    default:
        return -1;
    }
}

DriverCommands DeviceInformation::commands()
{
    // String and double answers go back as a QVariant, and integer answers through resultCode.
    static const DriverCommand rows[] = {
        {"GetDeviceInfo", "i",
         [](TarvikDevice &d, DriverArgs &a) { return resultCode(d.information().getDeviceInfo(a.n(0))); }},
        {"GetTextDeviceInfo", "i",
         [](TarvikDevice &d, DriverArgs &a) { return QVariant(d.information().getTextDeviceInfo(a.n(0))); }},
        {"GetDoubleDeviceInfo", "i",
         [](TarvikDevice &d, DriverArgs &a) {
             return QVariant(d.information().getDoubleDeviceInfo(a.n(0)));
         }},
        {"GetDocInfo", "i",
         [](TarvikDevice &d, DriverArgs &a) { return resultCode(d.information().getDocInfo(a.n(0))); }},
    };
    return rows;
}
