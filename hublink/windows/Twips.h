#pragma once

#include <QRect>

namespace zax::twips {

// Window sizes and places are kept in twips; the screen has 15 twips to a pixel.
inline constexpr int kPerPixel = 15;

constexpr int toPixels(int twips)
{
    return (twips + (twips >= 0 ? kPerPixel / 2 : -kPerPixel / 2)) / kPerPixel;
}
constexpr int fromPixels(int pixels)
{
    return pixels * kPerPixel;
}
// A place given as left, top, width and height in twips.
constexpr QRect rect(int left, int top, int width, int height)
{
    return QRect(toPixels(left), toPixels(top), toPixels(width), toPixels(height));
}

} // namespace zax::twips
