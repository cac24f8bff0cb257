#pragma once

#include <QString>

class QWidget;

// Message boxes and the file-open dialog of drvsettings, behind an interface so tests can answer them.
class DSPrompts
{
public:
    struct FileDialog
    {
        QString title;
        QString directory;     // initial folder; empty: wherever the dialog was last
        QString filter;        // pairs "text|pattern|text|pattern"
        QString defaultSuffix; // without the dot
    };

    virtual ~DSPrompts() = default;

    // An error box (error icon, single OK button).
    virtual void error(QWidget *parent, const QString &title, const QString &text) = 0;
    // The chosen file's full path; empty when the user cancelled.
    virtual QString openFileName(QWidget *parent, const FileDialog &dialog) = 0;

    // The prompts in use: Qt's own unless a test installed others.
    static DSPrompts &instance();
    static void setInstance(DSPrompts *prompts); // nullptr: back to Qt's own

    // "Text (*.x)|*.x|All (*.*)|*.*" -> "Text (*.x);;All (*.*)"
    static QString qtFilter(const QString &pairs);
};
