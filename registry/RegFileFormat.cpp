/*
 * Converts between a registry root's RegTree and the text format of the registry editor's .reg
 * files. parse decodes UTF-16LE with a byte order mark, or UTF-8, and checks the header. It then
 * takes logical lines from LineReader: section headers create or remove keys, value lines set or
 * erase values in the current key, and comment and blank lines go to CommentKeeper, which attaches
 * them to keys or to the tree's top. serialize walks the tree depth first and writes the header,
 * the top comments and a section per key with its comments back in place. Only strings, expandable
 * strings and DWORDs are accepted, and parse reports its first error with a line number.
 */
#include "RegFileFormat.h"

#include "RegTree.h"
#include "Registry.h"

#include <QStringDecoder>
#include <QStringList>
#include <algorithm>

namespace {

const QString kHeader = QStringLiteral("Windows Registry Editor Version 5.00");

// Keys nested deeper than the registry allows are written only where they hold something: their
// ancestors' sections follow from theirs, and writing every ancestor of a very deep key would take
// time and space in the square of its depth.
constexpr qsizetype kWrittenDepth = 512;

QString lineError(int line, const QString &why)
{
    return QStringLiteral("строка %1: %2").arg(line).arg(why);
}

// Reads a quoted string starting at text[pos] == '"'; pos ends after the closing quote.
bool readQuoted(QStringView text, qsizetype &pos, QString &out, QString &why)
{
    out.clear();
    ++pos;
    qsizetype chunk = pos; // the start of the text not copied yet
    while (pos < text.size()) {
        const QChar c = text.at(pos);
        if (c == QLatin1Char('"')) {
            out.append(text.mid(chunk, pos - chunk));
            ++pos;
            return true;
        }
        if (c == QLatin1Char('\\')) {
            // A backslash as the last character leaves the string unclosed, which is reported
            // below.
            if (pos + 1 >= text.size()) {
                break;
            }
            const QChar next = text.at(pos + 1);
            if (next != QLatin1Char('\\') && next != QLatin1Char('"')) {
                why = QStringLiteral("недопустимая escape-последовательность «\\%1» в строке в кавычках")
                          .arg(next);
                return false;
            }
            out.append(text.mid(chunk, pos - chunk));
            out.append(next);
            pos += 2;
            chunk = pos;
            continue;
        }
        ++pos;
    }
    why = QStringLiteral("нет закрывающей кавычки");
    return false;
}

// Blank data gives no bytes. Each comma-separated token must be one or two hex digits, so "0,ff"
// is accepted, while "100", an empty token between two commas, or a trailing comma is refused.
bool parseHexBytes(QStringView text, QByteArray &out, QString &why)
{
    out.clear();
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return true;
    }
    // Each byte takes about three characters ("ab,"), hence the reserve.
    out.reserve(trimmed.size() / 3 + 1);
    for (QStringView part : trimmed.tokenize(QLatin1Char(','))) {
        const QStringView byte = part.trimmed();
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

// The registry's strings end with a NUL, which is dropped; a NUL inside the data belongs to the value.
bool utf16FromBytes(const QByteArray &bytes, QString &out, QString &why)
{
    if (bytes.size() % 2 != 0) {
        why = QStringLiteral("нечётное число байтов в строке UTF-16");
        return false;
    }
    out.clear();
    out.reserve(bytes.size() / 2);
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        // Little-endian: bytes 41,00 give U+0041, and a final 00,00 pair gives the NUL dropped
        // below.
        out.append(QChar(char16_t(uchar(bytes.at(i)) | (uchar(bytes.at(i + 1)) << 8))));
    }
    if (out.endsWith(QChar(0))) {
        out.chop(1);
    }
    return true;
}

// Printable ASCII only: a tab, a line break, a control character or any non-ASCII character sends
// a string to hex(1).
bool isPlainText(const QString &s)
{
    return std::all_of(s.cbegin(), s.cend(),
                       [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; });
}

// Escapes only the backslash and the quote, the two escapes readQuoted accepts, so the written
// name or text reads back unchanged.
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

// "prefix" followed by the text's UTF-16LE bytes and a terminating NUL, comma-separated and wrapped as the
// registry editor wraps them.
void writeHex(QString &out, const QString &prefix, const QString &text)
{
    static const char digits[] = "0123456789abcdef";
    out += prefix;
    qsizetype lineLength = prefix.size();
    // One extra UTF-16 unit for the NUL: "ab" gives six bytes, 61,00,62,00,00,00.
    const qsizetype count = (text.size() + 1) * 2;
    for (qsizetype i = 0; i < count; ++i) {
        const uint unit = i / 2 < text.size() ? text.at(i / 2).unicode() : 0u;
        const uint byte = i % 2 == 0 ? unit & 0xff : unit >> 8;
        const bool last = i + 1 == count;
        const qsizetype length = last ? 2 : 3;
        // Every byte but the last takes three characters with its comma. Before a line would pass
        // 77 characters, it is broken with a backslash and the next is indented by two spaces;
        // LineReader joins such lines again on reading.
        if (lineLength + length > 77) {
            out += QStringLiteral("\\\n  ");
            lineLength = 2;
        }
        out += QLatin1Char(digits[byte >> 4]);
        out += QLatin1Char(digits[byte & 0xf]);
        if (!last) {
            out += QLatin1Char(',');
        }
        lineLength += length;
    }
}

void writeValue(QString &out, const QString &name, const RegistryValue &value)
{
    // The default value, held under an empty name, is written as @.
    const QString lhs = (name.isEmpty() ? QStringLiteral("@") : quoted(name)) + QLatin1Char('=');
    switch (value.type) {
    case RegistryValue::DWord:
        // Eight lowercase hex digits: 255 becomes dword:000000ff.
        out += lhs + QStringLiteral("dword:%1").arg(value.dword, 8, 16, QLatin1Char('0'));
        break;
    case RegistryValue::ExpandString:
        writeHex(out, lhs + QStringLiteral("hex(2):"), value.text);
        break;
    case RegistryValue::String:
        // Text the editor could misread (line breaks, non-ASCII in a file of unknown code page) goes as hex.
        if (isPlainText(value.text)) {
            out += lhs + quoted(value.text);
        } else {
            writeHex(out, lhs + QStringLiteral("hex(1):"), value.text);
        }
        break;
    }
    out += QLatin1Char('\n');
}

void writeLines(QString &out, const QStringList &lines)
{
    for (const QString &line : lines) {
        out += line + QLatin1Char('\n');
    }
}

// Puts comments back where parse found them: the leading lines above the header, each before-value
// comment above the value of its name in sorted order, then the comments whose value is gone and
// the trailing lines, and finally a blank line.
void writeSection(QString &out, const QString &path, const RegTree::Key &key)
{
    const RegTree::Comments *comments = key.comments.get();
    if (comments) {
        writeLines(out, comments->leading);
    }
    out += QLatin1Char('[') + path + QStringLiteral("]\n");
    // Records which before-value comments are already written, so none is written twice, and those
    // left over can be found after the values.
    std::vector<bool> placed(comments ? comments->beforeValue.size() : 0, false);
    for (const QString &name : key.sortedValueNames()) {
        for (size_t i = 0; i < placed.size(); ++i) {
            // Names match by RegNameEqual, not by exact text.
            if (!placed[i] && RegNameEqual()(comments->beforeValue[i].first, name)) {
                out += comments->beforeValue[i].second + QLatin1Char('\n');
                placed[i] = true;
            }
        }
        writeValue(out, name, key.values.at(name));
    }
    if (comments) {
        for (size_t i = 0; i < placed.size(); ++i) {
            if (!placed[i]) { // the value it stood before is gone
                out += comments->beforeValue[i].second + QLatin1Char('\n');
            }
        }
        writeLines(out, comments->trailing);
    }
    out += QLatin1Char('\n');
}

// Splits the text into logical lines: a line ending in a backslash continues (hex data) on the next.
class LineReader
{
public:
    explicit LineReader(const QString &text) : m_text(text) {}

