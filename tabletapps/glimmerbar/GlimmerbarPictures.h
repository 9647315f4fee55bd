#pragma once
// Glimmerbar's pictures, drawn here rather than loaded, at any size: the
// pen ("Tablet24"), the eraser ("Eraser24") and the state nobody could tell
// ("Unknown24", a pen greyed out under a question mark). Names are those the
// indicator's design asks for; an unknown name gives a null pixmap.

#include <QPixmap>
#include <QString>

namespace sx {

QPixmap glimmerbarPicture(const QString& name, int size, qreal devicePixelRatio = 1.0);

}  // namespace sx
