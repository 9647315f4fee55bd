#pragma once
// What shows a layer tree: the root layer reports every visible change to it.

#include "platform/Geometry.h"

namespace sx {

class LayerHost {
public:
    virtual ~LayerHost() = default;
    // `rootRect` is in the root layer's coordinates (y up) and covers every
    // pixel the change can have touched.
    virtual void layerTreeDamaged(const Rect& rootRect) = 0;
};

}  // namespace sx
