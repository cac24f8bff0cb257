// What the monkey does to each kind of control: as a person would, through mouse and key events where
// Qt Test can send them.

#include "Monkey.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// The controls of a window a person can reach now: shown, enabled, and in this window (not in a window
// it opened).
template <typename T> QList<T *> reachable(QWidget *window)
{
    QList<T *> out;
    for (T *c : window->findChildren<T *>())
        if (c->window() == window && c->isVisible() && c->isEnabled())
            out << c;
    return out;
}

// The editor inside a spin box or a combo box is worked through its owner.
bool isPartOfAnother(const QWidget *w)
{
    const QWidget *p = w->parentWidget();
    return p && (qobject_cast<const QAbstractSpinBox *>(p) || qobject_cast<const QComboBox *>(p));
}

// The key a keyboard sends for a character: its own code for Latin and Cyrillic letters, digits and
// signs, the named key for line ends, tabs, Escape, Backspace and Delete, and an unknown key with the
// character as its text otherwise (as an input method sends it).
Qt::Key keyFor(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
        return Qt::Key_Return;
    case u'\t':
        return Qt::Key_Tab;
    case 0x1b:
        return Qt::Key_Escape;
    case 0x08:
        return Qt::Key_Backspace;
    case 0x7f:
        return Qt::Key_Delete;
    default:
        break;
    }
    if ((c.unicode() > 0x20 && c.unicode() < 0x7f) || c.isLetter())
        return Qt::Key(c.toUpper().unicode());
    return c == u' ' ? Qt::Key_Space : Qt::Key_unknown;
}

// How much more often than other buttons a button is clicked: the ones that lead into documents and
// fill them, so a run gets past the main window into receipts that are paid and closed.
int buttonWeight(const QAbstractButton *b)
{
    static const QHash<QString, int> weights = {
        {u"CmdOpenDoc"_s, 6}, {u"CmdOpenSession"_s, 3}, {u"Option1_1"_s, 3},   {u"CmdResumeDocument"_s, 3},
        {u"CmdItem"_s, 4},    {u"CmdTender"_s, 3},      {u"CmdCloseDoc"_s, 2}, {u"CmdText"_s, 2}};
    return weights.value(b->objectName(), 1);
}

} // namespace

// Types `text` into `w` key by key; stops when a key closed the window the field was in.
void Monkey::typeKeys(QWidget *w, const QString &text)
{
    const QPointer<QWidget> field(w);
    for (QChar c : text) {
        if (!field || !field->isVisible())
            return;
        QTest::sendKeyEvent(QTest::Click, field, keyFor(c), QString(c), Qt::NoModifier);
    }
}

void Monkey::sendKey(QWidget *w, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::sendKeyEvent(QTest::Click, w, key, QString(), modifiers);
}

void Monkey::clickButton(QWidget *window)
{
    const QList<QAbstractButton *> buttons = reachable<QAbstractButton>(window);
    if (buttons.isEmpty())
        return;
    int total = 0;
    for (const QAbstractButton *c : buttons)
        total += buttonWeight(c);
    int at = m_rng.below(total);
    QAbstractButton *b = buttons.first();
    for (QAbstractButton *c : buttons) {
        at -= buttonWeight(c);
        if (at < 0) {
            b = c;
            break;
        }
    }
    // The main window's "Выход" ends the program: as rare as the other ways of ending it.
    if (window == m_main && b->objectName() == u"CmdClose"_s) {
        if (!m_rng.perMille(50))
            return;
        m_mainCloseAsked = true;
    }
    note(u"click"_s, window, controlName(b));
    if (qobject_cast<QPushButton *>(b) || qobject_cast<QToolButton *>(b))
        QTest::mouseClick(b, Qt::LeftButton);
    else
        b->click(); // a check box or an option: the click on its caption or its box
}