    // The next logical line (trimmed) and the number of its first physical line; false at the end, or
    // with `why` when the last line continues into nothing.
    bool next(QStringView &line, int &number, QString &why)
    {
        QStringView physical;
        if (!nextPhysical(physical)) {
            return false;
        }
        number = m_number;
        line = physical.trimmed();
        // Comment and section lines never continue, so a backslash at the end of one stays part of
        // it.
        if (line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('[')) ||
            !line.endsWith(QLatin1Char('\\'))) {
            return true;
        }
        // The backslash is cut and each continuation is appended trimmed, so "hex(2):41,\"
        // followed by "  00" becomes "hex(2):41,00".
        m_joined = line.chopped(1).toString();
        for (;;) {
            QStringView more;
            if (!nextPhysical(more)) {
                why = QStringLiteral("после «\\» в конце строки нет продолжения");
                return false;
            }
            m_joined.append(more.trimmed());
            const QStringView joined = QStringView(m_joined).trimmed();
            if (!joined.endsWith(QLatin1Char('\\'))) {
                break;
            }
            // Cuts the buffer just before that backslash, together with any spaces after it, ready
            // for the next continuation.
            m_joined.truncate(joined.size() + (joined.data() - m_joined.constData()) - 1);
        }
        line = QStringView(m_joined).trimmed();
        return true;
    }

private:
    bool nextPhysical(QStringView &out)
    {
        // After a final newline m_pos equals the text's size, which yields one last empty line.
        // m_pos passes the size only after the last line, so "a\n" gives "a" and "", while "a"
        // gives just "a".
        if (m_pos > m_text.size()) {
            return false;
        }
        qsizetype end = m_text.indexOf(QLatin1Char('\n'), m_pos);
        if (end < 0) {
            end = m_text.size();
        }
        out = QStringView(m_text).mid(m_pos, end - m_pos);
        // In CRLF files the carriage return is cut, so lines compare as they do in LF files.
        if (out.endsWith(QLatin1Char('\r'))) {
            out.chop(1);
        }
        m_pos = end + 1;
        ++m_number;
        return true;
    }

