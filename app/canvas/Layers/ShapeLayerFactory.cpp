/*
 * Picks the concrete layer class from the kind stored in the drawing model and hands the model to
 * that class's own factory function, so callers hold nothing but the common base pointer. No state
 * is kept between calls, and a null result has to be expected.
 */
#include "app/canvas/Layers/ShapeLayerFactory.h"

#include "app/canvas/Layers/SXArrowShapeLayer.h"
#include "app/canvas/Layers/SXCircleShapeLayer.h"
#include "app/canvas/Layers/SXDoubleArrowShapeLayer.h"
#include "app/canvas/Layers/SXImageInkShapeLayer.h"
#include "app/canvas/Layers/SXImageShapeLayer.h"
#include "app/canvas/Layers/SXLineShapeLayer.h"
#include "app/canvas/Layers/SXRectangleShapeLayer.h"
#include "app/canvas/Layers/SXTextShapeLayer.h"

namespace sx {

std::shared_ptr<SXCommonShapeLayer> shapeLayerForObjectModel(
    const std::shared_ptr<ScreenWindowDrawingModel>& model) {
    // Turned away before the kind is read, so a caller may pass on a missing model unchecked.
    if (!model) return nullptr;
    switch (model->drawingObjectType) {
        case DrawingObjectType::Rectangle:
            return SXRectangleShapeLayer::shapeLayerForDrawingModel(model);
        case DrawingObjectType::Circle:
            return SXCircleShapeLayer::shapeLayerForDrawingModel(model);
        case DrawingObjectType::Line:
            return SXLineShapeLayer::shapeLayerForDrawingModel(model);
        case DrawingObjectType::Arrow:
            return SXArrowShapeLayer::shapeLayerForDrawingModel(model);
        case DrawingObjectType::DoubleArrow:
            return SXDoubleArrowShapeLayer::shapeLayerForDrawingModel(model);
        case DrawingObjectType::Text:
            return SXTextShapeLayer::shapeLayerForDrawingModel(model);
        case DrawingObjectType::NoteInk:
            return SXImageInkShapeLayer::shapeLayerForDrawingModel(model);
        // Both kinds share one layer class; the model handed on still carries the kind that tells
        // them apart.
        case DrawingObjectType::Image:
        case DrawingObjectType::BoardImage:
            return SXImageShapeLayer::shapeLayerForDrawingModel(model);
        // A kind added later gets null here, quietly, until it has its own case.
        default:
            return nullptr;
    }
}

}  // namespace sx