void Monkey::typeText(QWidget *window)
{
    QList<QLineEdit *> fields;
    for (QLineEdit *e : reachable<QLineEdit>(window))
        if (!e->isReadOnly() && !isPartOfAnother(e))
            fields << e;
    if (fields.isEmpty())
        return;
    QLineEdit *field = m_rng.pick(fields);
    const QString key = windowName(window) + u'/' + controlName(field);
    if (!m_originalText.contains(key))
        m_originalText.insert(key, field->text());
    const QString text = m_text.next(m_originalText.value(key));
    const int how = m_rng.below(10);
    field->setFocus();
    if (how < 5) {
        // Typed over the selected text, key by key (a long text is pasted instead).
        note(u"type"_s, window, controlName(field) + u' ' + shown(text));
        field->selectAll();
        if (text.size() <= 60)
            typeKeys(field, text);
        else
            field->insert(text);
    } else if (how < 8) {
        note(u"paste"_s, window, controlName(field) + u' ' + shown(text));
        field->selectAll();
        field->insert(text);
    } else if (how < 9) {
        note(u"append"_s, window, controlName(field) + u' ' + shown(text.left(20)));
        field->end(false);
        typeKeys(field, text.left(20));
    } else {
        note(u"erase"_s, window, controlName(field));
        field->selectAll();
        sendKey(field, Qt::Key_Backspace);
    }
    // Now and then the text is confirmed with Enter, or the focus leaves the field.
    const QPointer<QLineEdit> typed(field);
    if (m_rng.perMille(100) && typed && field->isVisible()) {
        note(u"key"_s, window, controlName(field) + u" Return"_s);
        sendKey(field, Qt::Key_Return);
    } else if (m_rng.perMille(100) && typed && field->isVisible()) {
        note(u"key"_s, window, controlName(field) + u" Tab"_s);
        sendKey(field, Qt::Key_Tab);
    }
}

void Monkey::pickCombo(QWidget *window)
{
    QList<QComboBox *> combos;
    for (QComboBox *c : reachable<QComboBox>(window))
        if (c->count() > 0 || c->isEditable())
            combos << c;
    if (combos.isEmpty())
        return;
    QComboBox *combo = m_rng.pick(combos);
    if (combo->isEditable() && m_rng.perMille(300)) {
        const QString text = m_text.next(combo->currentText());
        note(u"type"_s, window, controlName(combo) + u' ' + shown(text));
        combo->lineEdit()->selectAll();
        typeKeys(combo->lineEdit(), text.left(60));
        return;
    }
    if (combo->count() == 0)
        return;
    if (m_rng.perMille(500)) {
        static const Qt::Key keys[] = {Qt::Key_Down, Qt::Key_Up, Qt::Key_Home, Qt::Key_End, Qt::Key_PageDown};
        const Qt::Key key = keys[m_rng.below(int(std::size(keys)))];
        note(u"pick"_s, window, controlName(combo) + u" key "_s + QKeySequence(key).toString());
        combo->setFocus();
        sendKey(combo, key);
        return;
    }
    // A pick from the open list: the entry becomes current and the list reports it as chosen.
    const int index = m_rng.below(combo->count());
    note(u"pick"_s, window, controlName(combo) + u' ' + shown(combo->itemText(index)));
    combo->setCurrentIndex(index);
    emit combo->activated(index);
    emit combo->textActivated(combo->itemText(index));
}

void Monkey::stepSpin(QWidget *window)
{
    QList<QAbstractSpinBox *> spins;
    for (QAbstractSpinBox *s : reachable<QAbstractSpinBox>(window))
        if (!s->isReadOnly())
            spins << s;
    if (spins.isEmpty())
        return;
    QAbstractSpinBox *spin = m_rng.pick(spins);
    const int how = m_rng.below(10);
    spin->setFocus();
    if (how < 5) {
        const int steps = int(m_rng.between(-12, 12));
        note(u"spin"_s, window, controlName(spin) + u" by %1"_s.arg(steps));
        spin->stepBy(steps);
    } else if (how < 8) {
        static const Qt::Key keys[] = {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown};
        const Qt::Key key = keys[m_rng.below(int(std::size(keys)))];
        note(u"spin"_s, window, controlName(spin) + u" key "_s + QKeySequence(key).toString());
        sendKey(spin, key);
    } else {
        const QString text = m_text.next(spin->text()).left(30);
        note(u"type"_s, window, controlName(spin) + u' ' + shown(text));
        spin->selectAll();
        typeKeys(spin, text);
    }
}

