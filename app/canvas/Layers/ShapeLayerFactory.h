#pragma once
// The layer of a stored object, by its kind: shapes, pictures and note ink.
// Ink and text rectangles are made by whoever holds what they need besides
// their model (the stroke service, the text editor), so they get none here.

#include <memory>

#include "app/canvas/Layers/SXCommonShapeLayer.h"
#include "app/canvas/ScreenWindowDrawingModel.h"

namespace sx {

// Null for ink, text and kinds that are no object.
std::shared_ptr<SXCommonShapeLayer> shapeLayerForObjectModel(
    const std::shared_ptr<ScreenWindowDrawingModel>& model);

}  // namespace sx
