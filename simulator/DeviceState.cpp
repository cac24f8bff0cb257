#include "DeviceState.h"

DeviceState::DeviceState(const SimulatorSettings &settings) : m_settings(settings) {}

// ---------------------------------------------------------------------------------------------------
// Values

namespace {
// A stored number: plain decimal digits with an optional minus, as QString::number writes it, read
// without the locale machinery; anything else goes the general way.
bool readNumber(const QString &text, qint64 *value)
{
    const qsizetype n = text.size();
    const QChar *c = text.constData();
    const bool negative = n > 0 && c[0] == u'-';
    const qsizetype first = negative ? 1 : 0;
    if (n > first && n - first <= 18) {
        qint64 v = 0;
        qsizetype i = first;
        for (; i < n && c[i] >= u'0' && c[i] <= u'9'; ++i)
            v = v * 10 + (c[i].unicode() - u'0');
        if (i == n) {
            *value = negative ? -v : v;
            return true;
        }
    }
    bool ok = false;
    *value = text.toLongLong(&ok);
    return ok;
}
} // namespace

const DeviceState::Value *DeviceState::find(int id) const
{
    if (id < 0 || static_cast<size_t>(id) >= m_values.size())
        return nullptr;
    const Value &v = m_values[static_cast<size_t>(id)];
    return v.state == Value::Absent ? nullptr : &v;
}

DeviceState::Value &DeviceState::slot(int id, const QString &name)
{
    if (static_cast<size_t>(id) >= m_values.size())
        m_values.resize(static_cast<size_t>(id) + 1);
    Value &v = m_values[static_cast<size_t>(id)];
    if (v.name.isEmpty())
        v.name = name;
    return v;
}

QString DeviceState::Value::toText() const
{
    return state == Number ? QString::number(number) : text;
}

qint64 DeviceState::get(const NumberKey &key, qint64 fallback) const
{
    const Value *v = find(key.id());
    if (!v)
        return fallback;
    if (v->state == Value::Number)
        return v->number;
    qint64 n = 0;
    return readNumber(v->text, &n) ? n : fallback;
}

QString DeviceState::get(const TextKey &key, const QString &fallback) const
{
    const Value *v = find(key.id());
    return v ? v->toText() : fallback;
}

bool DeviceState::contains(const TextKey &key) const
{
    return find(key.id()) != nullptr;
}

// The values a command changed are those in m_undo, with what they held before: written when the command
// is accepted, restored when it is not.
void DeviceState::remember(int id, Value &v)
{
    if (v.changedIn == m_changes)
        return;
    v.changedIn = m_changes;
    m_undo.push_back({id, v.state, v.text, v.number});
}

void DeviceState::set(const NumberKey &key, qint64 value)
{
    Value &v = slot(key.id(), key.name());
    remember(key.id(), v);
    v.state = Value::Number;
    v.number = value;
}

void DeviceState::set(const TextKey &key, const QString &value)
{
    Value &v = slot(key.id(), key.name());
    remember(key.id(), v);
    v.state = Value::Text;
    v.text = value;
}

void DeviceState::clearShiftTotals()
{
    for (size_t id = 0; id < m_values.size(); ++id) {
        Value &v = m_values[id];
        if (v.state == Value::Absent || !Key::clearedByZReport(v.name))
            continue;
        remember(static_cast<int>(id), v);
        v.state = Value::Number;
        v.number = 0;
    }
}

void DeviceState::markDocument(const NumberKey &key)
{
    if (!docOpen() || !m_store.begin())
        return;
    Value &v = slot(key.id(), key.name());
    v.state = Value::Number;
    v.number = 1;
    if (!m_store.putValue(key.name(), QStringLiteral("1")) || !m_store.commit())
        m_store.rollback();
}

void DeviceState::markDocumentInError()
{
    markDocument(Key::docError);
}

void DeviceState::markDocumentPaperOut()
{
    markDocument(Key::docPaperOut);
}

