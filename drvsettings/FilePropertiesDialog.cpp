/*
 * Shows a file's properties as a form of read-only rows. Each row's value is a selectable QLabel
 * named after its row key ("path", "size" and so on), which is how field() finds it. The contract
 * row is added only when contractVersion() can load the file as a library and resolve
 * tarvik_contract_version in it.
 */
#include "FilePropertiesDialog.h"

#include "WindowPlacement.h"
#include "tarvik_driver.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLibrary>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

FilePropertiesDialog::FilePropertiesDialog(const QString &path, QWidget *parent) : QDialog(parent)
{
    WindowPlacement::placeOnFirstShow(this);
    setObjectName(QStringLiteral("FilePropertiesDialog"));
    const QFileInfo info(path);
    setWindowTitle(QStringLiteral("Свойства: %1").arg(info.fileName()));

    auto *layout = new QVBoxLayout(this);
    m_form = new QFormLayout;
    m_form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    layout->addLayout(m_form);

    // Digits grouped as the window's language groups them ("18 986 272 байт").
    const QLocale locale(QLocale::Russian, QLocale::Russia);
    addRow(QStringLiteral("path"), QStringLiteral("Файл:"),
           QDir::toNativeSeparators(info.absoluteFilePath()));
    addRow(QStringLiteral("size"), QStringLiteral("Размер:"),
           QStringLiteral("%1 байт").arg(locale.toString(info.size())));
    addRow(QStringLiteral("modified"), QStringLiteral("Изменен:"),
           info.lastModified().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
    // When no user or group name can be found for the file, its numeric id is shown instead.
    QString owner = info.owner().isEmpty() ? QString::number(info.ownerId()) : info.owner();
    const QString group = info.group().isEmpty() ? QString::number(info.groupId()) : info.group();
    addRow(QStringLiteral("owner"), QStringLiteral("Владелец:"), owner + QStringLiteral(", группа ") + group);
    addRow(QStringLiteral("permissions"), QStringLiteral("Права доступа:"), permissionsText(path));
    // A file that is not a library, fails to load or lacks the export gets no contract row at all.
    if (const auto version = contractVersion(path)) {
        addRow(QStringLiteral("contract"), QStringLiteral("Версия контракта модуля драйвера:"),
               QString::number(*version));
    }

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
    // The single Close button emits rejected, so closing with it is the same as pressing Escape.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void FilePropertiesDialog::addRow(const QString &name, const QString &caption, const QString &value)
{
    auto *label = new QLabel(value, this);
    // The object name is the row key that field() looks the label up by.
    label->setObjectName(name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Only the path may be long enough to wrap; it is given the width of a wide line first.
    if (name == QLatin1String("path")) {
        label->setWordWrap(true);
        // The minimum width is the path's own width plus 4, capped at 70 average characters. For
        // example, a path 300 px wide in a font whose average character is 7 px gets min(304, 490)
        // = 304 px. A longer path is held at 490 px and wraps.
        label->setMinimumWidth(std::min(label->fontMetrics().horizontalAdvance(value) + 4,
                                        label->fontMetrics().averageCharWidth() * 70));
    }
    m_form->addRow(caption, label);
}

QString FilePropertiesDialog::field(const QString &name) const
{
    // findChild searches all descendants; a row that was never added gives an empty string.
    const auto *label = findChild<QLabel *>(name);
    return label ? label->text() : QString();
}

std::optional<qint32> FilePropertiesDialog::contractVersion(const QString &path)
{
    // isLibrary goes by the file name's suffix, so a file not named like a shared library is never
    // loaded.
    if (!QLibrary::isLibrary(path)) {
        return std::nullopt;
    }
    QLibrary library(path);
    if (!library.load()) {
        return std::nullopt;
    }
    std::optional<qint32> version;
    // A library without the export, such as not_a_driver, is loaded and unloaded but leaves
    // version empty.
    if (auto fn = reinterpret_cast<tarvik_contract_version_fn>(library.resolve("tarvik_contract_version"))) {
        version = fn();
    }
    // The version is read before unloading, because the function's code goes away with the
    // library.
    library.unload();
    return version;
}

QString FilePropertiesDialog::permissionsText(const QString &path)
{
    const QFile::Permissions p = QFileInfo(path).permissions();
    const QFile::Permission bits[9] = {QFile::ReadOwner, QFile::WriteOwner, QFile::ExeOwner,
                                       QFile::ReadGroup, QFile::WriteGroup, QFile::ExeGroup,
                                       QFile::ReadOther, QFile::WriteOther, QFile::ExeOther};
    const char letters[] = "rwx";
    QString text;
    int mode = 0;
    // Each bit is pushed into mode most significant first. For rw-r--r-- the bits are 110 100 100,
    // which is 420 in decimal and 644 in octal.
    for (int i = 0; i < 9; ++i) {
        const bool set = p.testFlag(bits[i]);
        text += set ? QLatin1Char(letters[i % 3]) : QLatin1Char('-');
        mode = mode * 2 + (set ? 1 : 0);
    }
    // The mode is printed in base 8, padded with zeros to three digits, so no permissions at all
    // gives "--------- (000)".
    return QStringLiteral("%1 (%2)").arg(text).arg(mode, 3, 8, QLatin1Char('0'));
}
