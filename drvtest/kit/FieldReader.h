#pragma once

#include <QString>
#include <QVariant>
#include <optional>

class CommandRunner;
class QLineEdit;

// Reads the input fields of one command. The first field that does not convert is named in the status
// line ("Ошибка: в поле «Кол-во» ..."); from then on nothing more is read and ok() is false, so the
// command stops before its driver call: text that is not a number never reaches the driver.
class FieldReader
{
public:
    explicit FieldReader(const CommandRunner &run) : m_run(run) {}

    // Whole number by the regional rules (halves to even), 32-bit or 16-bit.
    qint32 whole32(const QLineEdit *field, const QString &label);
    qint16 whole16(const QLineEdit *field, const QString &label);
    // The number at the start of the text, full stop as the decimal separator, rounded to 16 bits.
    qint16 leading16(const QLineEdit *field, const QString &label);
    // The same, rounded to 32 bits.
    qint32 leading32(const QLineEdit *field, const QString &label);
    // A number by the regional rules.
    double floating(const QLineEdit *field, const QString &label);
    // The text as typed, for a quantity the driver takes as text; it must still read as a number.
    QString numberText(const QLineEdit *field, const QString &label);
    // The same, but a field left empty (or blank) goes as it is.
    QString numberTextOrEmpty(const QLineEdit *field, const QString &label);
    // A quantity: a 32-bit whole number for registering an item, the text as typed for cancelling one
    // (a number by the regional rules or with a full stop: the driver reads either).
    QVariant quantity(const QLineEdit *field, const QString &label, bool asTyped);

    // Whether every field read so far converted.
    bool ok() const { return m_ok; }

private:
    // The value, or the type's zero after showing `refusal` (only the first refusal is shown).
    template <typename T> T take(const std::optional<T> &value, const QString &refusal);

    const CommandRunner &m_run;
    bool m_ok = true;
};
