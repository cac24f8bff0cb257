#pragma once

#include "Prompts.h"

#include <QList>
#include <QQueue>
#include <QStringList>

// Prompts for tests: message boxes are answered from a queue ("next answer"), file dialogs from
// another ("next file name"); everything asked is recorded. Installs itself while it lives.
class TestPrompts : public Prompts
{
public:
    struct Asked
    {
        QString kind; // "question", "information", "critical", "file", "save"
        QString title;
        QString text;
        FileDialog dialog;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton; // of a question
    };

    TestPrompts() { Prompts::setInstance(this); }
    ~TestPrompts() override { Prompts::setInstance(nullptr); }

    void nextAnswer(QMessageBox::StandardButton b) { m_answers.enqueue(b); }
    void nextFileName(const QString &path) { m_files.enqueue(path); } // empty: the user cancels

    QList<Asked> asked;

    // The texts of the error boxes shown, in order.
    QStringList errors() const
    {
        QStringList out;
        for (const Asked &a : asked)
            if (a.kind == QLatin1String("critical"))
                out << a.text;
        return out;
    }

    QMessageBox::StandardButton
    question(QWidget *, const QString &title, const QString &text, QMessageBox::StandardButtons,
             QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) override
    {
        asked.append({QStringLiteral("question"), title, text, {}, defaultButton});
        return m_answers.isEmpty() ? QMessageBox::NoButton : m_answers.dequeue();
    }
    void information(QWidget *, const QString &title, const QString &text) override
    {
        asked.append({QStringLiteral("information"), title, text, {}});
    }
    void critical(QWidget *, const QString &title, const QString &text) override
    {
        asked.append({QStringLiteral("critical"), title, text, {}});
    }
    QString openFileName(QWidget *, const FileDialog &dialog) override
    {
        asked.append({QStringLiteral("file"), dialog.title, QString(), dialog});
        return m_files.isEmpty() ? QString() : m_files.dequeue();
    }
    QString saveFileName(QWidget *, const FileDialog &dialog) override
    {
        asked.append({QStringLiteral("save"), dialog.title, QString(), dialog});
        return m_files.isEmpty() ? QString() : m_files.dequeue();
    }

private:
    QQueue<QMessageBox::StandardButton> m_answers;
    QQueue<QString> m_files;
};
