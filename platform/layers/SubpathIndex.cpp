/*
 * Records a box and an element range per subpath and copies out those near an area; entries hold
 * element numbers, not points, so select() needs the very path last given to update(), and a path
 * edited rather than extended needs reset() first.
 */
#include "platform/layers/SubpathIndex.h"

namespace sx {

void SubpathIndex::reset() {
    entries_.clear();
}

void SubpathIndex::update(const QPainterPath& path) {
    const int n = path.elementCount();
    // The last subpath may have grown, or its lone move been replaced.
    int from = 0;
    if (!entries_.empty()) {
        // Restarting at the last subpath keeps growth cheap: with ranges [0, 4) and [4, 8) and 12
        // elements now, only 4 to 11 are read.
        from = entries_.back().first;
        entries_.pop_back();
    }
    for (int i = from; i < n; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.type == QPainterPath::MoveToElement || entries_.empty()) {
            entries_.push_back({i, i, LayerBox{}});
        }
        Entry& last = entries_.back();
        last.end = i + 1;
        // Control points count too: a Bézier curve stays within their hull, so the box holds it.
        last.box.unite(LayerBox{e.x, e.y, e.x, e.y});
    }
}

bool SubpathIndex::select(const QPainterPath& path, const LayerBox& area, double reach,
                          QPainterPath& out) const {
    size_t hits = 0;
    for (const Entry& e : entries_) hits += e.box.grown(reach).intersects(area) ? 1 : 0;
    // An empty index also ends here, 0 of 0. No hits among some entries gives true and an empty
    // path.
    if (hits == entries_.size()) return false;
    out = QPainterPath();
    out.setFillRule(path.fillRule());
    for (const Entry& e : entries_) {
        if (!e.box.grown(reach).intersects(area)) continue;
        for (int i = e.first; i < e.end; ++i) {
            const QPainterPath::Element el = path.elementAt(i);
            switch (el.type) {
                case QPainterPath::MoveToElement:
                    out.moveTo(el.x, el.y);
                    break;
                case QPainterPath::LineToElement:
                    out.lineTo(el.x, el.y);
                    break;
                case QPainterPath::CurveToElement:
                    // Qt stores a cubic as three elements, so the two data elements are taken here
                    // and skipped.
                    if (i + 2 < e.end) {
                        const QPainterPath::Element c2 = path.elementAt(i + 1);
                        const QPainterPath::Element end = path.elementAt(i + 2);
                        out.cubicTo(el.x, el.y, c2.x, c2.y, end.x, end.y);
                        i += 2;
                    }
                    break;
                case QPainterPath::CurveToDataElement:
                    break;
            }
        }
    }
    return true;
}

}  // namespace sx
