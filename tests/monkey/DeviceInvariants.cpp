/*
 * Checks a simulated registrar's stored state against itself and against what its driver and paper
 * tape show. checkRecords cross-checks the ЭКЛЗ journal, counters read as keyed values, the fiscal
 * memory and the open document. checkTape looks for each journal text, in КПК order, on the tape,
 * and checkDriver compares device-info answers with the journal. DeviceWatch runs after each
 * driver call, following the journal from the last КПК it saw and keeping the previous call's open
 * document in m_before. A receipt entering the journal is compared with the line sum its open
 * document had, and those sums, kept in m_totals, feed checkRecords as observedTotals.
 */
#include "DeviceInvariants.h"

#include "Driver.h"
#include "DriverCall.h"

#include <QRegularExpression>
#include <map>

using namespace Qt::StringLiterals;

namespace DeviceInvariants {

namespace {

// Kind 100 is treated as the Z report throughout: checkRecords matches such entries with "Z-ОТЧЕТ"
// lines and with fiscal memory records.
QString kindName(int kind)
{
    return kind == 100 ? u"Z report"_s : u"kind %1"_s.arg(kind);
}

// The text of a receipt holds its total line: "ИТОГ", blanks, the total (after a '*' when the device
// marks it), perhaps a print attribute after it.
bool hasTotalLine(const QString &text, qint64 total)
{
    // The lookahead stops a shorter total from matching a longer figure. For total 1205 the
    // pattern finds "ИТОГ   *12.05" but not "ИТОГ 12.051" or "ИТОГ 12.05.1".
    const QRegularExpression line(u"^ИТОГ\\s+\\*?"_s + QRegularExpression::escape(money(total)) +
                                  u"(?![\\d.])"_s);
    for (const QString &l : text.split(u'\n'))
        if (line.match(l).hasMatch())
            return true;
    return false;
}

// Letters and digits only: what the tape and the journal must share however the tape shows control
// characters, blanks and line ends.
QString skeleton(const QString &text)
{
    // Keeping only letters and digits lets a journal text be found inside the tape text even when
    // the two lay out spacing and line breaks differently.
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (c.isLetterOrNumber())
            out += c;
    return out;
}

struct Sums
{
    qint64 count = 0;
    qint64 total = 0;
};

} // namespace

// These four kinds are the ones whose total must equal their lines' sum. Kind 6 and the Z report
// kind 100 are journal kinds without that check.
bool hasPositions(int kind)
{
    return kind == 1 || kind == 2 || kind == 8 || kind == 9;
}

QString money(qint64 kopecks)
{
    // Splitting the absolute value keeps the division and remainder non-negative, and the sign is
    // added once. For example, -1205 gives "-12.05", and 7 gives "0.07".
    const qint64 a = kopecks < 0 ? -kopecks : kopecks;
    return (kopecks < 0 ? u"-"_s : QString()) + QString::number(a / 100) + u'.' +
           u"%1"_s.arg(a % 100, 2, 10, QLatin1Char('0'));
}

QStringList checkRecords(DeviceRecords &records, const QHash<qint64, qint64> &observedTotals)
{
    QStringList bad;
    // When the device cannot be opened, the only statement returned is the read error; nothing
    // else is checked.
    if (!records.open())
        return {u"cannot read the device: "_s + records.error()};
    const QHash<QString, QString> values = records.values();
    // A missing key reads as an empty string and so as 0, which makes an absent counter compare as
    // zero.
    auto num = [&values](const QString &key) { return values.value(key).toLongLong(); };
    const std::vector<DeviceRecords::JournalEntry> journal = records.journal();
    const qint64 n = qint64(journal.size());

    // The journal: КПК 1..n without a gap, each document numbered after the one before.
    qint64 previousNumber = 0;
    // The loop stops at the first КПК gap, since every later index would also be off by the same
    // shift. Document numbers must rise strictly but may skip values.
    for (qint64 i = 0; i < n; ++i) {
        const DeviceRecords::JournalEntry &e = journal[size_t(i)];
        if (e.kpk != i + 1) {
            bad << u"ЭКЛЗ journal: entry %1 has КПК %2"_s.arg(i + 1).arg(e.kpk);
            break;
        }
        if (e.documentNumber <= previousNumber)
            bad << u"ЭКЛЗ journal: КПК %1 has document number %2 after %3"_s.arg(e.kpk)
                       .arg(e.documentNumber)
                       .arg(previousNumber);
        previousNumber = e.documentNumber;
    }
    if (num(u"eklz.kpk"_s) != n)
        bad << u"last КПК %1, but %2 documents in the ЭКЛЗ journal"_s.arg(num(u"eklz.kpk"_s)).arg(n);
    if (num(u"eklz.count"_s) != n)
        bad << u"ЭКЛЗ record count %1, but %2 documents in the journal"_s.arg(num(u"eklz.count"_s)).arg(n);
    if (num(u"cnt.fiscal"_s) != n)
        bad << u"fiscal document counter %1, but %2 documents in the ЭКЛЗ journal"_s.arg(num(u"cnt.fiscal"_s))
                   .arg(n);
    const qint64 all = num(u"cnt.all"_s);
    if (all != num(u"cnt.fiscal"_s) + num(u"cnt.nonfiscal"_s))
        bad << u"document counter %1 is not fiscal %2 + non-fiscal %3"_s.arg(all)
                   .arg(num(u"cnt.fiscal"_s))
                   .arg(num(u"cnt.nonfiscal"_s));
    // After the loop, previousNumber holds the last document number checked, which cannot exceed
    // the count of all documents.
    if (previousNumber > all)
        bad << u"the journal's last document number %1 is above the document counter %2"_s.arg(previousNumber)
                   .arg(all);

    // Each document: its total, and the sums by kind over all time and over the open business day.
    const qint64 zReports = num(u"dev.zcount"_s);
    // The open business day's shift number is one past the Z reports made. For example, after 3 Z
    // reports, entries of shift 4 count as today.
    const qint64 currentDay = zReports + 1;
    QHash<int, Sums> ever;
    QHash<int, Sums> today;
    std::vector<const DeviceRecords::JournalEntry *> zEntries;
    for (const DeviceRecords::JournalEntry &e : journal) {
        // Only the position kinds, kind 6 and Z reports may appear in the journal.
        if (!hasPositions(e.type) && e.type != 6 && e.type != 100)
            bad << u"КПК %1: a document of kind %2 in the ЭКЛЗ journal"_s.arg(e.kpk).arg(e.type);
        if (e.total < 0)
            bad << u"КПК %1 (%2): negative total %3"_s.arg(e.kpk).arg(kindName(e.type), money(e.total));
        if (hasPositions(e.type)) {
            // A receipt total is compared with an observed sum only where DeviceWatch recorded one
            // for that КПК.
            auto observed = observedTotals.constFind(e.kpk);
            if (observed != observedTotals.constEnd() && *observed != e.total)
                bad << u"КПК %1 (%2): total %3 in the journal, but its lines added up to %4"_s.arg(e.kpk).arg(
                    kindName(e.type), money(e.total), money(*observed));
            if (!hasTotalLine(e.text, e.total))
                bad << u"КПК %1 (%2): no line \"ИТОГ %3\" in its text"_s.arg(e.kpk).arg(kindName(e.type),
                                                                                        money(e.total));
        }
        if (e.type == 100) {
            // The k-th Z report in the journal must carry "Z-ОТЧЕТ N" followed by k as a whole
            // line. MultilineOption makes ^ and $ match at each line of the text.
            zEntries.push_back(&e);
            const QRegularExpression zLine(u"^Z-ОТЧЕТ N\\s+%1$"_s.arg(zEntries.size()),
                                           QRegularExpression::MultilineOption);
            if (!zLine.match(e.text).hasMatch())
                bad << u"КПК %1: Z report number %2 is not in its text"_s.arg(e.kpk).arg(zEntries.size());
        }
        ever[e.type].count += 1;
        ever[e.type].total += e.total;
        if (e.shift == currentDay) {
            today[e.type].count += 1;
            today[e.type].total += e.total;
        }
    }

    // Counters of documents by kind (count k, sum k + 1 or the pair given), over all time ("tc.") and
    // over the open business day ("sc.").
    struct Counter
    {
        int count;
        int sum;
        QList<int> kinds;
    };
    // Each entry names a count counter, a sum counter and the kinds they cover. Keys are formed as
    // prefix plus counter number, such as "tc.41". The last entry adds kinds 6 and 9 together,
    // though messages name only the first kind.
    const Counter counters[] = {{41, 10, {1}}, {13, 14, {2}}, {44, 45, {6}},
                                {42, 43, {8}}, {46, 47, {9}}, {11, 12, {6, 9}}};
    for (const auto &[sums, prefix] : {std::pair{&ever, u"tc."_s}, std::pair{&today, u"sc."_s}}) {
        for (const Counter &c : counters) {
            Sums expected;
            for (int kind : c.kinds) {
                expected.count += sums->value(kind).count;
                expected.total += sums->value(kind).total;
            }
            const QString where = prefix == u"tc."_s ? u"since the start"_s : u"in the open business day"_s;
            if (num(prefix + QString::number(c.count)) != expected.count)
                bad << u"counter %1 (%2): %3, but the journal has %4 documents of kind %5"_s.arg(c.count)
                           .arg(where)
                           .arg(num(prefix + QString::number(c.count)))
                           .arg(expected.count)
                           .arg(QString::number(c.kinds.first()));
            if (num(prefix + QString::number(c.sum)) != expected.total)
                bad << u"counter %1 (%2): %3, but the journal's documents of kind %4 add up to %5"_s
                           .arg(c.sum)
                           .arg(where, money(num(prefix + QString::number(c.sum))),
                                QString::number(c.kinds.first()), money(expected.total));
        }
    }
    // Departments 1 to 99 must add up to "sc.10", which the table above ties to kind 1 in the open
    // day.
    qint64 bySection = 0;
    for (int s = 1; s <= 99; ++s)
        bySection += num(u"ss.%1"_s.arg(s));
    if (bySection != num(u"sc.10"_s))
        bad << u"sales by department add up to %1, but the shift's sales are %2"_s.arg(
            money(bySection), money(num(u"sc.10"_s)));

    // The fiscal memory: one record per Z report of the journal, with the day's sums.
    const std::vector<DeviceRecords::ZRecord> memory = records.fiscalMemory();
    // The three Z report counts must agree. The loop below still pairs records up to the shorter
    // list, so later records go unchecked when the counts differ.
    if (qint64(memory.size()) != zReports || memory.size() != zEntries.size())
        bad << u"%1 records in the fiscal memory, Z report counter %2, %3 Z reports in the journal"_s
                   .arg(memory.size())
                   .arg(zReports)
                   .arg(zEntries.size());
    for (size_t i = 0; i < std::min(memory.size(), zEntries.size()); ++i) {
        const DeviceRecords::ZRecord &r = memory[i];
        const DeviceRecords::JournalEntry &z = *zEntries[i];
        // When a record does not identify the same Z report, its sums would compare against the
        // wrong day, so they are skipped.
        if (r.kpk != z.kpk || r.shift != z.shift || r.documents != z.documentNumber) {
            bad << u"fiscal memory record %1 (shift %2, КПК %3, document %4) is not the journal's Z report "
                   u"(shift %5, КПК %6, document %7)"_s.arg(i + 1)
                       .arg(r.shift)
                       .arg(r.kpk)
                       .arg(r.documents)
                       .arg(z.shift)
                       .arg(z.kpk)
                       .arg(z.documentNumber);
            continue;
        }
        std::map<int, qint64> day;
        qint64 grand = 0;
        // Only entries before the Z report count, and the break relies on the journal being in КПК
        // order. Kind-1 totals of every earlier shift go into the grand total, and each kind of
        // the record's own shift goes into `day`. Kinds absent from the shift read as 0 through
        // std::map's operator[].
        for (const DeviceRecords::JournalEntry &e : journal) {
            if (e.kpk >= r.kpk)
                break;
            if (e.type == 1)
                grand += e.total;
            if (e.shift == r.shift)
                day[e.type] += e.total;
        }
        const std::pair<qint64, qint64> fields[] = {{r.sales, day[1]},           {r.annulments, day[2]},
                                                    {r.returns, day[6]},         {r.purchases, day[8]},
                                                    {r.purchaseReturns, day[9]}, {r.grandTotal, grand}};
        static const char16_t *names[] = {u"sales",     u"annulments",       u"returns",
                                          u"purchases", u"purchase returns", u"grand total"};
        for (size_t f = 0; f < std::size(fields); ++f)
            if (fields[f].first != fields[f].second)
                bad << u"fiscal memory, shift %1: %2 %3, but the journal gives %4"_s.arg(r.shift).arg(
                    QString::fromUtf16(names[f]), money(fields[f].first), money(fields[f].second));
    }

    // The open document.
    const DeviceRecords::OpenDocument doc = records.openDocument();
    // Only documents of a position kind need a total equal to their lines' sum.
    if (doc.open && hasPositions(doc.type) && doc.total != doc.linesSum)
        bad << u"open receipt (kind %1): total %2, but its %3 lines add up to %4"_s.arg(doc.type)
                   .arg(money(doc.total))
                   .arg(doc.lines)
                   .arg(money(doc.linesSum));
    if (!doc.open && doc.lines != 0)
        bad << u"no document open, but %1 document lines kept"_s.arg(doc.lines);
    return bad;
}

// The tape is reduced once. The cursor moves past each document found, so every later document
// must appear after it.
QStringList checkTape(DeviceRecords &records, const QString &tape)
{
    if (!records.open())
        return {u"cannot read the device: "_s + records.error()};
    QStringList bad;
    const QString paper = skeleton(tape);
    qsizetype cursor = 0;
    for (const DeviceRecords::JournalEntry &e : records.journal()) {
        const QString text = skeleton(e.text);
        const qsizetype at = paper.indexOf(text, cursor);
        // A miss leaves the cursor in place for the next document. If the text exists earlier on
        // the tape, it was printed out of order rather than left out. At most 10 problems are
        // listed.
        if (at < 0) {
            const bool earlier = paper.indexOf(text) >= 0;
            bad << u"КПК %1 (%2): %3"_s.arg(e.kpk).arg(
                kindName(e.type), earlier ? u"printed on the tape before the document before it"_s
                                          : u"its text is not on the tape"_s);
            if (bad.size() >= 10)
                break;
            continue;
        }
        cursor = at + text.size();
    }
    return bad;
}

QStringList checkDriver(Driver &driver, DeviceRecords &records)
{
    if (!records.open())
        return {u"cannot read the device: "_s + records.error()};
    QStringList bad;
    const std::vector<DeviceRecords::JournalEntry> journal = records.journal();
    const qint64 n = qint64(journal.size());
    qint64 sales = 0;
    for (const DeviceRecords::JournalEntry &e : journal)
        if (e.type == 1)
            sales += e.total;
    // The answers under 24 to 27 are read as fiscal, non-fiscal and all documents, and closed
    // shifts. Answer 23 is compared as text with the journal's kind-1 total in money().
    const qint64 fiscal = driver.deviceInfo(24).toLongLong();
    const qint64 nonFiscal = driver.deviceInfo(25).toLongLong();
    const qint64 all = driver.deviceInfo(26).toLongLong();
    const qint64 shifts = driver.deviceInfo(27).toLongLong();
    if (fiscal != n)
        bad << u"driver: %1 fiscal documents, but %2 in the ЭКЛЗ journal"_s.arg(fiscal).arg(n);
    if (all != fiscal + nonFiscal)
        bad << u"driver: %1 documents, but %2 fiscal and %3 non-fiscal"_s.arg(all).arg(fiscal).arg(nonFiscal);
    if (shifts != qint64(records.fiscalMemory().size()))
        bad << u"driver: %1 shifts closed, but %2 Z reports in the fiscal memory"_s.arg(shifts).arg(
            records.fiscalMemory().size());
    const QString total = driver.textDeviceInfo(23);
    if (total != money(sales))
        bad << u"driver: sales total \"%1\", but the journal's sale receipts add up to %2"_s.arg(
            total, money(sales));
    const int major = driver.deviceInfo(201).toInt();
    const int minor = driver.deviceInfo(202).toInt();
    // The last КПK is read from text answer 25 only for major 5 and up, or major 4 with a minor
    // other than 3.
    if (major >= 5 || (major == 4 && minor != 3)) {
        const QString kpk = driver.textDeviceInfo(25);
        if (kpk != QString::number(n))
            bad << u"driver: last КПК \"%1\", but %2 documents in the ЭКЛЗ journal"_s.arg(kpk).arg(n);
    }
    return bad;
}

} // namespace DeviceInvariants

