#include "TapePage.h"

#include "PaperTape.h"
#include "PaperView.h"
#include "PrivateFiles.h"
#include "Prompts.h"
#include "TapeExport.h"
#include "TapeFollower.h"
#include "ui_TapePage.h"

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

// The documents on the tape as the list shows them, read from the tape's index as it grows: no row is
// kept apart from the index.
class TapeDocumentList : public QAbstractTableModel
{
public:
    explicit TapeDocumentList(const TapeIndex &index, QObject *parent)
        : QAbstractTableModel(parent), m_index(index)
    {
    }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 4; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const char16_t *const titles[] = {u"№", u"Документ", u"Время", u"Сумма"};
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 3)
            return QVariant();
        return QString::fromUtf16(titles[section]);
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || size_t(index.row()) >= m_index.documents().size())
            return QVariant();
        const TapeDocument &d = m_index.documents()[size_t(index.row())];
        if (role == Qt::TextAlignmentRole && index.column() == 3)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        if (role != Qt::DisplayRole && !(role == Qt::ToolTipRole && index.column() == 1))
            return QVariant();
        switch (index.column()) {
        case 0:
            return d.number;
        case 1: {
            QString kind = d.kind.isEmpty() ? QStringLiteral("Документ") : d.kind;
            if (!d.complete)
                kind += QStringLiteral(" (печатается)");
            return kind;
        }
        case 2:
            return d.time;
        default:
            return d.total;
        }
    }

    // The index found documents from `from` on (new ones, or the last one grew).
    void changed(size_t from)
    {
        const int count = int(m_index.documents().size());
        if (count < m_rows) {
            beginResetModel();
            m_rows = count;
            endResetModel();
            return;
        }
        if (int(from) < m_rows)
            emit dataChanged(index(int(from), 0), index(m_rows - 1, 3));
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
    TapeReader(const QString &path, qint64 from, qint64 to) : m_at(from), m_to(to)
    {
        const int fd = PrivateFiles::openDescriptor(path, O_RDONLY, nullptr);
        if (fd >= 0 && !m_file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            ::close(fd);
        if (m_file.isOpen())
            m_file.seek(from);
    }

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
    // The list's columns fit a document number, the longest document title and a date in the list's font.
    const QFontMetrics listMetrics(ui->DocumentList->font());
    const int padding = listMetrics.horizontalAdvance(QStringLiteral("000"));
    ui->DocumentList->setColumnWidth(0, listMetrics.horizontalAdvance(QStringLiteral("00000")) + padding);
    ui->DocumentList->setColumnWidth(
        1, listMetrics.horizontalAdvance(QStringLiteral("СУТОЧНЫЙ ОТЧЕТ С ГАШЕНИЕМ (Z)")) + padding);
    ui->DocumentList->setColumnWidth(2, listMetrics.horizontalAdvance(QStringLiteral("00.00.00 00:00")) +
                                            padding);
    ui->TapeSplitter->setStretchFactor(0, 0);
    ui->TapeSplitter->setStretchFactor(1, 1);
    connect(m_follower, &TapeFollower::linesAdded, this, &TapePage::addLines);
    connect(m_follower, &TapeFollower::restarted, this, &TapePage::restart);
    connect(m_follower, &TapeFollower::changed, ui->TapeView, &PaperView::refresh);
    connect(ui->DocumentList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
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
    do
        m_follower->poll();
    while (!m_follower->caughtUp());
}

void TapePage::showProgress()
{
    QString text = QStringLiteral("Файл ленты: %1").arg(m_path);
    const qint64 size = QFileInfo(m_path).size();
    if (!m_follower->caughtUp() && size > 0)
        text += QStringLiteral("\nСписок документов читается: %1 %").arg(m_follower->offset() * 100 / size);
    ui->TapeFile->setText(text);
}

void TapePage::restart()
{
    m_index.clear();
    m_documents->reset();
    ui->TapeView->refresh();
}

void TapePage::addLines(const QStringList &lines, const QList<qint64> &ends)
{
    if (lines.isEmpty())
        return;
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
    std::sort(out.begin(), out.end());
    return out;
}

QStringList TapePage::documentLines(const std::vector<size_t> &documents)
{
    QStringList out;
    for (size_t i : documents) {
        if (i >= m_index.documents().size())
            continue;
        const TapeDocument &d = m_index.documents()[i];
        TapeReader reader(m_path, d.firstByte, d.endByte);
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
    QString title;
    TapeExport::LineSource source;
    if (selectedOnly) {
        const std::vector<size_t> chosen = selectedDocuments();
        if (chosen.empty()) {
            *error = QStringLiteral("выберите документы в списке");
            return false;
        }
        source = TapeExport::LineSource::of(documentLines(chosen));
        QStringList numbers;
        for (size_t i : chosen) {
            const TapeDocument &d = m_index.documents()[i];
            numbers << (d.number.isEmpty() ? d.kind : d.number);
        }
        title = QStringLiteral("Документы: %1").arg(numbers.join(QStringLiteral(", ")));
    } else {
        // The whole tape as read so far, a piece at a time.
        readAll();
        auto reader = std::make_shared<TapeReader>(m_path, 0, m_index.byteCount());
        source.count = m_index.lineCount();
        source.read = [reader](qsizetype most) { return reader->read(most); };
        title = QStringLiteral("Лента имитатора Тарвик, %1")
                    .arg(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    }
    if (source.count == 0) {
        *error = QStringLiteral("на ленте ничего не напечатано");
        return false;
    }
    return TapeExport::save(source, path, title, error);
}

void TapePage::exportChosen(bool selectedOnly)
{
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
    if (path.isEmpty())
        return;
    QString error;
    if (exportTo(path, selectedOnly, &error))
        emit status(QStringLiteral("Сохранено: %1").arg(path));
    else
        emit status(QStringLiteral("Ошибка: %1").arg(error));
}
