/*
 * Splits a growing tape into documents in one pass, with the state machine in append. Outside
 * waits for an opening rule of '=' or '-'. Document and ShiftNote extend the last document until
 * the matching rule closes it, and Copy passes over a journal copy printed inside an ЭКЛЗ report
 * until its own '=' rule. open starts each document record and describe fills in its number, time,
 * total and kind from its lines. Byte positions come from the follower's line ends, or are counted
 * as UTF-8 plus one line break. clear puts every field back to its initial value.
 */
#include "TapeIndex.h"

#include "DeviceModel.h"
#include "DocumentKind.h"
#include "PaperTape.h"

#include <QRegularExpression>

namespace {

bool isRule(const QString &line, QChar c)
{
    // The size test turns most lines away before the comparison with the rule.
    return line.size() == PaperTape::Width && line == PaperTape::rule(c);
}

bool isDocumentTitle(const QString &text)
{
    // Kinds 1 through 9 are the ones compared.
    for (int kind = 1; kind <= 9; ++kind)
        if (text == DocumentKind::title(kind))
            return true;
    return false;
}

const QRegularExpression &reportTitle()
{
    // Static, so the pattern is compiled once for every line of every tape.
    static const QRegularExpression re(QStringLiteral(
        "^(СУТОЧНЫЙ ОТЧЕТ|ОТЧЕТ |ОТКРЫТИЕ СМЕНЫ|ЗАКРЫТИЕ СМЕНЫ|АКТИВИЗАЦИЯ ЭКЛЗ|ТЕСТ |ПРОБНЫЙ ЧЕК|"
        "НЕФИСКАЛЬНЫЙ ДОКУМЕНТ|НАЛОГОВ|КОНТРОЛЬНАЯ ЛЕНТА|ИТОГИ СМЕНЫ|ИТОГ АКТИВИЗАЦИИ|"
        "ДОКУМЕНТ ПО НОМЕРУ)"));
    return re;
}

} // namespace

// Documents share their kinds and times (a long tape repeats them): one copy of each text is kept.
QString TapeIndex::shared(const QString &text)
{
    // QSet::insert returns the element already stored when an equal one is there, so equal texts
    // share one string's data.
    return *m_texts.insert(text);
}

void TapeIndex::clear()
{
    *this = TapeIndex();
}

void TapeIndex::open(int line, qint64 byte)
{
    TapeDocument d;
    d.firstLine = line;
    d.lastLine = line;
    d.firstByte = byte;
    // append has already moved m_bytes past the opening rule, so a new document ends after its
    // rule line.
    d.endByte = m_bytes;
    // A pending ДУБЛИКАТ marker goes to this document and is used up.
    if (m_duplicate)
        d.kind = QStringLiteral("ДУБЛИКАТ");
    m_duplicate = false;
    m_documents.push_back(d);
    // The first line after the rule is numbered 1, the one describe checks for an ЭКЛЗ line.
    m_lineInDocument = 0;
    m_eklzReport = false;
}

