#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// Message boxes and file dialogs of both programs, behind an interface so tests can answer them. Qt's own
// are shown over their parent window alone (window-modal, see ChildWindow) when they have one.
class Prompts
{
public:
    struct FileDialog
    {
        QString title;
        QString directory;     // initial folder; empty: wherever the dialog was last
        QString filter;        // "Log Files(*.log)|*.log|All Files (*.*)|*.*" (pairs of text|pattern)
        QString defaultSuffix; // without the dot
        bool mustExist = true; // false: a file that does not exist yet may be chosen too
    };

    virtual ~Prompts() = default;

    virtual QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                                 QMessageBox::StandardButtons buttons) = 0;
    virtual void information(QWidget *parent, const QString &title, const QString &text) = 0;
    // An error box: error icon, a single OK button.
    virtual void critical(QWidget *parent, const QString &title, const QString &text) = 0;
    // The chosen file's full path; empty when the user cancelled.
    virtual QString openFileName(QWidget *parent, const FileDialog &dialog) = 0;
    // The file to save to, full path; empty when the user cancelled. The dialog asks before replacing.
    virtual QString saveFileName(QWidget *parent, const FileDialog &dialog) = 0;

    // The prompts in use: Qt's own unless a test installed others.
    static Prompts &instance();
    static void setInstance(Prompts *prompts); // nullptr: back to Qt's own

    // "Text(*.x)|*.x|All (*.*)|*.*" -> "Text(*.x) (*.x);;All (*.*)"
    static QString qtFilter(const QString &pairs);
    // The program's own title, for message boxes that use it.
    static QString programTitle();
};