    const QString &m_text;
    qsizetype m_pos = 0;
    // Counts physical lines, so a joined line reports the number of its first line.
    int m_number = 0;
    QString m_joined;
};

// Where comment lines go while the file is read: a block of comments directly above a section header
// leads that section; others stay with the section they stand in, or go to the top of the file.
class CommentKeeper
{
public:
    explicit CommentKeeper(RegTree &tree) : m_tree(tree) {}

    void comment(QStringView line) { m_pending.append(line.toString()); }
    // Marks where the latest block of comments begins: only the comments after the last blank line
    // lead a following section.
    void blank() { m_blockStart = m_pending.size(); }

    // A section header: `next` is the new section's key (null for a removal section).
    void section(RegTree::Key *current, RegTree::Key *next)
    {
        // For a new section, the comments before the latest blank stay with the current section
        // (or go to the top), and the rest lead the new section. For a removal section, all of
        // them stay behind. For example, ";a", a blank line, ";b", "[X]" leaves ;a trailing the
        // previous section and makes ;b lead X.
        const qsizetype split = next ? m_blockStart : m_pending.size();
        settle(current, m_pending.first(split));
        if (next && split < m_pending.size()) {
            next->ownComments().leading += m_pending.mid(split);
        }
        reset();
    }
    void value(RegTree::Key *current, const QString &name)
    {
        if (current && !m_pending.isEmpty()) {
            // Each pending line is paired with the value's name, so serialize can write it back
            // above that value.
            auto &before = current->ownComments().beforeValue;
            for (const QString &line : std::as_const(m_pending)) {
                before.emplace_back(name, line);
            }
        } else {
            settle(nullptr, m_pending);
        }
        reset();
    }
    void end(RegTree::Key *current)
    {
        // At the end of the file, the remaining comments trail the last section, or go to the top
        // when no section is open.
        settle(current, m_pending);
        reset();
    }

private:
    void settle(RegTree::Key *current, const QStringList &lines)
    {
        if (lines.isEmpty()) {
            return;
        }
        if (current) {
            current->ownComments().trailing += lines;
        } else {
            m_tree.topComments += lines;
        }
    }
    void reset()
    {
        m_pending.clear();
        m_blockStart = 0;
    }

    RegTree &m_tree;
    QStringList m_pending;
    qsizetype m_blockStart = 0;
};

} // namespace