// ---------------------------------------------------------------------------------------------------

DeviceWatch::DeviceWatch(const QString &databasePath) : m_records(databasePath) {}

void DeviceWatch::violation(const QString &text)
{
    // Without an onViolation callback, a violation is silently dropped.
    if (onViolation)
        onViolation(text);
}

void DeviceWatch::afterCall(const DriverCall &call)
{
    // Failed calls and calls whose name starts with "Get" are skipped and not counted in
    // m_checked.
    if (!call.error.isEmpty() || call.operation.startsWith(u"Get"_s))
        return;
    if (!m_records.open())
        return; // the device has not been created yet
    ++m_checked;
    const qint64 last = m_records.lastKpk();
    // On the first checked call m_lastKpk is -1, so neither branch runs. Entries already in the
    // journal then are never inspected here.
    if (m_lastKpk >= 0 && last < m_lastKpk) {
        violation(u"%1: the ЭКЛЗ journal went back from КПК %2 to %3"_s.arg(call.operation)
                      .arg(m_lastKpk)
                      .arg(last));
    } else if (m_lastKpk >= 0 && last > m_lastKpk) {
        qint64 expected = m_lastKpk + 1;
        // Entries after the last КПК seen must follow on consecutively. `expected` resyncs to each
        // entry, so one gap is reported once.
        for (const DeviceRecords::JournalEntry &e : m_records.journal(m_lastKpk + 1)) {
            if (e.kpk != expected)
                violation(u"%1: КПК %2 entered the journal after КПК %3"_s.arg(call.operation)
                              .arg(e.kpk)
                              .arg(expected - 1));
            expected = e.kpk + 1;
            if (!DeviceInvariants::hasPositions(e.type))
                continue;
            // A receipt can only enter the journal from an open document of its kind as it stood
            // after the previous checked call.
            if (!m_before.open || m_before.type != e.type) {
                violation(u"%1: receipt КПК %2 (kind %3) entered the journal, but no receipt of its kind was "
                          u"open"_s.arg(call.operation)
                              .arg(e.kpk)
                              .arg(e.type));
                continue;
            }
            // The observed sum is stored even when it disagrees, so checkRecords can report the
            // same receipt from its own side.
            m_totals.insert(e.kpk, m_before.linesSum);
            if (m_before.linesSum != e.total)
                violation(
                    u"%1: receipt КПК %2 (kind %3) closed with total %4, but its %5 lines added up to %6"_s
                        .arg(call.operation)
                        .arg(e.kpk)
                        .arg(e.type)
                        .arg(DeviceInvariants::money(e.total))
                        .arg(m_before.lines)
                        .arg(DeviceInvariants::money(m_before.linesSum)));
        }
    }
    m_lastKpk = last;

    const DeviceRecords::OpenDocument doc = m_records.openDocument();
    const bool wrongTotal = doc.open && DeviceInvariants::hasPositions(doc.type) && doc.total != doc.linesSum;
    const bool wrongBefore =
        m_before.open && DeviceInvariants::hasPositions(m_before.type) && m_before.total != m_before.linesSum;
    if (wrongTotal && !(wrongBefore && m_before.total == doc.total && m_before.linesSum == doc.linesSum))
        violation(
            u"%1: open receipt (kind %2) has total %3, but its %4 lines add up to %5"_s.arg(call.operation)
                .arg(doc.type)
                .arg(DeviceInvariants::money(doc.total))
                .arg(doc.lines)
                .arg(DeviceInvariants::money(doc.linesSum)));
    // Stray lines with no open document are likewise reported only when their count changed or a
    // document was open before.
    if (!doc.open && doc.lines != 0 && !(m_before.open == false && m_before.lines == doc.lines))
        violation(u"%1: no document open, but %2 document lines kept"_s.arg(call.operation).arg(doc.lines));
    // The open document is kept so the next call can be judged against this one.
    m_before = doc;
}
