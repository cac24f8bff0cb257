/*
 * Turns field text into numbers by two routes: floating() reads by the locale's rules with group
 * separators refused, and leadingNumber() scans a number off the start of the text with the full
 * stop as the decimal point. The whole-number variants of both routes pass through roundToRange(),
 * which rounds ties to even and refuses values outside the target type.
 */
#include "NumberConversions.h"

#include <cfenv>
#include <cmath>
#include <limits>

namespace NumberConversions {
namespace {

// Round half to even, as the regional conversions do, and check the range.
template <typename T> std::optional<T> roundToRange(double v)
{
    if (!std::isfinite(v))
        return std::nullopt;
    // For example, 2.5 gives 2, 3.5 gives 4, and 32767.5 gives 32768, which then fails the 16-bit
    // range check.
    const double r = std::nearbyint(v); // the default rounding mode: to nearest, ties to even
    if (r < double(std::numeric_limits<T>::min()) || r > double(std::numeric_limits<T>::max()))
        return std::nullopt;
    return T(r);
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
           c == QLatin1Char('\r');
}

} // namespace

std::optional<double> floating(const QString &text, const QLocale &locale)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Group separators are refused: "1,5" under a full-stop locale is a typing slip, not fifteen.
    QLocale strict = locale;
    strict.setNumberOptions(strict.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = strict.toDouble(t, &ok);
    // Any non-finite result is refused as well.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<qint32> wholeNumber32(const QString &text, const QLocale &locale)
{
    const auto v = floating(text, locale);
    return v ? roundToRange<qint32>(*v) : std::nullopt;
}

std::optional<qint16> wholeNumber16(const QString &text, const QLocale &locale)
{
    const auto v = floating(text, locale);
    return v ? roundToRange<qint16>(*v) : std::nullopt;
}

double leadingNumber(const QString &text)
{
    // Gather sign, digits, one full stop and an exponent, skipping blanks as they come.
    QString number;
    // For example, "  -1 2.5e3x" collects -, 1, 2, ., 5 (the blank inside is skipped), then the
    // exponent e3, giving -12500.
    int i = 0;
    const int n = int(text.size());
    auto skip = [&] {
        while (i < n && isBlank(text.at(i)))
            ++i;
    };
    skip();
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        number += text.at(i++);
    bool digits = false, dot = false;
    for (skip(); i < n; ++i, skip()) {
        const QChar c = text.at(i);
        // Only ASCII digits count; other Unicode digits end the number.
        if (c.isDigit() && c.unicode() < 128) {
            number += c;
            digits = true;
        } else if (c == QLatin1Char('.') && !dot) {
            number += c;
            dot = true;
        } else {
            break;
        }
    }
    // A lone sign or a lone full stop has no digits and reads as 0.
    if (!digits)
        return 0.0;
    // The exponent is kept only when digits follow it, and no blanks are skipped inside it, so
    // "3e" reads as 3.
    if (i < n && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        QString exponent = QStringLiteral("e");
        int j = i + 1;
        if (j < n && (text.at(j) == QLatin1Char('-') || text.at(j) == QLatin1Char('+')))
            exponent += text.at(j++);
        bool expDigits = false;
        while (j < n && text.at(j).isDigit() && text.at(j).unicode() < 128) {
            exponent += text.at(j++);
            expDigits = true;
        }
        if (expDigits)
            number += exponent;
    }
    bool ok = false;
    const double v = QLocale::c().toDouble(number, &ok);
    return ok ? v : 0.0;
}

std::optional<qint16> leadingNumber16(const QString &text)
{
    return roundToRange<qint16>(leadingNumber(text));
}

std::optional<qint32> leadingNumber32(const QString &text)
{
    return roundToRange<qint32>(leadingNumber(text));
}

QString numberDisplay(qint64 value)
{
    // A blank where a minus would go keeps signed and unsigned values aligned: 5 gives " 5" and -5
    // gives "-5".
    return value < 0 ? QString::number(value) : QLatin1Char(' ') + QString::number(value);
}

QString notWholeNumber(const QString &label)
{
    return QStringLiteral("Ошибка: в поле «%1» должно быть целое число.").arg(label);
}

QString notWholeNumber16(const QString &label)
{
    return QStringLiteral("Ошибка: в поле «%1» должно быть целое число от -32768 до 32767.").arg(label);
}

QString notNumber(const QString &label)
{
    return QStringLiteral("Ошибка: в поле «%1» должно быть число.").arg(label);
}

} // namespace NumberConversions
