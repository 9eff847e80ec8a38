#pragma once

#include <QRect>
#include <QSize>

#include <algorithm>

// Window places and sizes of the system are in twips; a screen pixel is 15 twips (1440
// twips an inch at 96 dpi). A size that works out below 0 is 0.
namespace zax::twips {

inline constexpr int kPerPixel = 15;

constexpr int toPixels(int twips)
{
    return (twips >= 0 ? twips + kPerPixel / 2 : twips - kPerPixel / 2) / kPerPixel;
}
constexpr int fromPixels(int pixels)
{
    return pixels * kPerPixel;
}
inline QRect toPixels(const QRect &twips)
{
    return QRect(toPixels(twips.left()), toPixels(twips.top()), std::max(0, toPixels(twips.width())),
                 std::max(0, toPixels(twips.height())));
}
// A place given as left, top, width and height in twips.
inline QRect rect(int left, int top, int width, int height)
{
    return toPixels(QRect(left, top, width, height));
}
inline QSize fromPixels(const QSize &pixels)
{
    return QSize(fromPixels(pixels.width()), fromPixels(pixels.height()));
}

} // namespace zax::twips
