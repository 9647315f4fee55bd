#pragma once
// The layer of a stored object, by its kind: shapes, text rectangles,
// pictures and note ink. Ink is made by whoever holds the stroke service it
// needs besides its model, so it gets none here.

#include <memory>

#include "app/canvas/Layers/SXCommonShapeLayer.h"
#include "app/canvas/ScreenWindowDrawingModel.h"

namespace sx {

// Null for ink and kinds that are no object.
std::shared_ptr<SXCommonShapeLayer> shapeLayerForObjectModel(
    const std::shared_ptr<ScreenWindowDrawingModel>& model);

}  // namespace sx
