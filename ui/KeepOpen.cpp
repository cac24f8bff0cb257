/*
 * Installs, as a child of the dialog, a filter that swallows bare Escape presses.
 */
#include "KeepOpen.h"

#include <QDialog>
#include <QKeyEvent>

namespace {

class EscapeFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            // Only Escape with no modifier is eaten; Shift+Escape and all other keys reach the
            // dialog as usual.
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
                key->accept();
                return true;
            }
        }
        return false;
    }
};

} // namespace

void keepOpenOnEscape(QDialog *dialog)
{
    dialog->installEventFilter(new EscapeFilter(dialog));
}
