/*
 * Reads input fields through NumberConversions. Each reader hands its converted value and a
 * refusal text to take(), which keeps the state across reads.
 */
#include "FieldReader.h"

#include "CommandRunner.h"
#include "NumberConversions.h"

#include <QLineEdit>
#include <QLocale>

namespace NC = NumberConversions;

template <typename T> T FieldReader::take(const std::optional<T> &value, const QString &refusal)
{
    // After a first refusal, later reads return the type's zero and show nothing, so the status
    // line keeps naming the first failed field.
    if (!m_ok)
        return T();
    // An empty optional means the text did not convert: ok() turns false for good and this refusal
    // is shown.
    if (!value) {
        m_ok = false;
        m_run.show(refusal);
        return T();
    }
    return *value;
}

qint32 FieldReader::whole32(const QLineEdit *field, const QString &label)
{
    return take(NC::wholeNumber32(field->text()), NC::notWholeNumber(label));
}

qint16 FieldReader::whole16(const QLineEdit *field, const QString &label)
{
    return take(NC::wholeNumber16(field->text()), NC::notWholeNumber16(label));
}

qint16 FieldReader::leading16(const QLineEdit *field, const QString &label)
{
    return take(NC::leadingNumber16(field->text()), NC::notWholeNumber16(label));
}

qint32 FieldReader::leading32(const QLineEdit *field, const QString &label)
{
    return take(NC::leadingNumber32(field->text()), NC::notWholeNumber(label));
}

double FieldReader::floating(const QLineEdit *field, const QString &label)
{
    return take(NC::floating(field->text()), NC::notNumber(label));
}

QString FieldReader::numberText(const QLineEdit *field, const QString &label)
{
    const QString text = field->text();
    // floating() only checks the text; the text itself goes on unchanged, not the converted
    // number.
    return take(NC::floating(text) ? std::optional(text) : std::nullopt, NC::notNumber(label));
}

QString FieldReader::numberTextOrEmpty(const QLineEdit *field, const QString &label)
{
    // A blank field returns its own text, spaces included, without being checked, so it can never
    // be refused.
    return field->text().trimmed().isEmpty() ? field->text() : numberText(field, label);
}

QVariant FieldReader::quantity(const QLineEdit *field, const QString &label, bool asTyped)
{
    // Registering an item takes a 32-bit whole number, refused with the whole-number wording.
    if (!asTyped)
        return QVariant::fromValue(whole32(field, label));
    // The text goes as typed; a number with the regional separator or with a full stop reads as one.
    const QString text = field->text();
    const bool number = NC::floating(text) || NC::floating(text, QLocale::c());
    // The refusal here names a number, not a whole number.
    return take(number ? std::optional(text) : std::nullopt, NC::notNumber(label));
}
