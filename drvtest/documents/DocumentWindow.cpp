/*
 * Helpers shared by the open-document windows. An event filter is parented to the dialog, so it is
 * deleted with the dialog, and eats a plain Escape before the dialog handles it. A check asks the
 * registrar whether a document is open. A loop fills each given field with the text of its
 * GetDocInfo value.
 */
#include "DocumentWindow.h"

#include "Driver.h"
#include "DriverValue.h"
#include "InfoNumbers.h"

#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace DocumentWindow {
namespace {

// Swallows a plain Escape that reaches the window (no field or list took it).
class EscapeFilter : public QObject
{
public:
    explicit EscapeFilter(QObject *window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // Only Escape with no modifier is eaten; Shift+Escape and every other key pass on to the
        // dialog.
        return key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
    }
};

} // namespace

void keepOpenOnEscape(QDialog *window)
{
    new EscapeFilter(window);
}

bool stillOpen(Driver &driver)
{
    return DriverValue::whole32(driver.deviceInfo(DeviceInfo::DocumentOpen)) != 0;
}

void showCounters(Driver &driver, std::initializer_list<Counter> counters)
{
    for (const Counter &c : counters)
        c.field->setText(driver.docInfo(c.number).toString());
}

} // namespace DocumentWindow
