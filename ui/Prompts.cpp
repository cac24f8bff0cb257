/*
 * Supplies the Qt-backed prompt implementation and the static helpers of Prompts. Every message
 * box goes through ask(), which opens it window-modal through ChildWindow::open when it has a
 * parent and application-modal otherwise. The file dialogs do the same after converting their
 * pipe-separated filter with qtFilter(). instance() hands out the Qt implementation unless
 * setInstance() installed another.
 */
#include "Prompts.h"

#include "ChildWindow.h"

#include <QApplication>
#include <QFileDialog>
#include <QStringList>

namespace {

// Over its window alone when it has one (as every child window: the call journal stays usable), over the
// whole program otherwise.
int openOver(QWidget *parent, QDialog &dialog)
{
    return parent ? ChildWindow::open(dialog) : dialog.exec();
}

QMessageBox::StandardButton ask(QMessageBox::Icon icon, QWidget *parent, const QString &title,
                                const QString &text, QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, title, text, buttons, parent);
    // A result of -1 is reported as Cancel; otherwise the pressed button is mapped back to its
    // standard value.
    if (openOver(parent, box) == -1)
        return QMessageBox::Cancel;
    return box.standardButton(box.clickedButton());
}

class QtPrompts : public Prompts
{
public:
    QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                         QMessageBox::StandardButtons buttons) override
    {
        return ask(QMessageBox::Question, parent, title, text, buttons);
    }
    void information(QWidget *parent, const QString &title, const QString &text) override
    {
        ask(QMessageBox::Information, parent, title, text, QMessageBox::Ok);
    }
    void critical(QWidget *parent, const QString &title, const QString &text) override
    {
        ask(QMessageBox::Critical, parent, title, text, QMessageBox::Ok);
    }
    QString openFileName(QWidget *parent, const FileDialog &d) override
    {
        QFileDialog dialog(parent, d.title, d.directory, qtFilter(d.filter));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // With mustExist set, only an existing file can be accepted.
        dialog.setFileMode(d.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        dialog.setDefaultSuffix(d.defaultSuffix);
        if (openOver(parent, dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath();
    }
    QString saveFileName(QWidget *parent, const FileDialog &d) override
    {
        QFileDialog dialog(parent, d.title, d.directory, qtFilter(d.filter));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // Qt appends this suffix when the typed name has none.
        dialog.setDefaultSuffix(d.defaultSuffix);
        if (openOver(parent, dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath();
    }
};

// Not owned: whoever calls setInstance() must keep the object alive until the pointer is reset to
// nullptr.
Prompts *g_prompts = nullptr;

} // namespace

Prompts &Prompts::instance()
{
    static QtPrompts qtPrompts;
    return g_prompts ? *g_prompts : qtPrompts;
}

void Prompts::setInstance(Prompts *prompts)
{
    g_prompts = prompts;
}

QString Prompts::qtFilter(const QString &pairs)
{
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    // Entries come in text|pattern pairs; an unpaired last piece is ignored, and empty input gives
    // an empty filter.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString text = parts.at(i).trimmed();
        // Semicolon-separated patterns become space-separated, so "*.a;*.b" becomes "*.a *.b".
        const QString patterns = QString(parts.at(i + 1)).replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt takes the patterns from the last parentheses of each entry.
        filters << (text.endsWith(QLatin1Char(')')) && text.contains(QLatin1Char('(') + patterns)
                        ? text
                        : text + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    // For example, "Log Files(*.log)|*.log|Text|*.a;*.b" gives "Log Files(*.log);;Text (*.a *.b)";
    // the first entry already holds its patterns in parentheses and is kept as it is.
    return filters.join(QStringLiteral(";;"));
}

QString Prompts::programTitle()
{
    const QString title = QApplication::applicationDisplayName();
    return title.isEmpty() ? QApplication::applicationName() : title;
}
