#pragma once

#include <QObject>
#include <optional>

class QLineEdit;
class QSpinBox;

// Keeps a number field and its spin control together. The arrows write the spin control's value into
// the field. On every change of the field's text, its leading number (full stop as the decimal separator,
// 0 when the text does not begin with a number, rounded half to even) becomes the spin control's value
// when it lies within the accepted range (the spin control's range unless given); otherwise the field
// falls back to the spin control's current value. So an emptied field, or a number out of range, shows
// the last valid number again and never reaches the driver: commands take the spin control's value.
// With fallBackWhenEditingEnds(), the fall-back waits until editing ends (the focus leaves the field, Enter,
// or settle() before a command), so that a user can empty the field and type a new number.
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
    // The fall-back waits until editing ends.
    void fallBackWhenEditingEnds();
    // Ends the editing: a field that does not hold an accepted number shows the spin control's value.
    void settle();

private:
    // The text's number when it is one the spin control takes.
    std::optional<qint32> accepted(const QString &text) const;
    void fieldEdited(const QString &text);
    void stepped(int value);

    QLineEdit *m_field;
    QSpinBox *m_upDown;
    int m_acceptMin;
    int m_acceptMax;
    Display m_display;
    bool m_updating = false;
    bool m_deferred = false;
};
