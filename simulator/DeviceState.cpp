#include "DeviceState.h"

DeviceState::DeviceState(const SimulatorSettings &settings) : m_settings(settings) {}

// ---------------------------------------------------------------------------------------------------
// Values

qint64 DeviceState::get(const NumberKey &key, qint64 fallback) const
{
    auto it = m_values.constFind(key.name());
    if (it == m_values.constEnd())
        return fallback;
    bool ok = false;
    const qint64 v = it->toLongLong(&ok);
    return ok ? v : fallback;
}

QString DeviceState::get(const TextKey &key, const QString &fallback) const
{
    auto it = m_values.constFind(key.name());
    return it == m_values.constEnd() ? fallback : *it;
}

void DeviceState::remember(const QString &key)
{
    if (!m_undo.contains(key)) {
        auto it = m_values.constFind(key);
        m_undo.insert(key, it == m_values.constEnd() ? std::nullopt : std::optional<QString>(*it));
    }
    m_dirty.insert(key);
}

void DeviceState::set(const NumberKey &key, qint64 value)
{
    remember(key.name());
    m_values.insert(key.name(), QString::number(value));
}

void DeviceState::set(const TextKey &key, const QString &value)
{
    remember(key.name());
    m_values.insert(key.name(), value);
}

void DeviceState::clearShiftTotals()
{
    QStringList keys;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        if (Key::clearedByZReport(it.key()))
            keys << it.key();
    for (const QString &k : std::as_const(keys)) {
        remember(k);
        m_values.insert(k, QStringLiteral("0"));
    }
}

void DeviceState::markDocumentInError()
{
    if (!docOpen() || !m_store.begin())
        return;
    m_values.insert(Key::docError.name(), QStringLiteral("1"));
    if (!m_store.putValue(Key::docError.name(), QStringLiteral("1")) || !m_store.commit())
        m_store.rollback();
}

// ---------------------------------------------------------------------------------------------------
// Changes of one command

void DeviceState::beginChanges()
{
    m_inCommand = true;
    m_undo.clear();
    m_dirty.clear();
}

void DeviceState::beginCommand()
{
    beginChanges();
    m_linesBefore = m_lines.size();
    m_paymentsBefore = m_payments.size();
    m_remainingUndo.clear();
}

bool DeviceState::storeChanges()
{
    for (const QString &key : std::as_const(m_dirty)) {
        if (!m_store.putValue(key, m_values.value(key)))
            return false;
    }
    return true;
}

void DeviceState::undoChanges()
{
    for (auto it = m_undo.cbegin(); it != m_undo.cend(); ++it) {
        if (it.value())
            m_values.insert(it.key(), *it.value());
        else
            m_values.remove(it.key());
    }
    if (m_lines.size() > m_linesBefore)
        m_lines.resize(m_linesBefore);
    if (m_payments.size() > m_paymentsBefore)
        m_payments.resize(m_paymentsBefore);
    for (auto it = m_remainingUndo.cbegin(); it != m_remainingUndo.cend(); ++it) {
        if (it.value())
            m_remaining.insert(it.key(), *it.value());
        else
            m_remaining.remove(it.key());
    }
}

void DeviceState::endChanges()
{
    m_undo.clear();
    m_dirty.clear();
    m_inCommand = false;
}

// ---------------------------------------------------------------------------------------------------
// The open document

QString DeviceState::lineKey(int op, const QString &name, qint64 price, int tax, int section) const
{
    const int kind =
        (op == OpTare || op == OpVoidTare) ? 2 : ((op == OpReturnTare || op == OpVoidReturnTare) ? 3 : 1);
    return QStringLiteral("%1|%2|%3|%4|%5").arg(kind).arg(price).arg(tax).arg(section).arg(name);
}

qint64 &DeviceState::remainingFor(const QString &key)
{
    if (m_inCommand && !m_remainingUndo.contains(key)) {
        auto it = m_remaining.constFind(key);
        m_remainingUndo.insert(key, it == m_remaining.constEnd() ? std::nullopt : std::optional<qint64>(*it));
    }
    return m_remaining[key];
}

qint64 DeviceState::remaining(int op, const QString &name, qint64 price, int tax, int section) const
{
    return m_remaining.value(lineKey(op, name, price, tax, section));
}

