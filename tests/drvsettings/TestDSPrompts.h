#pragma once

#include "DSPrompts.h"

#include <QList>
#include <QQueue>

// Prompts for the drvsettings tests: error boxes are recorded, file dialogs answered from a queue
// ("next file name"; none queued: the user cancels). Installs itself while it lives.
class TestDSPrompts : public DSPrompts
{
public:
    struct Asked
    {
        QString kind; // "error" or "file"
        QString title;
        QString text;
        FileDialog dialog;
    };

    TestDSPrompts() { DSPrompts::setInstance(this); }
    ~TestDSPrompts() override { DSPrompts::setInstance(nullptr); }

    void nextFileName(const QString &path) { m_files.enqueue(path); }

    QList<Asked> asked;

    QStringList errors() const
    {
        QStringList out;
        for (const Asked &a : asked) {
            if (a.kind == QLatin1String("error")) {
                out << a.text;
            }
        }
        return out;
    }

    void error(QWidget *, const QString &title, const QString &text) override
    {
        asked.append({QStringLiteral("error"), title, text, {}});
    }
    QString openFileName(QWidget *, const FileDialog &dialog) override
    {
        asked.append({QStringLiteral("file"), dialog.title, QString(), dialog});
        return m_files.isEmpty() ? QString() : m_files.dequeue();
    }

private:
    QQueue<QString> m_files;
};
