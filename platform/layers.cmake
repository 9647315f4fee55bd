# The retained layer tree, its renderer and host widget, and Bézier paths.
sx_library(sx_platform_layers
    SOURCES
        layers/BezierPath.cpp
        layers/ImageLayerHost.cpp
        layers/InkRasterizer.cpp
        layers/Layer.cpp
        layers/LayerHostWidget.cpp
        layers/LayerRenderer.cpp
        layers/LayerTreePainter.cpp
        layers/RasterCache.cpp
        layers/ShapeLayer.cpp
        layers/SubpathIndex.cpp
        layers/TextLayer.cpp
    LIBS sx_platform_gui Qt6::Widgets)
