#pragma once

#include <QSpinBox>

// A spin control shown as its arrows alone, beside the text field it is bound to (see BoundUpDown).
// In a Designer form: a QSpinBox promoted to UpDown (header "UpDown.h").
class UpDown : public QSpinBox
{
    Q_OBJECT
public:
    explicit UpDown(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};
