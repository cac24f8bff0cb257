/*
 * Paints a square filled with one colour inside a plain box frame, its side as tall as a line of
 * the widget's font.
 */
#include "Indicator.h"

#include <QPainter>

Indicator::Indicator(QWidget *parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Indicator::setColor(const QColor &color)
{
    m_color = color;
    // update() schedules a repaint, so the new colour shows without the caller asking for one.
    update();
}

QSize Indicator::sizeHint() const
{
    const int side = fontMetrics().height();
    return {side, side};
}

void Indicator::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // Only the contents rect is filled, so the frame painted next keeps its border.
    painter.fillRect(contentsRect(), m_color);
    painter.end();
    QFrame::paintEvent(event);
}
