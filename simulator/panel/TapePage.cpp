/*
 * Shows the paper tape next to a list of its documents, with one TapeFollower feeding both. Lines
 * the follower reads go to addLines, which appends them to the TapeIndex and tells
 * TapeDocumentList the first changed row. restarted clears the index and resets the list, and
 * changed only repaints the paper. The list model reads rows straight out of the index and keeps
 * only a row count, so the index is updated before the model is told. Picking a row shows that
 * document's byte range and stops following. TapeReader reads a document's lines back from the
 * file, and export hands the chosen documents, or the whole index, to TapeExport.
 */
#include "TapePage.h"

#include "PaperTape.h"
#include "PaperView.h"
#include "PrivateFiles.h"
#include "Prompts.h"
#include "TapeExport.h"
#include "TapeFollower.h"
#include "ui_TapePage.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

// The documents on the tape as the list shows them, read from the tape's index as it grows: no row is
// kept apart from the index.
class TapeDocumentList : public QAbstractTableModel
{
public:
    // Only a reference is held, so the index must live as long as the model.
    explicit TapeDocumentList(const TapeIndex &index, QObject *parent)
        : QAbstractTableModel(parent), m_index(index)
    {
    }

    // The columns: the document's place in the list (the numbers the command line's export takes), its
    // printed number, kind, time and total.
    enum Column { Place, Number, Kind, Time, Total, Columns };

    // Views see m_rows, not the index's size: it lags until changed or reset tells them.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : Columns; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // An empty tip gives no tooltip, which is tested by its first character.
        static const char16_t *const titles[] = {u"#", u"№", u"Документ", u"Время", u"Сумма"};
        static const char16_t *const tips[] = {u"Номер в списке (его принимает --documents)",
                                               u"Номер, напечатанный на документе", u"", u"", u""};
        if (orientation != Qt::Horizontal || section < 0 || section >= Columns)
            return QVariant();
        if (role == Qt::ToolTipRole && tips[section][0])
            return QString::fromUtf16(tips[section]);
        if (role != Qt::DisplayRole)
            return QVariant();
        return QString::fromUtf16(titles[section]);
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // Checked against the index, which may already hold rows the view has not been told of.
        if (!index.isValid() || size_t(index.row()) >= m_index.documents().size())
            return QVariant();
        const TapeDocument &d = m_index.documents()[size_t(index.row())];
        if (role == Qt::TextAlignmentRole && (index.column() == Total || index.column() == Place))
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        // Only display text is given, and for Kind also a tooltip with the same text.
        if (role != Qt::DisplayRole && !(role == Qt::ToolTipRole && index.column() == Kind))
            return QVariant();
        switch (index.column()) {
        case Place:
            // Places start at 1, so row 0 shows as 1.
            return index.row() + 1;
        case Number:
            return d.number;
        case Kind: {
            QString kind = d.kind.isEmpty() ? QStringLiteral("Документ") : d.kind;
            // A document whose closing rule is not printed yet is marked as still printing.
            if (!d.complete)
                kind += QStringLiteral(" (печатается)");
            return kind;
        }
        case Time:
            return d.time;
        default:
            return d.total;
        }
    }

    // The index found documents from `from` on (new ones, or the last one grew).
    void changed(size_t from)
    {
        const int count = int(m_index.documents().size());
        // Fewer documents than rows cannot be described by removals here, so the model is reset.
        if (count < m_rows) {
            beginResetModel();
            m_rows = count;
            endResetModel();
            return;
        }
        // Example: with 10 rows, from = 9 and 12 documents, row 9 is repainted and rows 10–11 are
        // inserted. Repainting comes first, so its range covers only rows the view already has.
        if (int(from) < m_rows)
            emit dataChanged(index(int(from), 0), index(m_rows - 1, Columns - 1));
        if (count > m_rows) {
            beginInsertRows({}, m_rows, count - 1);
            m_rows = count;
            endInsertRows();
        }
    }

    void reset()
    {
        beginResetModel();
        m_rows = int(m_index.documents().size());
        endResetModel();
    }

private:
    const TapeIndex &m_index;
    int m_rows = 0;
};