void DeviceState::applyLine(const DocumentLine &in, bool persist)
{
    DocumentLine line = in;
    const qint64 index = static_cast<qint64>(m_lines.size());
    auto units = [](qint64 q) { return q <= 0 ? 0 : (q + 999) / 1000; };
    switch (line.op) {
    case OpItem:
    case OpTare:
    case OpReturnTare:
    case OpPurchase: {
        qint64 &left = remainingFor(lineKey(line.op, line.name, line.price, line.tax, line.section));
        if (persist) {
            if (left == 0)
                add(Key::docUniquePositions, 1);
            set(Key::docUnits, get(Key::docUnits) - units(left) + units(left + line.quantity));
        }
        left += line.quantity;
        break;
    }
    case OpVoidItem:
    case OpVoidTare:
    case OpVoidReturnTare: {
        qint64 &left = remainingFor(lineKey(line.op, line.name, line.price, line.tax, line.section));
        if (persist) {
            if (left + line.quantity == 0)
                add(Key::docUniquePositions, -1);
            set(Key::docUnits, get(Key::docUnits) - units(left) + units(left + line.quantity));
        }
        left += line.quantity;
        break;
    }
    case OpCancelLast: {
        if (line.target >= 0 && line.target < index) {
            DocumentLine &t = m_lines[static_cast<size_t>(line.target)];
            t.cancelled = true;
            if (t.op != OpCorrection) {
                qint64 &left = remainingFor(lineKey(t.op, t.name, t.price, t.tax, t.section));
                if (persist) {
                    if (left > 0 && left - t.quantity <= 0)
                        add(Key::docUniquePositions, -1);
                    else if (left <= 0 && left - t.quantity > 0)
                        add(Key::docUniquePositions, 1);
                    set(Key::docUnits, get(Key::docUnits) - units(left) + units(left - t.quantity));
                }
                left -= t.quantity;
            }
        }
        break;
    }
    default:
        break;
    }
    m_lines.push_back(line);
    if (!persist)
        return;
    add(Key::docTotal, line.amount);
    add(Key::docRecords, 1);
    add(Key::docMemory, 24 + line.name.toUtf8().size());
    set(Key::docSubtotal, 0);
    if (line.op != OpCancelLast)
        set(Key::docLastLine, index);
    m_store.appendDocumentLine(line);
}

void DeviceState::loadState()
{
    m_values = m_store.loadValues();
    m_lines.clear();
    m_payments.clear();
    m_remaining.clear();
    for (const DocumentLine &l : m_store.documentLines())
        applyLine(l, false);
    m_payments = m_store.documentPayments();
}

void DeviceState::forget()
{
    m_values.clear();
    m_lines.clear();
    m_payments.clear();
    m_remaining.clear();
}

void DeviceState::clearDocument()
{
    m_store.clearDocument();
    m_lines.clear();
    m_payments.clear();
    m_remaining.clear();
    cache.clear();
    set(Key::docOpen, 0);
    set(Key::docError, 0);
    docFromEarlierSession = false;
    set(Key::extraEnd, QString());
}

void DeviceState::printDocLine(const QString &line)
{
    const QString printed = PaperTape::printable(line);
    m_tape.print(printed);
    m_store.appendDocumentPrint(printed);
}

void DeviceState::printDocLines(const QStringList &lines)
{
    for (const QString &l : lines)
        printDocLine(l);
}

// ---------------------------------------------------------------------------------------------------
// Shared facts

QDateTime DeviceState::now() const
{
    const QDateTime base = m_clock ? m_clock() : QDateTime::currentDateTime();
    return base.addSecs(get(Key::clockOffset));
}

QString DeviceState::nowText() const
{
    return now().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

bool DeviceState::hasEklz() const
{
    return m_settings.majorVersion >= 5 || (m_settings.majorVersion == 4 && m_settings.minorVersion != 3);
}

bool DeviceState::hasLineDisplay() const
{
    return m_settings.majorVersion < 4 || (m_settings.majorVersion == 4 && m_settings.minorVersion == 3);
}

int DeviceState::counterCount() const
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

QString DeviceState::modelName() const
{
    return QStringLiteral("Tarvik 402TK %1.%2").arg(m_settings.majorVersion).arg(m_settings.minorVersion);
}

QString DeviceState::eklzNumber() const
{
    if (!hasEklz())
        return QString();
    QString digits;
    for (QChar c : m_settings.serialNumber)
        if (c.isDigit())
            digits += c;
    return QStringLiteral("30") + digits.right(8).rightJustified(8, u'0');
}

bool DeviceState::businessDayOverdue() const
{
    if (!get(Key::dayOpen))
        return false;
    const QDateTime start = QDateTime::fromString(get(Key::dayStart), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (!start.isValid())
        return false;
    const qint64 limit = qBound<qint64>(qint64(1), get(Key::option(37)), qint64(24)) * 3600;
    return start.secsTo(now()) > limit;
}

void DeviceState::openBusinessDayIfNeeded()
{
    if (get(Key::dayOpen))
        return;
    set(Key::dayOpen, 1);
    set(Key::dayStart, nowText());
    set(Key::dayNumber, get(Key::zReports) + 1);
}

void DeviceState::addCounter(int k, qint64 value)
{
    if (value == 0 && k != 9)
        return;
    add(Key::shiftCounter(k), value);
    add(Key::totalCounter(k), value);
}

bool DeviceState::isSumCounter(int k)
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

qint64 DeviceState::drawerCash() const
{
    qint64 cash = get(Key::shiftCounter(48));
    for (int m = 1; m <= 8; ++m)
        if (get(Key::meanCash(m)))
            cash += get(Key::shiftCounter(m));
    return cash;
}

void DeviceState::appendJournal(int docType, qint64 total, const QStringList &text)
{
    // A model without ЭКЛЗ still keeps the journal: the reports are what it lacks.
    const qint64 kpk = get(Key::eklzKpk) + 1;
    set(Key::eklzKpk, kpk);
    add(Key::eklzRecords, 1);
    const QDateTime t = now();
    set(Key::eklzLast, t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    JournalEntry e;
    e.kpk = kpk;
    e.shift = get(Key::dayNumber);
    e.documentNumber = get(Key::allDocuments);
    e.documentType = docType;
    e.date = t.toString(QStringLiteral("yyyy-MM-dd"));
    e.time = t.toString(QStringLiteral("HH:mm"));
    e.total = total;
    e.text = text.join(u'\n');
    m_store.appendJournal(e);
}