void TapeIndex::describe(TapeDocument &d, const QString &line)
{
    static const QRegularExpression number(QStringLiteral("ДОК\\. N (\\d+)"));
    static const QRegularExpression time(QStringLiteral("(\\d\\d\\.\\d\\d\\.\\d\\d)\\s+(\\d\\d:\\d\\d)"));
    static const QRegularExpression total(QStringLiteral("^ИТОГ\\s+\\*?(-?\\d+\\.\\d\\d)$"));
    static const QRegularExpression eklz(QStringLiteral("^ЭКЛЗ \\d+$"));
    const QString text = PaperTape::withoutBoldMarker(line).trimmed();
    // Each pattern is tried only on a line that can hold it: a long tape is read line by line.
    if (m_lineInDocument == 1 && text.startsWith(QStringLiteral("ЭКЛЗ ")) && eklz.match(text).hasMatch()) {
        m_eklzReport = true;
        d.kind = QStringLiteral("ЭКЛЗ");
        return;
    }
    // The first match wins for the number, the time and the total, and later lines are not matched
    // against them again.
    if (d.number.isEmpty() && text.contains(QStringLiteral("ДОК. N"))) {
        const auto m = number.match(text);
        if (m.hasMatch())
            d.number = m.captured(1);
    }
    if (d.time.isEmpty() && text.contains(u':')) {
        const auto m = time.match(text);
        if (m.hasMatch())
            d.time = shared(m.captured(1) + u' ' + m.captured(2));
    }
    if (d.total.isEmpty() && text.startsWith(QStringLiteral("ИТОГ"))) {
        const auto m = total.match(text);
        if (m.hasMatch())
            d.total = m.captured(1);
    }
    // A cancellation is added to the kind: "ПРОДАЖА" becomes "ПРОДАЖА, чек аннулирован".
    if (text == QStringLiteral("ЧЕК АННУЛИРОВАН") || text == QStringLiteral("АВАРИЙНАЯ ОТМЕНА ЧЕКА")) {
        d.kind = shared(d.kind + QStringLiteral(", ") + text.toLower());
        return;
    }
    // Titles are capital letters: a line with a small letter is none.
    for (QChar c : text)
        if (c.isLower())
            return;
    const bool title = isDocumentTitle(text) || reportTitle().match(text).hasMatch();
    if (!title)
        return;
    // The first title sets the kind. Later titles only extend an ЭКЛЗ or ДУБЛИКАТ kind, as in
    // "ДУБЛИКАТ: ПРОДАЖА", and are otherwise ignored.
    if (d.kind.isEmpty())
        d.kind = shared(text);
    else if (d.kind == QStringLiteral("ЭКЛЗ") || d.kind == QStringLiteral("ДУБЛИКАТ"))
        d.kind = shared(d.kind + QStringLiteral(": ") + text);
}

size_t TapeIndex::append(const QStringList &lines, const QList<qint64> &ends)
{
    // Only the last document ever changes, and new ones go after it, so the smallest index touched
    // is the first changed. With 5 documents, where the last grows and 2 new ones open, the result
    // is 4.
    size_t changed = m_documents.size();
    const auto touch = [&] { changed = std::min(changed, m_documents.size() - 1); };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        const int at = m_lines++;
        const qint64 start = m_bytes;
        // The follower's end is the true offset. Without one, the end is derived: a 3-byte line
        // starting at 100 ends at 104.
        m_bytes = i < ends.size() ? ends.at(i) : m_bytes + DeviceModel::utf8Size(line) + 1;
        switch (m_state) {
        case State::Outside:
            if (isRule(line, u'=')) {
                open(at, start);
                m_state = State::Document;
                touch();
            } else if (isRule(line, u'-')) {
                open(at, start);
                m_state = State::ShiftNote;
                touch();
            } else if (line.trimmed() == QStringLiteral("ДУБЛИКАТ")) {
                // Printed before and after the copy: the one right after it closes it.
                const bool closesCopy = !m_documents.empty() && m_documents.back().lastLine == at - 1 &&
                                        m_documents.back().kind.startsWith(QStringLiteral("ДУБЛИКАТ"));
                if (!closesCopy)
                    m_duplicate = true;
            }
            break;
        case State::Document:
        case State::ShiftNote: {
            TapeDocument &d = m_documents.back();
            d.lastLine = at;
            d.endByte = m_bytes;
            ++m_lineInDocument;
            touch();
            // A document closes only on the kind of rule that opened it.
            const bool closing = m_state == State::Document ? isRule(line, u'=') : isRule(line, u'-');
            // In an ЭКЛЗ report, an '=' rule right after a "КПК " line opens a copy and does not
            // close the report.
            if (closing && m_state == State::Document && m_eklzReport &&
                m_previous.startsWith(QStringLiteral("КПК "))) {
                m_state = State::Copy; // a journal copy inside the report
            } else if (closing) {
                d.complete = true;
                m_state = State::Outside;
            } else {
                describe(d, line);
            }
            break;
        }
        case State::Copy:
            // Copy lines belong to the report but are not described. The next '=' returns to
            // Document, and the report needs another '=' to close.
            m_documents.back().lastLine = at;
            m_documents.back().endByte = m_bytes;
            touch();
            if (isRule(line, u'='))
                m_state = State::Document;
            break;
        }
        // Kept for the "КПК " test on the next rule.
        m_previous = line;
    }
    return changed;
}
