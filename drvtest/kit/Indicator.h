#pragma once

#include <QColor>
#include <QFrame>

// A small coloured square that shows a state of the registrar. In a Designer form: a QFrame promoted
// to Indicator (header "Indicator.h").
class Indicator : public QFrame
{
    Q_OBJECT
public:
    explicit Indicator(QWidget *parent = nullptr);

    void setColor(const QColor &color);
    QColor color() const { return m_color; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color = QColor(128, 128, 128);
};