bool DeviceState::reprintAfterPaperOut()
{
    if (!docOpen() || !get(Key::docPaperOut) || settings().faultPaperEnd || settings().faultPrinterError)
        return false;
    // The line the paper ran out on is printed again at the top of the new paper, and the document goes
    // on. It is a line of the document as printed (its text in the ЭКЛЗ follows the paper).
    const QStringList printed = m_store.documentPrint();
    if (!printed.isEmpty())
        printDocLine(printed.last());
    set(Key::docPaperOut, 0);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Changes of one command

void DeviceState::beginChanges()
{
    m_inCommand = true;
    m_undo.clear();
    ++m_changes;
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
    // The values a command changed, written together (each value is remembered once per command).
    m_changed.clear();
    m_changed.reserve(m_undo.size());
    for (const Undo &u : m_undo) {
        const Value &v = m_values[static_cast<size_t>(u.id)];
        m_changed.emplace_back(v.name, v.toText());
    }
    return m_store.putValues(m_changed);
}

void DeviceState::undoChanges()
{
    for (const Undo &u : m_undo) {
        Value &v = m_values[static_cast<size_t>(u.id)];
        v.state = u.state;
        v.text = u.text;
        v.number = u.number;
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
    ++m_changes;
    m_inCommand = false;
}

// ---------------------------------------------------------------------------------------------------
// The open document

DeviceState::PositionKey DeviceState::lineKey(int op, const QString &name, qint64 price, int tax, int section)
{
    const int kind =
        (op == OpTare || op == OpVoidTare) ? 2 : ((op == OpReturnTare || op == OpVoidReturnTare) ? 3 : 1);
    return {kind, price, tax, section, name};
}

qint64 &DeviceState::remainingFor(const PositionKey &key)
{
    const qsizetype before = m_remaining.size();
    qint64 &left = m_remaining[key];
    if (m_inCommand) {
        auto undo = m_remainingUndo.find(key);
        if (undo == m_remainingUndo.end())
            m_remainingUndo.insert(key,
                                   m_remaining.size() != before ? std::nullopt : std::optional<qint64>(left));
    }
    return left;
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
    add(Key::docMemory, 24 + utf8Size(line.name));
    set(Key::docSubtotal, 0);
    if (line.op != OpCancelLast)
        set(Key::docLastLine, index);
    m_store.appendDocumentLine(line);
}

void DeviceState::loadState()
{
    forgetValues();
    const QHash<QString, QString> stored = m_store.loadValues();
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        Value &v = slot(stateKeyId(it.key()), it.key());
        v.state = Value::Text;
        v.text = it.value();
    }
    m_lines.clear();
    m_payments.clear();
    m_remaining.clear();
    for (const DocumentLine &l : m_store.documentLines())
        applyLine(l, false);
    m_payments = m_store.documentPayments();
}

void DeviceState::forgetValues()
{
    for (Value &v : m_values) {
        v.state = Value::Absent;
        v.text.clear();
    }
}

void DeviceState::forget()
{
    forgetValues();
    m_lines.clear();
    m_payments.clear();
    m_remaining.clear();
}

void DeviceState::closeDevice()
{
    if (m_store.isOpen() && m_settings.synchronous != 1) {
        if (!m_tape.sync()) {
            m_log.write(DriverLog::HighLevel,
                        QStringLiteral("лента %1: %2").arg(m_tape.file(), m_tape.errorString()));
        } else if (!m_store.inTransaction() && m_tape.size() == get(Key::tapeLength)) {
            // The tape is on the disk up to here: after an unclean end only what follows is checked.
            const QString synced = QString::number(get(Key::tapeLength));
            if (get(Key::tapeSynced) != get(Key::tapeLength) &&
                (!m_store.begin() || !m_store.putValue(Key::tapeSynced.name(), synced) || !m_store.commit()))
                m_store.rollback();
        }
    }
    m_tape.close();
    m_store.close();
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
    set(Key::docPaperOut, 0);
    set(Key::docCashDelta, 0); // the drawer holds the document's money in its counters now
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

void DeviceState::printDocLines(const TapeLines &lines)
{
    m_tape.print(lines);
    for (const QString &l : lines.text())
        m_store.appendDocumentPrint(PaperTape::printable(l));
}

// ---------------------------------------------------------------------------------------------------
// Shared facts

qsizetype DeviceState::utf8Size(const QString &text)
{
    qsizetype size = 0;
    for (QChar c : text) {
        if (c.isSurrogate())
            return text.toUtf8().size();
        size += c.unicode() < 0x80 ? 1 : (c.unicode() < 0x800 ? 2 : 3);
    }
    return size;
}

QDateTime DeviceState::deviceTime(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, Qt::UTC);
}

QDateTime DeviceState::parseTime(const QString &text)
{
    if (text.size() != 19 || text.at(10) != u'T')
        return QDateTime();
    const QDate date = QDate::fromString(text.left(10), Qt::ISODate);
    const QTime time = QTime::fromString(text.mid(11), Qt::ISODate);
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return deviceTime(date, time);
}

QDateTime DeviceState::computerTime() const
{
    if (m_clock) {
        const QDateTime c = m_clock();
        return deviceTime(c.date(), c.time());
    }
    const qint64 utc = QDateTime::currentMSecsSinceEpoch();
    if (utc >= m_utcOffsetUntil || utc < m_utcOffsetUntil - 60000) {
        // Offsets change on whole minutes: the one found holds until the next minute.
        m_utcOffset = qint64(QDateTime::fromMSecsSinceEpoch(utc, Qt::LocalTime).offsetFromUtc()) * 1000;
        m_utcOffsetUntil = utc - utc % 60000 + 60000;
    }
    return QDateTime::fromMSecsSinceEpoch(utc + m_utcOffset, Qt::UTC);
}

QDateTime DeviceState::now() const
{
    const qint64 offset = m_settings.clockOffset + get(Key::clockOffset);
    const QDateTime base = computerTime();
    return offset ? base.addSecs(offset) : base;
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
    const QString text = get(Key::dayStart);
    if (text != m_dayStartText) {
        m_dayStartText = text;
        m_dayStart = parseTime(text);
    }
    if (!m_dayStart.isValid())
        return false;
    const qint64 limit = qBound<qint64>(qint64(1), get(Key::option(37)), qint64(24)) * 3600;
    return m_dayStart.secsTo(now()) > limit;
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