namespace {

// The lines of a part of the tape's file, read a piece at a time.
class TapeReader
{
public:
    // When the file does not open, read returns no lines.
    TapeReader(const QString &path, qint64 from, qint64 to) : m_at(from), m_to(to)
    {
        const int fd = PrivateFiles::openDescriptor(path, O_RDONLY, nullptr);
        if (fd >= 0 && !m_file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            ::close(fd);
        if (m_file.isOpen())
            m_file.seek(from);
    }

    // Reads in 256 KiB chunks and never past m_to. A last line without a break before m_to is not
    // returned. At most `most` lines are returned, and the rest waits in m_held.
    QStringList read(qsizetype most)
    {
        QStringList out;
        while (out.size() < most) {
            qsizetype nl = m_held.indexOf('\n');
            if (nl < 0) {
                if (m_at >= m_to || !m_file.isOpen())
                    break;
                const QByteArray more = m_file.read(qMin<qint64>(256 * 1024, m_to - m_at));
                if (more.isEmpty())
                    break;
                m_at += more.size();
                m_held += more;
                continue;
            }
            out << QString::fromUtf8(m_held.constData(), nl);
            m_held.remove(0, nl + 1);
        }
        return out;
    }

private:
    QFile m_file;
    qint64 m_at;
    qint64 m_to;
    QByteArray m_held;
};

} // namespace

TapePage::TapePage(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::TapePage>()), m_follower(new TapeFollower(this)),
      m_documents(new TapeDocumentList(m_index, this))
{
    ui->setupUi(this);
    ui->DocumentList->setModel(m_documents);
    const QFont font = TapeExport::tapeFont();
    ui->TapeView->setFont(font);
    const QFontMetrics metrics(font);
    // The paper: 48 columns, its margins and a scroll bar.
    ui->TapeView->setMinimumWidth(metrics.horizontalAdvance(QString(PaperTape::Width, u'0')) + 24 +
                                  ui->TapeView->verticalScrollBar()->sizeHint().width() + 8);
    // The list's columns fit a place, a document number, the longest document title and a date in the
    // list's font.
    const QFontMetrics listMetrics(ui->DocumentList->font());
    // Each column gets three digits' width more than its longest text.
    const int padding = listMetrics.horizontalAdvance(QStringLiteral("000"));
    ui->DocumentList->setColumnWidth(TapeDocumentList::Place,
                                     listMetrics.horizontalAdvance(QStringLiteral("0000")) + padding);
    ui->DocumentList->setColumnWidth(TapeDocumentList::Number,
                                     listMetrics.horizontalAdvance(QStringLiteral("00000")) + padding);
    ui->DocumentList->setColumnWidth(
        TapeDocumentList::Kind,
        listMetrics.horizontalAdvance(QStringLiteral("СУТОЧНЫЙ ОТЧЕТ С ГАШЕНИЕМ (Z)")) + padding);
    ui->DocumentList->setColumnWidth(
        TapeDocumentList::Time, listMetrics.horizontalAdvance(QStringLiteral("00.00.00 00:00")) + padding);
    // The documents' pane shows its columns whole, the sum's too; the paper takes the rest.
    int listWidth = 2 * ui->DocumentList->frameWidth() +
                    ui->DocumentList->verticalScrollBar()->sizeHint().width() +
                    listMetrics.horizontalAdvance(QStringLiteral("000000.00")) + padding;
    // Columns before Total are added up, and Total's "000000.00" is counted above.
    for (int column = 0; column < TapeDocumentList::Total; ++column)
        listWidth += ui->DocumentList->columnWidth(column);
    // The paper comes first: it opens whole at its zoom, and the list takes the rest of the width (its
    // columns whole when the window is wide enough, scrolled sideways otherwise).
    ui->DocumentsPane->setMinimumWidth(listWidth / 2);
    const int paperWidth = ui->TapeView->paperWidth() + 2 * ui->TapeView->frameWidth() +
                           ui->TapeView->verticalScrollBar()->sizeHint().width() + 2 * padding;
    ui->ViewPane->setMinimumWidth(std::min(paperWidth, listWidth));
    // Only the list's side grows when the window widens.
    ui->TapeSplitter->setStretchFactor(0, 0);
    ui->TapeSplitter->setStretchFactor(1, 1);
    ui->TapeSplitter->setSizes({paperWidth, listWidth});
    // The view: as printed or as text, and the printed tape's size.
    for (int level : PaperView::zoomLevels())
        ui->ZoomLevel->addItem(QStringLiteral("%1 %").arg(level), level);
    // A zoom missing from the levels gives -1, which selects no item.
    ui->ZoomLevel->setCurrentIndex(int(PaperView::zoomLevels().indexOf(ui->TapeView->zoom())));
    connect(ui->ZoomLevel, &QComboBox::activated, this,
            [this](int i) { ui->TapeView->setZoom(ui->ZoomLevel->itemData(i).toInt()); });
    connect(ui->ZoomIn, &QToolButton::clicked, ui->TapeView, &PaperView::zoomIn);
    connect(ui->ZoomOut, &QToolButton::clicked, ui->TapeView, &PaperView::zoomOut);
    connect(ui->TapeView, &PaperView::zoomChanged, this, [this](int percent) {
        // Zoom changed by the buttons or the view itself is shown in the combo box too. A percent
        // that is not a level leaves the box as it was.
        const int i = ui->ZoomLevel->findData(percent);
        if (i >= 0)
            ui->ZoomLevel->setCurrentIndex(i);
        showViewState();
    });
    connect(ui->ShowDrawn, &QToolButton::toggled, this, [this](bool drawn) {
        ui->TapeView->setMode(drawn ? PaperView::Mode::Drawn : PaperView::Mode::Text);
        showViewState();
    });
    // The paper is cut after each document the index has seen end.
    ui->TapeView->setCutAfter([this](qint64 lineEnd) {
        // lower_bound needs the documents sorted by endByte, which holds because they are appended
        // in file order. A cut comes only where a complete document ends exactly at this line's
        // end.
        const std::vector<TapeDocument> &docs = m_index.documents();
        const auto it = std::lower_bound(docs.begin(), docs.end(), lineEnd,
                                         [](const TapeDocument &d, qint64 end) { return d.endByte < end; });
        return it != docs.end() && it->endByte == lineEnd && it->complete;
    });
    showViewState();
    connect(m_follower, &TapeFollower::linesAdded, this, &TapePage::addLines);
    connect(m_follower, &TapeFollower::restarted, this, &TapePage::restart);
    connect(m_follower, &TapeFollower::changed, ui->TapeView, &PaperView::refresh);
    connect(ui->DocumentList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                // The current row also moves without a selection, as when rows are inserted or
                // reset. Only a row that was really picked moves the paper.
                if (!current.isValid() || !ui->DocumentList->selectionModel()->isSelected(current))
                    return;
                ui->FollowTape->setChecked(false); // stay at the document the user asked for
                showDocument(size_t(current.row()));
            });
    connect(ui->FollowTape, &QCheckBox::toggled, ui->TapeView, &PaperView::setFollowing);
    connect(ui->ExportAll, &QPushButton::clicked, this, [this] { exportChosen(false); });
    connect(ui->ExportSelected, &QPushButton::clicked, this, [this] { exportChosen(true); });
}

