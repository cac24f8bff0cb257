#include "ChildWindow.h"

#include "FirstShow.h"

#include <QDialog>

namespace ChildWindow {

int open(QDialog &dialog)
{
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setResult(0);
    showThenLoad(&dialog);
    // The loading may have closed it (a document the registrar ended meanwhile).
    if (!dialog.isVisible())
        return dialog.result();
    return dialog.exec();
}

} // namespace ChildWindow
