/*
 * Reads and writes driver calls as one-line text of the form OPERATION TYPE:VALUE … => RESULT
 * OUTPUTS, and turns a finished call into JSON. Parsing runs in this order: tokenize splits the
 * line at blanks outside quotes and stops at '#'. The operation name is then checked, and
 * parseArgument reads each token, with an unquoted => switching from arguments to the recorded
 * result and by-reference outputs. Writing goes the other way through typeOf, plainText and
 * quoteIfNeeded, which quotes and escapes what tokenize would otherwise split or cut off. Password
 * and card-number positions come from OperationCatalogue and are masked in formatCall and toJson.
 */
#include "CallSyntax.h"

#include "CardNumber.h"
#include "OperationCatalogue.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace CallSyntax {
namespace {

// One blank-separated word after unquoting; quotes may cover only part of it, as in s:"a b", which
// gives the text s:a b with quoted set.
struct Token
{
    QString text;
    bool quoted = false; // some of it was in quotes: never the "=>" separator
};

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Only the Cc category matches, so format and other invisible characters are not treated as
// controls here.
bool isControl(QChar c)
{
    return c.category() == QChar::Other_Control;
}

// A control character written as \n, \t, \r or \xHH; empty for any other character.
QString controlEscape(QChar c)
{
    if (c == u'\n')
        return u"\\n"_s;
    if (c == u'\t')
        return u"\\t"_s;
    if (c == u'\r')
        return u"\\r"_s;
    if (isControl(c))
        return u"\\x"_s + QString::number(c.unicode(), 16).rightJustified(2, u'0');
    return QString();
}

// Splits a line at blanks outside quotes, unquoting; stops at '#' outside quotes.
std::optional<QList<Token>> tokenize(const QString &line, QString *error)
{
    QList<Token> tokens;
    Token current;
    bool inToken = false;
    bool inQuotes = false;
    // A quote may open in the middle of a token without splitting it, and quote state carries
    // across blanks.
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (inQuotes) {
            if (c == u'"') {
                inQuotes = false;
            } else if (c == u'\\' && i + 1 < line.size()) {
                const QChar e = line.at(++i);
                // \x needs exactly two hex digits; with fewer, the x is kept as a plain character,
                // so \xg gives xg.
                if (e == u'x' && i + 2 < line.size() && isHexDigit(line.at(i + 1)) &&
                    isHexDigit(line.at(i + 2))) {
                    current.text += QChar(char16_t(line.mid(i + 1, 2).toUInt(nullptr, 16)));
                    i += 2;
                } else {
                    current.text += e == u'n' ? u'\n' : e == u't' ? u'\t' : e == u'r' ? u'\r' : e;
                }
            } else {
                current.text += c;
            }
            continue;
        }
        // Outside quotes, '#' ends the line as a comment; inside quotes it is literal.
        if (c == u'#')
            break;
        if (c.isSpace()) {
            if (inToken)
                tokens << current;
            current = Token();
            inToken = false;
            continue;
        }
        inToken = true;
        if (c == u'"') {
            inQuotes = true;
            current.quoted = true;
        } else {
            current.text += c;
        }
    }
    if (inQuotes) {
        *error = u"кавычка не закрыта"_s;
        return std::nullopt;
    }
    if (inToken)
        tokens << current;
    return tokens;
}

// Surrounding blanks are allowed; text that is not an integer or lies outside [min, max] gives
// nullopt, never a clamped value.
std::optional<qint64> parseInteger(const QString &text, qint64 min, qint64 max)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok || v < min || v > max)
        return std::nullopt;
    return v;
}

// LongLong is written as i4, and any type not listed, including strings and an invalid QVariant,
// as s.
QString typeOf(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Short:
        return u"i2"_s;
    case QMetaType::Int:
    case QMetaType::LongLong:
        return u"i4"_s;
    case QMetaType::Double:
    case QMetaType::Float:
        return u"r8"_s;
    case QMetaType::Bool:
        return u"b"_s;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return u"dt"_s;
    default:
        return u"s"_s;
    }
}

QString plainText(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // 17 significant digits let the r8 parser read back the same double.
        return QString::number(v.toDouble(), 'g', 17);
    case QMetaType::Bool:
        return v.toBool() ? u"true"_s : u"false"_s;
    case QMetaType::QDateTime:
        return v.toDateTime().toString(Qt::ISODateWithMs);
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate);
    default:
        return v.toString();
    }
}

QString quoteIfNeeded(const QString &text)
{
    bool plain = true;
    for (const QChar c : text)
        if (c.isSpace() || c == u'"' || c == u'\\' || c == u'#' || !c.isPrint())
            plain = false;
    // A bare => would otherwise look like the result separator.
    if (text == u"=>"_s)
        plain = false;
    if (plain)
        return text;
    QString out = u"\""_s;
    for (const QChar c : text) {
        const QString escape = controlEscape(c);
        // Quote and backslash get a backslash; controls take controlEscape's form, such as \t for
        // a tab, so the quoted text stays on one line.
        if (c == u'"' || c == u'\\')
            out += u'\\' + QString(c);
        else
            out += escape.isEmpty() ? QString(c) : escape;
    }
    return out + u'"';
}

