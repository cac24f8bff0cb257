#pragma once

#include <QObject>

class QLineEdit;
class QSpinBox;

// Keeps a number field and its spin control together. The arrows write the spin control's value into
// the field. On every change of the field's text, its leading number (full stop as the decimal separator,
// 0 when the text does not begin with a number, rounded half to even) becomes the spin control's value
// when it lies within the accepted range (the spin control's range unless given); otherwise the field
// falls back to the spin control's current value. So an emptied field, or a number out of range, shows
// the last valid number again and never reaches the driver: commands take the spin control's value.
class BoundUpDown : public QObject
{
    Q_OBJECT
public:
    // How the spin control's value is written into the field.
    enum class Display {
        Digits,       // "12"
        LeadingBlank, // " 12" (the number display of the windows that use it)
    };

    BoundUpDown(QLineEdit *field, QSpinBox *upDown, Display display = Display::Digits);
    // With an accepted range narrower than the spin control's own.
    BoundUpDown(QLineEdit *field, QSpinBox *upDown, int acceptMin, int acceptMax,
                Display display = Display::Digits);

    // The field shows the spin control's value.
    void showValue();

private:
    void fieldEdited(const QString &text);
    void stepped(int value);

    QLineEdit *m_field;
    QSpinBox *m_upDown;
    int m_acceptMin;
    int m_acceptMax;
    Display m_display;
    bool m_updating = false;
};
