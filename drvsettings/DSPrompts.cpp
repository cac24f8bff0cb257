/*
 * Supplies the Qt prompts that drvsettings uses by default and lets tests put their own in place.
 * instance() gives the installed prompts when there are any, else a function-local QtDSPrompts.
 * qtFilter() turns the pipe-separated text and pattern pairs of a FileDialog into Qt's name
 * filters.
 */
#include "DSPrompts.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

namespace {

class QtDSPrompts : public DSPrompts
{
public:
    void error(QWidget *parent, const QString &title, const QString &text) override
    {
        QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
        box.exec();
    }

    QString openFileName(QWidget *parent, const FileDialog &d) override
    {
        QFileDialog dialog(parent, d.title, d.directory, qtFilter(d.filter));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // A log file the driver has not written yet may be chosen too.
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(d.defaultSuffix);
        // Cancelling, or accepting with nothing selected, gives an empty string, which callers
        // take as cancelled.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return QString();
        }
        return QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath();
    }
};

DSPrompts *g_prompts = nullptr;

} // namespace

DSPrompts &DSPrompts::instance()
{
    static QtDSPrompts qtPrompts;
    // g_prompts is not owned: whoever installs it must keep it alive until setInstance(nullptr).
    return g_prompts ? *g_prompts : qtPrompts;
}

void DSPrompts::setInstance(DSPrompts *prompts)
{
    g_prompts = prompts;
}

QString DSPrompts::qtFilter(const QString &pairs)
{
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    // A trailing text without a pattern is dropped: "A|*.a|B" gives only "A (*.a)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString text = parts.at(i).trimmed();
        // Qt separates patterns with spaces, so "*.a;*.b" becomes "*.a *.b".
        const QString patterns = QString(parts.at(i + 1)).replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt reads the patterns from the last parentheses of an entry.
        filters << (text.endsWith(QLatin1Char(')'))
                        ? text
                        : text + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return filters.join(QStringLiteral(";;"));
}
