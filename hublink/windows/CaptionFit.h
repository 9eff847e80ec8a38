#pragma once

#include <QLabel>

namespace zax {

// Widens `l` where its caption is wider than the place it was given: the windows keep the
// places of their layout and a label never cuts its caption in the font it is drawn in.
inline void fitCaption(QLabel *l)
{
    const int need = l->sizeHint().width();
    if (need > l->width())
        l->resize(need, l->height());
}

} // namespace zax
