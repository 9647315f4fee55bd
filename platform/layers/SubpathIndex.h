#pragma once
// The boxes of a path's subpaths, so that repainting a small area strokes
// only the subpaths near it: a finished ink stroke is many short subpaths,
// and a pointer move repaints a few pixels across it. Internal to the layer
// code.
//
// Subpaths are stroked independently of each other, and those that do not
// reach a pixel take no part in its coverage, so stroking the selection
// gives the same pixels inside the area as stroking the whole path.

#include "platform/layers/LayerBox.h"

#include <QPainterPath>

#include <vector>

namespace sx {

class SubpathIndex {
public:
    void reset();
    // Brings the index up to `path`, which may only have grown since the
    // last update (or since reset()).
    void update(const QPainterPath& path);
    size_t count() const { return entries_.size(); }
    // Copies into `out` the subpaths whose control box grown by `reach`
    // meets `area`. False (and `out` untouched) when that is every subpath.
    bool select(const QPainterPath& path, const LayerBox& area, double reach,
                QPainterPath& out) const;

private:
    struct Entry {
        int first = 0;  // element range [first, end)
        int end = 0;
        LayerBox box;
    };
    std::vector<Entry> entries_;
};

}  // namespace sx
