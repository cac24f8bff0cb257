#pragma once

#include "TapeIndex.h"

#include <QStringList>
#include <QWidget>
#include <memory>
#include <vector>

namespace Ui {
class TapePage;
}
class TapeFollower;

// The paper tape page: the tape as the device prints it (48 columns, bold lines bold, bar codes and
// pictures as their marks), following new output; the documents on it, each a jump to its place; the
// whole tape or the chosen documents saved as PDF or PNG.
class TapePage : public QWidget
{
    Q_OBJECT

public:
    explicit TapePage(QWidget *parent = nullptr);
    ~TapePage() override;

    void setTapeFile(const QString &path); // reads it from the start and follows it
    TapeFollower &follower() { return *m_follower; }
    const TapeIndex &index() const { return m_index; }
    const QStringList &lines() const { return m_lines; }
    // The lines of the documents with these indices, in tape order.
    QStringList documentLines(const std::vector<size_t> &documents) const;
    std::vector<size_t> selectedDocuments() const;
    // Saves the whole tape or the selected documents (.pdf or .png). False with the reason.
    bool exportTo(const QString &path, bool selectedOnly, QString *error);
    void showDocument(size_t document); // scrolls to it and marks its lines

signals:
    void printed();                   // the device printed (new lines on the tape)
    void status(const QString &text); // a result for the panel's status line

private:
    void addLines(const QStringList &lines);
    void restart();
    void updateDocuments(size_t from);
    void exportChosen(bool selectedOnly);

    std::unique_ptr<Ui::TapePage> ui;
    TapeFollower *m_follower;
    TapeIndex m_index;
    QStringList m_lines;
};