QJsonValue jsonValue(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::LongLong:
        return QJsonValue(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // JSON has no NaN or infinity, so those go out as their text.
        return std::isfinite(d) ? QJsonValue(d) : QJsonValue(plainText(v));
    }
    case QMetaType::Bool:
        return QJsonValue(v.toBool());
    // An invalid QVariant, such as a missing result, becomes JSON null.
    case QMetaType::UnknownType:
        return QJsonValue();
    default:
        return QJsonValue(plainText(v));
    }
}

} // namespace

QVariant shownArgument(const QString &operation, int index, const QVariant &value)
{
    if (isCardNumber(operation, index) && value.typeId() == QMetaType::QString)
        return CardNumber::masked(value.toString());
    return value;
}

bool isPassword(const QString &operation, int index)
{
    // An operation absent from the catalogue, or one with a negative password index, has no
    // password position.
    const OperationCatalogue::Operation *op = OperationCatalogue::find(operation);
    return op && op->password >= 0 && op->password == index;
}

bool isCardNumber(const QString &operation, int index)
{
    const OperationCatalogue::Operation *op = OperationCatalogue::find(operation);
    return op && op->cardNumber >= 0 && op->cardNumber == index;
}

bool namesLocalFile(const QString &operation)
{
    const OperationCatalogue::Operation *op = OperationCatalogue::find(operation);
    return op && op->namesLocalFile;
}

QString escapedControls(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const QString escape = controlEscape(c);
        if (escape.isEmpty())
            out += c;
        else
            out += escape;
    }
    return out;
}

QString operationNameError(const QString &operation)
{
    // A colon would make the name read like a TYPE:VALUE argument.
    if (operation.isEmpty() || operation.contains(u':'))
        return u"'%1': ожидается имя операции"_s.arg(operation);
    for (const QChar c : operation)
        if (isControl(c) || c.isSpace() || !c.isPrint())
            return u"'%1': в имени операции не может быть управляющих символов и пробелов"_s.arg(operation);
    return QString();
}

std::optional<Argument> parseArgument(const QString &token, QString *error)
{
    Argument arg;
    QString t = token;
    // The & is removed before the type is read, so &i4:5 gives byRef set and the value 5.
    if (t.startsWith(u'&')) {
        arg.byRef = true;
        t.remove(0, 1);
    }
    const qsizetype colon = t.indexOf(u':');
    // A missing colon or one at position 0, as in :5, fails; the type is matched
    // case-insensitively, so I4:7 is accepted.
    if (colon <= 0) {
        *error = u"'%1': ожидается ТИП:ЗНАЧЕНИЕ (i2, i4, r8, s, dt, b)"_s.arg(token);
        return std::nullopt;
    }
    const QString type = t.left(colon).toLower();
    const QString value = t.mid(colon + 1);
    if (type == u"i2"_s) {
        const auto v =
            parseInteger(value, std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max());
        if (!v) {
            *error = u"'%1': не целое число от -32768 до 32767"_s.arg(token);
            return std::nullopt;
        }
        arg.value = QVariant::fromValue(qint16(*v));
    } else if (type == u"i4"_s) {
        const auto v =
            parseInteger(value, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
        if (!v) {
            *error = u"'%1': не 32-битное целое число"_s.arg(token);
            return std::nullopt;
        }
        arg.value = QVariant::fromValue(qint32(*v));
    } else if (type == u"r8"_s) {
        bool ok = false;
        // The C locale makes the point the decimal separator whatever the user's locale; inf and
        // nan parse here but are refused.
        const double d = QLocale::c().toDouble(value.trimmed(), &ok);
        if (!ok || !std::isfinite(d)) {
            *error = u"'%1': не число (десятичный разделитель — точка)"_s.arg(token);
            return std::nullopt;
        }
        arg.value = d;
    } else if (type == u"s"_s) {
        // The string is kept untrimmed and may be empty: s: gives an empty string.
        arg.value = value;
    } else if (type == u"dt"_s) {
        QDateTime dt = QDateTime::fromString(value.trimmed(), Qt::ISODateWithMs);
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(value.trimmed(), Qt::ISODate), QTime(0, 0));
        if (!dt.isValid()) {
            *error = u"'%1': не дата ГГГГ-ММ-ДД или ГГГГ-ММ-ДДTчч:мм:сс"_s.arg(token);
            return std::nullopt;
        }
        arg.value = dt;
    } else if (type == u"b"_s) {
        const QString v = value.trimmed().toLower();
        if (v == u"true"_s || v == u"1"_s)
            arg.value = true;
        else if (v == u"false"_s || v == u"0"_s)
            arg.value = false;
        else {
            *error = u"'%1': ожидается true, false, 1 или 0"_s.arg(token);
            return std::nullopt;
        }
    } else {
        *error = u"'%1': неизвестный тип '%2' (i2, i4, r8, s, dt, b)"_s.arg(token, type);
        return std::nullopt;
    }
    return arg;
}