void Monkey::pickRow(QWidget *window)
{
    QList<QAbstractItemView *> views;
    for (QAbstractItemView *v : reachable<QAbstractItemView>(window))
        if (v->model() && v->model()->rowCount(v->rootIndex()) > 0 && !isPartOfAnother(v))
            views << v;
    if (views.isEmpty())
        return;
    QAbstractItemView *view = m_rng.pick(views);
    QAbstractItemModel *model = view->model();
    const int row = m_rng.below(model->rowCount(view->rootIndex()));
    const int column = m_rng.below(qMax(1, model->columnCount(view->rootIndex())));
    const QModelIndex index = model->index(row, column, view->rootIndex());
    const bool twice = m_rng.perMille(200);
    note(u"row"_s, window,
         controlName(view) + u" %1,%2%3"_s.arg(row).arg(column).arg(twice ? u" double"_s : QString()));
    view->scrollTo(index);
    const QRect rect = view->visualRect(index);
    if (!rect.isValid() || !view->viewport()->rect().contains(rect.center())) {
        view->setCurrentIndex(index);
        return;
    }
    if (twice)
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    else
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
}

void Monkey::switchTab(QWidget *window)
{
    QList<QTabBar *> bars;
    for (QTabBar *t : reachable<QTabBar>(window))
        if (t->count() > 0)
            bars << t;
    if (bars.isEmpty())
        return;
    QTabBar *bar = m_rng.pick(bars);
    const int index = m_rng.below(bar->count());
    note(u"tab"_s, window, controlName(bar) + u' ' + shown(bar->tabText(index)));
    const QRect rect = bar->tabRect(index);
    if (rect.isValid() && bar->rect().contains(rect.center()))
        QTest::mouseClick(bar, Qt::LeftButton, {}, rect.center());
    else
        bar->setCurrentIndex(index);
}

void Monkey::typePlainText(QWidget *window)
{
    QList<QPlainTextEdit *> editors;
    for (QPlainTextEdit *e : reachable<QPlainTextEdit>(window))
        if (!e->isReadOnly())
            editors << e;
    if (editors.isEmpty())
        return;
    QPlainTextEdit *editor = m_rng.pick(editors);
    QStringList lines;
    for (qint64 i = m_rng.between(1, 5); i > 0; --i)
        lines << m_text.next(QString());
    const QString text = lines.join(u'\n');
    note(u"type"_s, window, controlName(editor) + u' ' + shown(text));
    editor->setFocus();
    if (m_rng.perMille(500))
        editor->selectAll();
    editor->insertPlainText(text);
}

void Monkey::triggerAction(QWidget *window)
{
    QList<QAction *> actions;
    for (QMenu *menu : window->findChildren<QMenu *>())
        for (QAction *a : menu->actions())
            if (a->isEnabled() && a->isVisible() && !a->isSeparator() && !a->menu())
                actions << a;
    if (actions.isEmpty())
        return;
    QAction *action = m_rng.pick(actions);
    note(u"menu"_s, window, action->objectName().isEmpty() ? shown(action->text()) : action->objectName());
    action->trigger();
}

void Monkey::pressKey(QWidget *window)
{
    struct Key
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    static const Key keys[] = {{Qt::Key_Escape, {}},
                               {Qt::Key_Return, {}},
                               {Qt::Key_Enter, {}},
                               {Qt::Key_Tab, {}},
                               {Qt::Key_Backtab, Qt::ShiftModifier},
                               {Qt::Key_Tab, Qt::ControlModifier},
                               {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier},
                               {Qt::Key_Space, {}},
                               {Qt::Key_Up, {}},
                               {Qt::Key_Down, {}},
                               {Qt::Key_Delete, {}},
                               {Qt::Key_F1, {}}};
    const Key k = keys[m_rng.below(int(std::size(keys)))];
    QWidget *focus = QApplication::focusWidget();
    QWidget *target = focus && focus->window() == window && focus->isVisible() ? focus : window;
    note(u"key"_s, window,
         controlName(target) + u' ' + QKeySequence(QKeyCombination(k.modifiers, k.key)).toString());
    sendKey(target, k.key, k.modifiers);
}
