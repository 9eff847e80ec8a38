#pragma once

// What a window shows cut or out of place, as the tests of the windows look for it: the
// window's own controls are those with a name of the system (Qt's inner parts, named
// "qt_...", and unnamed pages are left out), and only those shown count.
//     const QStringList cut = cutTexts(&window);
//     QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTabWidget>

namespace zax::test {

// The width a box shows its text in without scrolling it: inside its frame and its text
// margins, less the 2 pixels a line edit keeps on either side and the 1 of the cursor.
inline int textRoom(const QLineEdit *e)
{
    QStyleOptionFrame o;
    o.initFrom(e);
    o.lineWidth = e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &o, e);
    const QMargins margins = e->textMargins();
    return e->style()->subElementRect(QStyle::SE_LineEditContents, &o, e).width() - margins.left() - margins.right() -
           5;
}

// The place a button draws its caption in.
inline QRect textPlace(const QPushButton *b)
{
    QStyleOptionButton o;
    o.initFrom(b);
    o.text = b->text();
    if (b->autoDefault())
        o.features |= QStyleOptionButton::AutoDefaultButton;
    return b->style()->subElementRect(QStyle::SE_PushButtonContents, &o, b);
}

inline int textRoom(const QPushButton *b)
{
    return textPlace(b).width();
}

// Where a frame draws its title.
inline QRect titlePlace(const QGroupBox *g)
{
    QStyleOptionGroupBox o;
    o.initFrom(g);
    o.text = g->title();
    o.textAlignment = g->alignment();
    o.lineWidth = 1;
    o.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    return g->style()->subControlRect(QStyle::CC_GroupBox, &o, QStyle::SC_GroupBoxLabel, g);
}

inline bool isControl(const QWidget *w)
{
    return !w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")) && w->isVisible();
}

// The shown controls of `window` whose text does not show whole in its font: labels,
// buttons, boxes (what they show of their text), frame titles and tab captions.
inline QStringList cutTexts(const QWidget *window)
{
    QStringList cut;
    for (const QWidget *w : window->findChildren<QWidget *>()) {
        if (!isControl(w))
            continue;
        const QFontMetrics fm = w->fontMetrics();
        bool whole = true;
        if (const auto *l = qobject_cast<const QLabel *>(w)) {
            whole = l->contentsRect().width() >= fm.horizontalAdvance(l->text()) &&
                    l->contentsRect().height() >= fm.height();
        } else if (const auto *b = qobject_cast<const QPushButton *>(w)) {
            const QSize need = fm.size(Qt::TextShowMnemonic, b->text());
            whole = textPlace(b).width() >= need.width() && textPlace(b).height() >= need.height();
        } else if (const auto *e = qobject_cast<const QLineEdit *>(w)) {
            whole = textRoom(e) >= fm.horizontalAdvance(e->displayText());
        } else if (const auto *g = qobject_cast<const QGroupBox *>(w)) {
            whole = g->rect().contains(titlePlace(g));
        } else if (const auto *t = qobject_cast<const QTabWidget *>(w)) {
            const QTabBar *bar = t->tabBar();
            for (int i = 0; i < bar->count(); ++i)
                whole = whole && bar->tabRect(i).width() >= fm.size(Qt::TextShowMnemonic, bar->tabText(i)).width() &&
                        t->rect().contains(QRect(bar->mapTo(t, bar->tabRect(i).topLeft()), bar->tabRect(i).size()));
        }
        if (!whole)
            cut << w->objectName();
    }
    return cut;
}

// The shown controls of `window` that lie outside their parent, or run into a shown control
// beside them.
inline QStringList misplacedControls(const QWidget *window)
{
    QStringList misplaced;
    for (const QWidget *w : window->findChildren<QWidget *>()) {
        if (!isControl(w))
            continue;
        if (!w->parentWidget()->rect().contains(w->geometry()))
            misplaced << w->objectName() + QStringLiteral(" outside its parent");
        for (const QObject *o : w->parentWidget()->children()) {
            const auto *sibling = qobject_cast<const QWidget *>(o);
            if (sibling && sibling != w && isControl(sibling) && sibling->geometry().intersects(w->geometry()))
                misplaced << w->objectName() + QStringLiteral(" runs into ") + sibling->objectName();
        }
    }
    return misplaced;
}

} // namespace zax::test