std::optional<Line> parseLine(const QString &text, int number, QString *error)
{
    error->clear();
    const auto tokens = tokenize(text, error);
    if (!tokens)
        return std::nullopt;
    // A blank or comment-only line gives nullopt with the error left empty, which is how callers
    // tell it from a bad line.
    if (tokens->isEmpty())
        return std::nullopt;
    Line line;
    line.number = number;
    line.operation = tokens->first().text;
    // A quoted first word is refused even when its text would be a valid name.
    if (tokens->first().quoted) {
        *error = u"'%1': ожидается имя операции"_s.arg(line.operation);
        return std::nullopt;
    }
    *error = operationNameError(line.operation);
    if (!error->isEmpty())
        return std::nullopt;
    qsizetype i = 1;
    for (; i < tokens->size(); ++i) {
        const Token &t = tokens->at(i);
        // Only an unquoted => separates; a quoted one has no colon and fails as an argument.
        if (!t.quoted && t.text == u"=>"_s)
            break;
        const auto arg = parseArgument(t.text, error);
        if (!arg)
            return std::nullopt;
        line.arguments << *arg;
    }
    if (i < tokens->size()) {
        line.recorded = true;
        ++i;
        if (i >= tokens->size()) {
            *error = u"после '=>' нет результата"_s;
            return std::nullopt;
        }
        const Token &result = tokens->at(i);
        // The words after ! are rejoined with single spaces, so the description's original spacing
        // is not kept.
        if (!result.quoted && result.text.startsWith(u'!')) {
            // A dispatch failure: the rest of the line is its description.
            QStringList words;
            words << result.text.mid(1);
            for (qsizetype k = i + 1; k < tokens->size(); ++k)
                words << tokens->at(k).text;
            line.error = words.join(u' ').trimmed();
            if (line.error.isEmpty())
                line.error = u"!"_s;
            return line;
        }
        // The result's & mark, if any, is parsed and dropped; only the value is kept.
        const auto r = parseArgument(result.text, error);
        if (!r)
            return std::nullopt;
        line.result = r->value;
        // Every token after the result is an output, kept in order with no link to an argument
        // position.
        for (++i; i < tokens->size(); ++i) {
            const auto out = parseArgument(tokens->at(i).text, error);
            if (!out)
                return std::nullopt;
            line.outputs << out->value;
        }
    }
    return line;
}

QString formatValue(const QVariant &value)
{
    return typeOf(value) + u':' + quoteIfNeeded(plainText(value));
}

QString formatToken(const QVariant &value)
{
    // Unlike formatValue, nothing is quoted, so a value with blanks, quotes or '#' would not
    // tokenize back as one word.
    return typeOf(value) + u':' + plainText(value);
}

QString formatCall(const DriverCall &call, const QList<bool> &byRef)
{
    QStringList parts{call.operation};
    for (qsizetype i = 0; i < call.arguments.size(); ++i) {
        // byRef may be shorter than the arguments; QList::value gives false past its end, so such
        // arguments print without &.
        const bool ref = byRef.value(i);
        const QString shown = isPassword(call.operation, int(i))
                                  ? typeOf(call.arguments.at(i)) + u':' + maskedPassword()
                                  : formatValue(shownArgument(call.operation, int(i), call.arguments.at(i)));
        parts << (ref ? u"&"_s : QString()) + shown;
    }
    parts << u"=>"_s;
    if (!call.error.isEmpty()) {
        // simplified() folds newlines and runs of blanks into single spaces so the call stays on
        // one line; after a failure no result or outputs are written.
        parts << u"!"_s + escapedControls(call.error.simplified());
        return parts.join(u' ');
    }
    parts << formatValue(call.result);
    // outputs is indexed like arguments and only by-reference positions are written, so Foo i4:1
    // &i4:2 with 7 written back prints Foo i4:1 &i4:2 => i4:0 i4:7.
    for (qsizetype i = 0; i < call.outputs.size(); ++i)
        if (byRef.value(i))
            parts << formatValue(shownArgument(call.operation, int(i), call.outputs.at(i)));
    return parts.join(u' ');
}

QJsonObject toJson(const DriverCall &call)
{
    QJsonArray args;
    // args takes its values from outputs, position by position, not from arguments, masking the
    // password and card number as formatCall does.
    for (qsizetype i = 0; i < call.outputs.size(); ++i)
        args << (isPassword(call.operation, int(i))
                     ? QJsonValue(maskedPassword())
                     : jsonValue(shownArgument(call.operation, int(i), call.outputs.at(i))));
    QJsonObject o{{u"op"_s, call.operation},
                  {u"args"_s, args},
                  {u"result"_s, call.error.isEmpty() ? jsonValue(call.result) : QJsonValue()},
                  {u"ms"_s, double(call.nanoseconds) / 1e6}};
    if (!call.error.isEmpty())
        o.insert(u"error"_s, call.error);
    return o;
}

} // namespace CallSyntax
