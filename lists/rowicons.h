#pragma once

#include <QIcon>
#include <QImage>

// The row image list il1: 16 × 20 images, white figures on dark grey, drawn here rather than
// shipped, so that they scale with nothing and belong to no one else.
namespace rowicons
{

enum Image { Cart = 0, Smile = 1, Cross = 2, Pencil = 3, Clock = 4 };
inline constexpr int kCount = 5;
inline constexpr int kWidth = 16;
inline constexpr int kHeight = 20;

// The image at index 0 … 4 (Image); a null image for any other index.
QImage image(int index);
// The same as an icon, for list rows and menu items. Needs a running QGuiApplication.
QIcon icon(int index);

} // namespace rowicons