bool RegFileFormat::parse(const QByteArray &data, const QString &rootName, RegTree &tree, QString *error)
{
    // tree is reset first, so after a failure it holds what was read up to the bad line. Empty
    // data gives an empty tree and needs no header.
    tree = RegTree();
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
        // Half of a character's pair alone: the text cannot be written back as it was read.
        int line = 1;
        // Lines are counted here so the error can name the line of the lone surrogate. A high
        // surrogate followed by a low one forms a pair, and both are skipped.
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c == u'\n')
                ++line;
            if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                ++i;
                continue;
            }
            if (c.isSurrogate())
                return fail(line, QStringLiteral("файл в UTF-16 с непарным суррогатом U+%1")
                                      .arg(QString::number(c.unicode(), 16).toUpper()));
        }
    } else {
        QStringDecoder decoder(QStringDecoder::Utf8);
        // A UTF-8 byte order mark is dropped before decoding; any invalid sequence fails the whole
        // file.
        text =
            decoder(data.startsWith("\xef\xbb\xbf") ? QByteArrayView(data).sliced(3) : QByteArrayView(data));
        if (decoder.hasError()) {
            return fail(1, QStringLiteral("файл не в кодировке UTF-8"));
        }
    }

    LineReader reader(text);
    QStringView t;
    int number = 0;
    QString why;
    // next fails here only when the first line ends in a backslash with nothing after it.
    if (!reader.next(t, number, why)) {
        return fail(1, why);
    }
    if (t != kHeader) {
        return fail(1, QStringLiteral("нет заголовка «%1»").arg(kHeader));
    }

    const QString &root = rootName;
    CommentKeeper comments(tree);
    RegTree::Key *current = nullptr; // the current section's key; null outside a section
    QString name;
    QString string;
    QByteArray bytes;
    while (reader.next(t, number, why)) {
        if (t.isEmpty()) {
            comments.blank();
            continue;
        }
        if (t.startsWith(QLatin1Char(';'))) {
            comments.comment(t);
            continue;
        }
        // A section header: "[ROOT\A]" creates key A, "[-ROOT\A]" removes it, and the first
        // segment must name this root in any letter case.
        if (t.startsWith(QLatin1Char('['))) {
            if (!t.endsWith(QLatin1Char(']'))) {
                return fail(number, QStringLiteral("нет закрывающей «]» у имени раздела"));
            }
            QStringView path = t.mid(1, t.size() - 2);
            const bool removal = path.startsWith(QLatin1Char('-'));
            if (removal) {
                path = path.mid(1);
            }
            // Without a backslash the section is the root itself, and keyPath stays empty.
            // "[ROOT\A\\B]" fails on its empty middle segment.
            const qsizetype firstEnd = path.indexOf(QLatin1Char('\\'));
            const QStringView first = firstEnd < 0 ? path : path.left(firstEnd);
            if (first.compare(root, Qt::CaseInsensitive) != 0) {
                return fail(number, QStringLiteral("раздел «%1» не относится к %2").arg(path, root));
            }
            const QStringView keyPath = firstEnd < 0 ? QStringView() : path.mid(firstEnd + 1);
            if (firstEnd >= 0) {
                for (QStringView segment : keyPath.tokenize(QLatin1Char('\\'))) {
                    if (segment.isEmpty()) {
                        return fail(number, QStringLiteral("пустое имя раздела в «%1»").arg(path));
                    }
                }
            }
            if (removal) {
                // The removal's pending comments stay behind. With current null, a value line
                // before the next section is refused as outside a section.
                comments.section(current, nullptr);
                tree.removeKey(keyPath);
                current = nullptr;
            } else {
                RegTree::Key *next = tree.create(keyPath);
                comments.section(current, next);
                current = next;
            }
            continue;
        }

        // A value: "Name"=data or @=data
        qsizetype pos = 0;
        name.clear();
        // @ names the default value, held under an empty name; a quoted empty name is refused, so
        // the default value has a single spelling.
        if (t.startsWith(QLatin1Char('@'))) {
            pos = 1;
        } else if (t.startsWith(QLatin1Char('"'))) {
            if (!readQuoted(t, pos, name, why)) {
                return fail(number, why);
            }
            if (name.isEmpty()) {
                return fail(number,
                            QStringLiteral("пустое имя значения (значение по умолчанию пишется как @)"));
            }
        } else {
            return fail(number, QStringLiteral("ожидается раздел [...], \"Имя\"=... или @=..."));
        }
        // Spaces may stand between the name and =.
        while (pos < t.size() && t.at(pos).isSpace()) {
            ++pos;
        }
        if (pos >= t.size() || t.at(pos) != QLatin1Char('=')) {
            return fail(number, QStringLiteral("ожидается «=» после имени значения"));
        }
        ++pos;
        const QStringView rhs = t.mid(pos).trimmed();
        // The line is checked up to its = before this, so a malformed line outside a section
        // reports its own error first.
        if (!current) {
            return fail(number, QStringLiteral("значение вне раздела"));
        }
        // Comments are attached even for a removal ("Name"=-). They are written back above a later
        // value of that name or, when none is left, at the section's end.
        comments.value(current, name);

        RegistryValue value;
        // Erases the value if present; erasing a missing value is not an error.
        if (rhs == QLatin1String("-")) {
            current->values.erase(name);
            continue;
        } else if (rhs.startsWith(QLatin1Char('"'))) {
            qsizetype p = 0;
            if (!readQuoted(rhs, p, string, why)) {
                return fail(number, why);
            }
            if (p != rhs.size()) {
                return fail(number, QStringLiteral("лишние символы после строки в кавычках"));
            }
            value = RegistryValue::string(string);
        } else if (rhs.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
            const QStringView digits = rhs.mid(6);
            bool ok = false;
            const uint v = digits.toUInt(&ok, 16);
            // Signs are refused explicitly, and at most eight digits fit, so dword:ffffffff is the
            // largest value.
            if (digits.isEmpty() || digits.size() > 8 || !ok || digits.startsWith(QLatin1Char('+')) ||
                digits.startsWith(QLatin1Char('-'))) {
                return fail(number, QStringLiteral("недопустимое значение dword «%1»").arg(digits));
            }
            value = RegistryValue::dwordValue(v);
        } else if (rhs.startsWith(QLatin1String("hex(2):"), Qt::CaseInsensitive) ||
                   rhs.startsWith(QLatin1String("hex(1):"), Qt::CaseInsensitive)) {
            // Both hex(1) and hex(2) hold UTF-16LE text after a seven-character prefix; the
            // prefix's fifth character tells them apart below.
            if (!parseHexBytes(rhs.mid(7), bytes, why) || !utf16FromBytes(bytes, string, why)) {
                return fail(number, why);
            }
            value = rhs.at(4) == QLatin1Char('2') ? RegistryValue::expandString(string)
                                                  : RegistryValue::string(string);
        } else if (rhs.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
            return fail(number, QStringLiteral("тип значения «%1» не поддерживается (поддерживаются строки, "
                                               "расширяемые строки и dword)")
                                    .arg(rhs.left(rhs.indexOf(QLatin1Char(':')) + 1)));
        } else {
            return fail(number, QStringLiteral("недопустимые данные значения «%1»").arg(rhs));
        }
        // A later line for a name already present replaces its data; emplace alone would keep the
        // old data.
        const auto it = current->values.find(name);
        if (it != current->values.end()) {
            it->second = std::move(value); // the first spelling stays
        } else {
            current->values.emplace(name, std::move(value));
        }
    }
    // The loop also ends when next fails on a dangling continuation. why is set only in that case,
    // because every other failure has already returned.
    if (!why.isEmpty()) {
        return fail(number, why);
    }
    comments.end(current);
    return true;
}