TapePage::~TapePage() = default;

// The view's mode follows ShowDrawn's toggled signal.
void TapePage::setDrawn(bool drawn)
{
    (drawn ? ui->ShowDrawn : ui->ShowText)->setChecked(true);
}

bool TapePage::isDrawn() const
{
    return ui->TapeView->mode() == PaperView::Mode::Drawn;
}

void TapePage::showViewState()
{
    const bool drawn = isDrawn();
    ui->ZoomLevel->setEnabled(drawn);
    // Each zoom button is disabled at its limit.
    ui->ZoomIn->setEnabled(drawn && ui->TapeView->zoom() < PaperView::MaxZoom);
    ui->ZoomOut->setEnabled(drawn && ui->TapeView->zoom() > PaperView::MinZoom);
    if (drawn && !ui->TapeView->drawingError().isEmpty())
        emit status(QStringLiteral("Ошибка: %1").arg(ui->TapeView->drawingError()));
}

PaperView &TapePage::view()
{
    return *ui->TapeView;
}

QAbstractItemModel *TapePage::documentModel() const
{
    return m_documents;
}

void TapePage::setTapeFile(const QString &path)
{
    m_path = path;
    ui->TapeView->setFile(path);
    m_follower->setFile(path);
    showProgress();
}

bool TapePage::isRead() const
{
    return m_follower->caughtUp();
}

