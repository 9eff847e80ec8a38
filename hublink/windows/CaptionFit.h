#pragma once

#include <QLabel>
#include <QStringList>

namespace zax {

// Widens `l` where its caption is wider than the place it was given: the windows keep the
// places of their layout and a label never cuts its caption in the font it is drawn in.
inline void fitCaption(QLabel *l)
{
    const int need = l->sizeHint().width();
    if (need > l->width())
        l->resize(need, l->height());
}

// Widens `l` to the widest of the captions it shows in turn; it keeps the caption it has.
inline void fitCaptions(QLabel *l, const QStringList &captions)
{
    const QString shown = l->text();
    for (const QString &caption : captions) {
        l->setText(caption);
        fitCaption(l);
    }
    l->setText(shown);
}

} // namespace zax