QByteArray RegFileFormat::serialize(const QString &rootName, const RegTree &tree)
{
    // Uses its own stack instead of recursion, so a deep tree cannot exhaust the call stack.
    // Children are pushed in reverse, so the first in sorted order is popped and written first.
    QString out = kHeader + QStringLiteral("\n\n");
    if (!tree.topComments.isEmpty()) {
        writeLines(out, tree.topComments);
        out += QLatin1Char('\n');
    }
    // Depth first, children in order; `path` holds the current key's path, `lengths` its ancestors'.
    struct Item
    {
        const QString *name;
        const RegTree::Key *key;
        qsizetype depth;
    };
    std::vector<Item> stack{{nullptr, &tree.root(), 0}};
    std::vector<qsizetype> lengths;
    QString path = rootName;
    while (!stack.empty()) {
        const Item item = stack.back();
        stack.pop_back();
        if (item.name) {
            // Cuts path back to the parent's recorded length, then adds the name. After
            // ROOT\A\C\D, a sibling B at depth 2 cuts to lengths[1], the length of ROOT\A, giving
            // ROOT\A\B.
            path.truncate(lengths[size_t(item.depth - 1)]);
            path += QLatin1Char('\\') + *item.name;
        }
        if (lengths.size() <= size_t(item.depth)) {
            lengths.resize(size_t(item.depth) + 1);
        }
        lengths[size_t(item.depth)] = path.size();

        const RegTree::Key &key = *item.key;
        const bool holds = !key.values.empty() || key.comments;
        // The root's section is written only when it holds values or comments. Any other key is
        // written when it holds something, has no children (so it survives a reload), or lies no
        // deeper than kWrittenDepth. Deeper empty ancestors follow from their descendants'
        // sections.
        if (item.depth == 0 ? holds : (holds || item.depth <= kWrittenDepth || key.children.empty())) {
            writeSection(out, path, key);
        }
        const auto children = key.sortedChildren();
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            stack.push_back({it->first, it->second, item.depth + 1});
        }
    }
    // Written as UTF-8 without a byte order mark, which parse reads back.
    return out.toUtf8();
}