void TapePage::readAll()
{
    // Polls one piece at a time, with no event loop, until caught up. Each poll delivers
    // linesAdded straight away, so the index holds the whole file afterwards.
    do
        m_follower->poll();
    while (!m_follower->caughtUp());
}

void TapePage::showProgress()
{
    QString text = QStringLiteral("Файл ленты: %1").arg(m_path);
    const qint64 size = QFileInfo(m_path).size();
    // Percent of bytes read: 512 KiB of 2 MiB shows 25 %.
    if (!m_follower->caughtUp() && size > 0)
        text += QStringLiteral("\nСписок документов читается: %1 %").arg(m_follower->offset() * 100 / size);
    ui->TapeFile->setText(text);
}

void TapePage::restart()
{
    // The index is emptied first, so the reset model counts zero rows.
    m_index.clear();
    m_documents->reset();
    ui->TapeView->refresh();
}

void TapePage::addLines(const QStringList &lines, const QList<qint64> &ends)
{
    if (lines.isEmpty())
        return;
    // append returns the first changed document, so only that row and the ones after it are
    // repainted or added.
    m_documents->changed(m_index.append(lines, ends));
    if (ui->FollowTape->isChecked() && m_documents->rowCount() > 0)
        ui->DocumentList->scrollToBottom();
    showProgress();
    emit printed();
}

std::vector<size_t> TapePage::selectedDocuments() const
{
    std::vector<size_t> out;
    for (const QModelIndex &i : ui->DocumentList->selectionModel()->selectedRows())
        out.push_back(size_t(i.row()));
    // selectedRows come in the order they were picked, so they are sorted to follow the tape.
    std::sort(out.begin(), out.end());
    return out;
}

QStringList TapePage::documentLines(const std::vector<size_t> &documents)
{
    QStringList out;
    for (size_t i : documents) {
        // Places past the index are skipped without an error.
        if (i >= m_index.documents().size())
            continue;
        const TapeDocument &d = m_index.documents()[i];
        TapeReader reader(m_path, d.firstByte, d.endByte);
        // A document's byte range holds exactly its lines, lastLine − firstLine + 1 of them.
        out += reader.read(d.lastLine - d.firstLine + 1);
    }
    return out;
}

void TapePage::showDocument(size_t document)
{
    if (document >= m_index.documents().size())
        return;
    const TapeDocument &d = m_index.documents()[document];
    ui->TapeView->showRange(d.firstByte, d.endByte);
}

bool TapePage::exportTo(const QString &path, bool selectedOnly, QString *error)
{
    QList<TapeExport::Piece> pieces;
    if (selectedOnly) {
        const std::vector<size_t> chosen = selectedDocuments();
        if (chosen.empty()) {
            *error = QStringLiteral("выберите документы в списке");
            return false;
        }
        pieces = TapeExport::documents(m_index, chosen);
    } else {
        // Reading the rest first makes the index cover the whole file as it is now.
        readAll(); // the whole tape as it is now
        pieces = TapeExport::wholeTape(m_index);
    }
    const auto images =
        ui->PngPerDocument->isChecked() ? TapeExport::Images::PerDocument : TapeExport::Images::One;
    return TapeExport::save(m_path, pieces, path, images, error);
}

void TapePage::exportChosen(bool selectedOnly)
{
    // Tested before the dialog, so no file name is asked for an empty selection.
    if (selectedOnly && selectedDocuments().empty()) {
        emit status(QStringLiteral("Ошибка: выберите документы в списке"));
        return;
    }
    Prompts::FileDialog dialog;
    dialog.title =
        selectedOnly ? QStringLiteral("Экспорт выбранных документов") : QStringLiteral("Экспорт ленты");
    dialog.filter = QStringLiteral("PDF (*.pdf)|*.pdf|PNG (*.png)|*.png");
    dialog.defaultSuffix = QStringLiteral("pdf");
    dialog.mustExist = false;
    const QString path = Prompts::instance().saveFileName(this, dialog);
    // An empty path means the dialog was cancelled, and nothing is reported.
    if (path.isEmpty())
        return;
    QString error;
    if (exportTo(path, selectedOnly, &error))
        emit status(QStringLiteral("Сохранено: %1").arg(path));
    else
        emit status(QStringLiteral("Ошибка: %1").arg(error));
}
