#pragma once

#include "FormSale.h"
#include "WindowFixture.h"

#include <QLineEdit>
#include <QStringList>
#include <memory>

// What the sale-window tests share: the calls the window makes to refresh its document block, and a
// window opened as the main window opens it.
namespace SaleWindow {

using namespace Qt::StringLiterals;

// The calls of RefreshDocInfo, in order.
inline QStringList refreshCalls(bool withMemory = true)
{
    QStringList out;
    for (int n : {2, 3, 4, 5, 6, 9})
        out << u"GetDocInfo(%1:short)"_s.arg(n);
    if (withMemory)
        out << u"GetDocInfo(15:short)"_s;
    return out;
}

// A sale window on the fixture's registrar, loaded (shown); driver option 16 answers `autoCloseOption`.
inline std::unique_ptr<FormSale> open(WindowFixture &f, qint16 section = 1, int autoCloseOption = 0)
{
    f.driver->setResultFor(u"GetDriverOpt"_s, qint16(16), autoCloseOption);
    auto form = std::make_unique<FormSale>(f.context, section);
    form->show();
    return form;
}

// The control named `name` of the window, of the given class (nullptr when there is none).
template <typename T> T *child(const std::unique_ptr<FormSale> &form, const QString &name)
{
    return form->findChild<T *>(name);
}

} // namespace SaleWindow
