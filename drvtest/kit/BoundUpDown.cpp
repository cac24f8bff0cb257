#include "BoundUpDown.h"

#include "NumberConversions.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSpinBox>

namespace {

// The layout (`layout` or one inside it) that holds `widget` directly.
QLayout *layoutHolding(QLayout *layout, const QWidget *widget)
{
    if (!layout)
        return nullptr;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == widget)
            return layout;
        if (QLayout *inner = layoutHolding(item->layout(), widget))
            return inner;
    }
    return nullptr;
}

// Puts the arrows against the field's right edge, the two as one control in the field's place: a
// layout's spacing or a column wider than the field would otherwise part them.
void joinArrows(QLineEdit *field, QSpinBox *upDown)
{
    QWidget *parent = field->parentWidget();
    if (!parent || upDown->parentWidget() != parent)
        return;
    QLayout *fieldLayout = layoutHolding(parent->layout(), field);
    QLayout *upDownLayout = layoutHolding(parent->layout(), upDown);
    if (!fieldLayout || !upDownLayout)
        return;
    // Their names as a screen reader announces them, which the label they leave behind gave them.
    for (QWidget *w : {static_cast<QWidget *>(field), static_cast<QWidget *>(upDown)}) {
        if (!w->accessibleName().isEmpty())
            continue;
        if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w))
            w->setAccessibleName(iface->text(QAccessible::Name).trimmed());
    }
    // Where the two stand in the focus chain: put back after the move.
    QWidget *before = field->previousInFocusChain();
    auto *pair = new QWidget(parent);
    pair->setObjectName(field->objectName() + QStringLiteral("Pair"));
    pair->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    delete fieldLayout->replaceWidget(field, pair);
    upDownLayout->removeWidget(upDown);
    auto *row = new QHBoxLayout(pair);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(field);
    row->addWidget(upDown);
    if (parent->isVisible())
        pair->show();
    if (before && before != field) {
        QWidget::setTabOrder(before, field);
        QWidget::setTabOrder(field, upDown);
    }
}

} // namespace

BoundUpDown::BoundUpDown(QLineEdit *field, QSpinBox *upDown, Display display)
    : BoundUpDown(field, upDown, upDown->minimum(), upDown->maximum(), display)
{
}

BoundUpDown::BoundUpDown(QLineEdit *field, QSpinBox *upDown, int acceptMin, int acceptMax, Display display)
    : QObject(field), m_field(field), m_upDown(upDown), m_acceptMin(acceptMin), m_acceptMax(acceptMax),
      m_display(display)
{
    joinArrows(field, upDown);
    connect(field, &QLineEdit::textChanged, this, &BoundUpDown::fieldEdited);
    connect(upDown, &QSpinBox::valueChanged, this, &BoundUpDown::stepped);
}

void BoundUpDown::showValue()
{
    const int value = m_upDown->value();
    const QString text =
        m_display == Display::LeadingBlank ? NumberConversions::numberDisplay(value) : QString::number(value);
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
    if (n && *n >= m_acceptMin && *n <= m_acceptMax && *n >= m_upDown->minimum() && *n <= m_upDown->maximum())
        return n;
    return std::nullopt;
}

void BoundUpDown::settle()
{
    const std::optional<qint32> n = accepted(m_field->text());
    if (!n || *n != m_upDown->value())
        showValue();
}

void BoundUpDown::fieldEdited(const QString &text)
{
    if (m_updating)
        return;
    const std::optional<qint32> n = accepted(text);
    if (n) {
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
    if (!m_deferred)
        showValue();
}

void BoundUpDown::stepped(int)
{
    if (!m_updating)
        showValue();
}
