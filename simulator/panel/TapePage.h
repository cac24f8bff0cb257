#pragma once

#include "TapeIndex.h"

#include <QStringList>
#include <QWidget>
#include <memory>
#include <vector>

namespace Ui {
class TapePage;
}
class QAbstractItemModel;
class TapeDocumentList;
class TapeFollower;
class PaperView;

// The paper tape page: the tape as the device prints it (48 columns, bold lines bold, bar codes and
// pictures as their marks), following new output; the documents on it, each a jump to its place; the
// whole tape or the chosen documents saved as PDF or PNG.
//
// A tape of any length opens at once: the view reads only the lines it shows (from the end first), and
// the documents are found by reading the file a piece at a time between the window's events.
class TapePage : public QWidget
{
    Q_OBJECT

public:
    explicit TapePage(QWidget *parent = nullptr);
    ~TapePage() override;

    void setTapeFile(const QString &path); // shows its end, then reads it for its documents
    TapeFollower &follower() { return *m_follower; }
    PaperView &view();
    const TapeIndex &index() const { return m_index; }
    QAbstractItemModel *documentModel() const;
    // Whether the documents of the whole tape (as long as it was at the last look) are found.
    bool isRead() const;
    // Reads the rest of the tape for its documents now.
    void readAll();
    // The lines of the documents with these indices, in tape order.
    QStringList documentLines(const std::vector<size_t> &documents);
    std::vector<size_t> selectedDocuments() const;
    // Saves the whole tape or the selected documents (.pdf or .png). False with the reason.
    bool exportTo(const QString &path, bool selectedOnly, QString *error);
    void showDocument(size_t document); // scrolls to it and marks its lines

signals:
    void printed();                   // the device printed (new lines on the tape)
    void status(const QString &text); // a result for the panel's status line

private:
    void addLines(const QStringList &lines, const QList<qint64> &ends);
    void restart();
    void showProgress();
    void exportChosen(bool selectedOnly);

    std::unique_ptr<Ui::TapePage> ui;
    TapeFollower *m_follower;
    TapeIndex m_index;
    TapeDocumentList *m_documents;
    QString m_path;
};
