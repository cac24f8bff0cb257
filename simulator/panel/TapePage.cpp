#include "TapePage.h"

#include "PaperTape.h"
#include "Prompts.h"
#include "TapeExport.h"
#include "TapeFollower.h"
#include "ui_TapePage.h"

#include <QDate>
#include <QFontMetrics>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

TapePage::TapePage(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::TapePage>()), m_follower(new TapeFollower(this))
{
    ui->setupUi(this);
    const QFont font = TapeExport::tapeFont();
    ui->TapeView->setFont(font);
    ui->TapeView->document()->setDocumentMargin(12);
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
    ui->DocumentList->setColumnWidth(2, listMetrics.horizontalAdvance(QStringLiteral("00.00.00 00:00")) + padding);
    ui->TapeSplitter->setStretchFactor(0, 0);
    ui->TapeSplitter->setStretchFactor(1, 1);
    connect(m_follower, &TapeFollower::linesAdded, this, &TapePage::addLines);
    connect(m_follower, &TapeFollower::restarted, this, &TapePage::restart);
    connect(ui->DocumentList, &QTreeWidget::itemSelectionChanged, this, [this] {
        const QTreeWidgetItem *item = ui->DocumentList->currentItem();
        if (!item || !item->isSelected())
            return;
        ui->FollowTape->setChecked(false); // stay at the document the user asked for
        showDocument(item->data(0, Qt::UserRole).toULongLong());
    });
    connect(ui->FollowTape, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            ui->TapeView->verticalScrollBar()->setValue(ui->TapeView->verticalScrollBar()->maximum());
    });
    connect(ui->ExportAll, &QPushButton::clicked, this, [this] { exportChosen(false); });
    connect(ui->ExportSelected, &QPushButton::clicked, this, [this] { exportChosen(true); });
}

TapePage::~TapePage() = default;

void TapePage::setTapeFile(const QString &path)
{
    ui->TapeFile->setText(QStringLiteral("Файл ленты: %1").arg(path));
    m_follower->setFile(path);
}

void TapePage::restart()
{
    m_lines.clear();
    m_index.clear();
    ui->TapeView->clear();
    ui->DocumentList->clear();
}

void TapePage::addLines(const QStringList &lines)
{
    if (lines.isEmpty())
        return;
    const int first = int(m_lines.size());
    m_lines += lines;
    QStringList shown;
    shown.reserve(lines.size());
    for (const QString &line : lines) {
        QString text = TapeExport::shownText(line);
        // One line of the tape is one line of the view, whatever the line holds.
        for (QChar &c : text)
            if (c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x85) || c == QChar::LineSeparator ||
                c == QChar::ParagraphSeparator)
                c = QChar(0xb7);
        shown << text;
    }
    QTextCursor cursor(ui->TapeView->document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    if (first > 0)
        cursor.insertBlock();
    cursor.insertText(shown.join(u'\n'), QTextCharFormat());
    // Bold lines bold, the marks of bar codes and pictures in their colour.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const TapeExport::LineKind kind = TapeExport::kindOf(lines.at(i));
        if (kind == TapeExport::LineKind::Plain)
            continue;
        QTextCharFormat format;
        if (kind == TapeExport::LineKind::Bold)
            format.setFontWeight(QFont::Bold);
        else
            format.setForeground(QColor(0x1f, 0x3a, 0x93));
        const QTextBlock block = ui->TapeView->document()->findBlockByNumber(first + int(i));
        QTextCursor line(block);
        line.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        line.setCharFormat(format);
    }
    cursor.endEditBlock();
    updateDocuments(m_index.append(lines));
    if (ui->FollowTape->isChecked())
        ui->TapeView->verticalScrollBar()->setValue(ui->TapeView->verticalScrollBar()->maximum());
    emit printed();
}

void TapePage::updateDocuments(size_t from)
{
    const auto &documents = m_index.documents();
    for (size_t i = from; i < documents.size(); ++i) {
        const TapeDocument &d = documents[i];
        QTreeWidgetItem *item = int(i) < ui->DocumentList->topLevelItemCount()
                                    ? ui->DocumentList->topLevelItem(int(i))
                                    : new QTreeWidgetItem(ui->DocumentList);
        QString kind = d.kind.isEmpty() ? QStringLiteral("Документ") : d.kind;
        if (!d.complete)
            kind += QStringLiteral(" (печатается)");
        item->setText(0, d.number);
        item->setText(1, kind);
        item->setText(2, d.time);
        item->setText(3, d.total);
        item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
        item->setToolTip(1, kind);
        item->setData(0, Qt::UserRole, qulonglong(i));
    }
    if (ui->FollowTape->isChecked() && ui->DocumentList->topLevelItemCount() > 0)
        ui->DocumentList->scrollToItem(
            ui->DocumentList->topLevelItem(ui->DocumentList->topLevelItemCount() - 1));
}

std::vector<size_t> TapePage::selectedDocuments() const
{
    std::vector<size_t> out;
    for (const QTreeWidgetItem *item : ui->DocumentList->selectedItems())
        out.push_back(item->data(0, Qt::UserRole).toULongLong());
    std::sort(out.begin(), out.end());
    return out;
}

QStringList TapePage::documentLines(const std::vector<size_t> &documents) const
{
    QStringList out;
    for (size_t i : documents) {
        if (i >= m_index.documents().size())
            continue;
        const TapeDocument &d = m_index.documents()[i];
        out += m_lines.mid(d.firstLine, d.lastLine - d.firstLine + 1);
    }
    return out;
}

void TapePage::showDocument(size_t document)
{
    if (document >= m_index.documents().size())
        return;
    const TapeDocument &d = m_index.documents()[document];
    QTextDocument *text = ui->TapeView->document();
    QTextCursor cursor(text->findBlockByNumber(d.lastLine));
    cursor.movePosition(QTextCursor::EndOfBlock);
    ui->TapeView->setTextCursor(cursor); // the end in view first, then the start: the whole document shows
    ui->TapeView->ensureCursorVisible();
    cursor.setPosition(text->findBlockByNumber(d.firstLine).position(), QTextCursor::KeepAnchor);
    ui->TapeView->setTextCursor(cursor);
    ui->TapeView->ensureCursorVisible();
}

bool TapePage::exportTo(const QString &path, bool selectedOnly, QString *error)
{
    QStringList lines;
    QString title;
    if (selectedOnly) {
        const std::vector<size_t> chosen = selectedDocuments();
        if (chosen.empty()) {
            *error = QStringLiteral("выберите документы в списке");
            return false;
        }
        lines = documentLines(chosen);
        QStringList numbers;
        for (size_t i : chosen) {
            const TapeDocument &d = m_index.documents()[i];
            numbers << (d.number.isEmpty() ? d.kind : d.number);
        }
        title = QStringLiteral("Документы: %1").arg(numbers.join(QStringLiteral(", ")));
    } else {
        lines = m_lines;
        title = QStringLiteral("Лента имитатора Тарвик, %1")
                    .arg(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    }
    if (lines.isEmpty()) {
        *error = QStringLiteral("на ленте ничего не напечатано");
        return false;
    }
    return TapeExport::save(lines, path, title, error);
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
