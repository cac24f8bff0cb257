#pragma once

#include "MonkeyRng.h"
#include "TestPrompts.h"

#include <QDir>

// The prompts double answering at random: a message box gets one of the buttons it offers (or none, as
// when its window is closed), a file dialog a file in the run's own folder (an existing log, an image,
// a file of garbage, one that does not exist, the folder itself) or a cancel. Installs itself while it
// lives; what was asked is counted, and the record of TestPrompts is kept short.
class MonkeyPrompts : public TestPrompts
{
public:
    MonkeyPrompts(MonkeyRng &rng, const QString &folder) : m_rng(rng), m_folder(folder) {}

    qint64 questions = 0;
    qint64 messages = 0;
    qint64 fileDialogs = 0;

    QMessageBox::StandardButton
    question(QWidget *parent, const QString &title, const QString &text, QMessageBox::StandardButtons buttons,
             QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) override
    {
        ++questions;
        QList<QMessageBox::StandardButton> offered;
        for (int b = QMessageBox::FirstButton; b <= QMessageBox::LastButton; b <<= 1)
            if (buttons.testFlag(QMessageBox::StandardButton(b)))
                offered << QMessageBox::StandardButton(b);
        if (offered.isEmpty() || m_rng.perMille(50))
            nextAnswer(QMessageBox::NoButton);
        else
            nextAnswer(m_rng.pick(offered));
        keepShort();
        return TestPrompts::question(parent, title, text, buttons, defaultButton);
    }
    void information(QWidget *parent, const QString &title, const QString &text) override
    {
        ++messages;
        keepShort();
        TestPrompts::information(parent, title, text);
    }
    void critical(QWidget *parent, const QString &title, const QString &text) override
    {
        ++messages;
        keepShort();
        TestPrompts::critical(parent, title, text);
    }
    QString openFileName(QWidget *parent, const FileDialog &dialog) override
    {
        nextFileName(fileAnswer());
        keepShort();
        return TestPrompts::openFileName(parent, dialog);
    }
    QString saveFileName(QWidget *parent, const FileDialog &dialog) override
    {
        nextFileName(fileAnswer());
        keepShort();
        return TestPrompts::saveFileName(parent, dialog);
    }

private:
    QString fileAnswer()
    {
        ++fileDialogs;
        static const QStringList names = {QString(),
                                          QStringLiteral("monkey.log"),
                                          QStringLiteral("image.bmp"),
                                          QStringLiteral("garbage.bin"),
                                          QStringLiteral("missing.txt"),
                                          QStringLiteral("saved.csv"),
                                          QStringLiteral(".")};
        const QString name = m_rng.pick(names);
        return name.isEmpty() ? QString() : QDir(m_folder).absoluteFilePath(name);
    }
    void keepShort()
    {
        if (asked.size() > 1000)
            asked.clear();
    }

    MonkeyRng &m_rng;
    QString m_folder;
};
