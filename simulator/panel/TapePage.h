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

// The paper tape page: the tape as the printer prints it (drawn from the print lines the device keeps,
// zoomable) or as its text (one click away), following new output; the documents on it, numbered in
// tape order, each a jump to its place; the whole tape or the chosen documents saved as printed, as PDF
// or PNG.
//
// A tape of any length opens at once: the view reads and draws only the lines it shows (from the end
// first), and the documents are found by reading the file a piece at a time between the window's events.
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
    // Saves the whole tape or the selected documents as printed (.pdf or .png; PNG one image, or one a
    // document when "PNG: по файлу на документ" is ticked). False with the reason.
    bool exportTo(const QString &path, bool selectedOnly, QString *error);
    void showDocument(size_t document); // scrolls to it and marks its lines
    // The tape as printed (true, the default) or as its text.
    void setDrawn(bool drawn);
    bool isDrawn() const;

signals:
    void printed();                   // the device printed (new lines on the tape)
    void status(const QString &text); // a result for the panel's status line

private:
    void addLines(const QStringList &lines, const QList<qint64> &ends);
    void restart();
    void showProgress();
    void showViewState();
    void exportChosen(bool selectedOnly);

    std::unique_ptr<Ui::TapePage> ui;
    TapeFollower *m_follower;
    TapeIndex m_index;
    TapeDocumentList *m_documents;
    QString m_path;
};
