/*
 * Keeps a line edit and a spin box in step in both directions: typed text that parses to an
 * accepted number sets the spin box, and arrow steps rewrite the field. m_updating stops each
 * side's own change signal from echoing back. Deferred mode keeps unaccepted text on screen until
 * editing finishes and settle runs.
 */
#include "BoundUpDown.h"

#include "NumberConversions.h"

#include <QLineEdit>
#include <QSpinBox>

BoundUpDown::BoundUpDown(QLineEdit *field, QSpinBox *upDown, Display display)
    : BoundUpDown(field, upDown, upDown->minimum(), upDown->maximum(), display)
{
}

BoundUpDown::BoundUpDown(QLineEdit *field, QSpinBox *upDown, int acceptMin, int acceptMax, Display display)
    : QObject(field), m_field(field), m_upDown(upDown), m_acceptMin(acceptMin), m_acceptMax(acceptMax),
      m_display(display)
{
    connect(field, &QLineEdit::textChanged, this, &BoundUpDown::fieldEdited);
    connect(upDown, &QSpinBox::valueChanged, this, &BoundUpDown::stepped);
}

void BoundUpDown::showValue()
{
    const int value = m_upDown->value();
    const QString text =
        m_display == Display::LeadingBlank ? NumberConversions::numberDisplay(value) : QString::number(value);
    // Without the flag, setText would emit textChanged and re-enter fieldEdited with the program's
    // own text.
    m_updating = true;
    m_field->setText(text);
    m_updating = false;
}

void BoundUpDown::fallBackWhenEditingEnds()
{
    m_deferred = true;
    connect(m_field, &QLineEdit::editingFinished, this, &BoundUpDown::settle);
}

std::optional<qint32> BoundUpDown::accepted(const QString &text) const
{
    const std::optional<qint32> n = NumberConversions::leadingNumber32(text);
    // Both ranges apply, so a wider accepted range can never push the spin box past its own
    // limits.
    if (n && *n >= m_acceptMin && *n <= m_acceptMax && *n >= m_upDown->minimum() && *n <= m_upDown->maximum())
        return n;
    return std::nullopt;
}

void BoundUpDown::settle()
{
    const std::optional<qint32> n = accepted(m_field->text());
    // The field is left as typed when it already yields the current value: a typed "12.6" with 13
    // in the spin box stays "12.6".
    if (!n || *n != m_upDown->value())
        showValue();
}

void BoundUpDown::fieldEdited(const QString &text)
{
    if (m_updating)
        return;
    const std::optional<qint32> n = accepted(text);
    if (n) {
        // The flag stops stepped from rewriting the field while the user is still typing.
        m_updating = true;
        m_upDown->setValue(*n);
        m_updating = false;
        // A typed number stays as typed (a user typing "12.6" is not interrupted); text without a
        // number that still counts as 0 shows the value it gave.
        const QString typed = text.trimmed();
        if (!typed.isEmpty() && (typed.front().isDigit() || typed.front() == u'.' || typed.front() == u'-' ||
                                 typed.front() == u'+'))
            return;
    }
    // In deferred mode, unaccepted text stays until settle runs at the end of editing; otherwise
    // the field snaps back at once.
    if (!m_deferred)
        showValue();
}

void BoundUpDown::stepped(int)
{
    if (!m_updating)
        showValue();
}
