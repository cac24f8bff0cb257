#pragma once

#include <QLocale>
#include <QString>
#include <optional>

// Conversions of field text to the numbers the driver takes. Each returns nothing when the text does
// not convert (or the value does not fit), so that text that is not a number never reaches the driver.
namespace NumberConversions {

// Whole number: the text read by the regional number rules (regional decimal separator, optional
// sign, blanks around it ignored), rounded to the nearest whole number with halves to the even one.
std::optional<qint32> wholeNumber32(const QString &text, const QLocale &locale = QLocale());
std::optional<qint16> wholeNumber16(const QString &text, const QLocale &locale = QLocale());

// Leading number: the number at the start of the text, blanks skipped, the full stop as the only
// decimal separator whatever the locale; 0 when the text does not begin with a number.
double leadingNumber(const QString &text);
// The leading number rounded (halves to even) to a 16- or 32-bit integer; nothing when out of range.
std::optional<qint16> leadingNumber16(const QString &text);
std::optional<qint32> leadingNumber32(const QString &text);

// Floating: the text read as a double by the regional number rules.
std::optional<double> floating(const QString &text, const QLocale &locale = QLocale());

// Number display: decimal with a leading blank for zero and positive values, a minus for negative.
QString numberDisplay(qint64 value);

// Status-line texts for a field that does not convert; `label` is the field's caption.
QString notWholeNumber(const QString &label);
QString notWholeNumber16(const QString &label);
QString notNumber(const QString &label);

} // namespace NumberConversions
