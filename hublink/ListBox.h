#pragma once

#include <QString>

namespace zax {

// A list box as the hub link writes it: the hub window's output list, which the main
// window also writes received texts to.
class ListBox {
public:
    virtual ~ListBox() = default;
    virtual int count() const = 0;
    virtual void removeItem(int index) = 0;
    virtual void insertItem(int index, const QString &text) = 0;
    virtual void setCurrentRow(int index) = 0;
};

} // namespace zax
