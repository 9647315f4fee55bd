/*
 * Maintains a tree of layers so that a change repaints only the area it touches. A change takes
 * the box covered before, is applied, drops the cached boxes that depend on it and reports the
 * union of old and new. Extents are cached at each level and invalidated upwards through owners;
 * damage climbs the same way, marks rasterized images dirty on its path and ends at the root's
 * host. Sublayers from liveFrom_ on stay out of their superlayer's rasterized image. Coordinate
 * conversion and hit testing share the cached transform to the superlayer.
 */
#include "platform/layers/Layer.h"

#include "platform/layers/LayerHost.h"
#include "platform/layers/LayerRenderer.h"
#include "platform/layers/RasterCache.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace sx {
namespace {

QPointF qp(Point p) {
    return {p.x, p.y};
}
Point fromQ(QPointF p) {
    return {p.x(), p.y()};
}

}  // namespace

Layer::Layer() = default;

Layer::~Layer() {
    // Shared pointers held elsewhere can keep a sublayer or the mask alive past this layer, so
    // their raw back pointers must not stay behind.
    for (const LayerPtr& child : sublayers_) child->parent_ = nullptr;
    if (mask_) mask_->maskOwner_ = nullptr;
}

// --- Change helpers ---------------------------------------------------------

// A change of the layer as a whole (where it sits, whether and how it shows):
// the area it covered before and covers after is damaged in its owner.
template <class Change>
void Layer::changeAsWhole(Change change) {
    // The host takes areas in the root's own coordinates, so a root's box stays unmapped;
    // extentInOwner() would send it through toSuper().
    const bool root = !owner();
    const bool report = owner() || host_;
    auto wholeBox = [&] {
        if (!root) return extentInOwner();
        return hidden_ ? LayerBox{} : subtreeExtent();
    };
    const LayerBox before = report ? wholeBox() : LayerBox{};
    change();
    // Must come between the change and the second wholeBox(), because the owner's cached box would
    // otherwise still give the old place. Moving a layer from 0..10 to 20..30 damages 0..30.
    extentInOwnerChanged();
    if (report) damageInOwner(before.united(wholeBox()));
}

// A change of what the layer itself draws.
template <class Change>
void Layer::changeBaseAppearance(Change change) {
    const Rect before = contentExtent();
    change();
    contentChanged(before);
}

// The caller passes the extent it took before its change, because content that shrank leaves an
// area to repaint that the new extent no longer covers.
void Layer::contentChanged(const Rect& before) {
    if (drawingRaster_) drawingRaster_->invalidate();
    invalidateSubtree();
    damageLocal(LayerBox::of(before).united(LayerBox::of(contentExtent())));
}

// For drawing that only adds: earlier content stays valid, so the cached extents are widened
// instead of dropped, and just the added area becomes dirty.
void Layer::contentGrew(const Rect& added) {
    const LayerBox b = LayerBox::of(added);
    if (drawingRaster_) drawingRaster_->addDirty(b);
    extentGrew(b);
    damageLocal(b);
}

// False means that nothing was recorded here and the caller must report the growth another way;
// true means that extents and damage are already taken care of.
bool Layer::paintGrowthIntoImage(const Rect& added, const std::function<void(QPainter&)>& paint) {
    Layer* p = parent_;
    // Only a plain drawing directly in the image takes this road: anything
    // drawn as a group, through an image of its own or over the image
    // (live) is drawn again the usual way.
    if (!p || !p->raster_ || live_ || indexInParent_ >= p->liveFrom_ || hidden_ || opacity_ < 1 ||
        mask_ || !sublayers_.empty() || drawingRaster_ ||
        (drawsInContext() && clipsDrawingToBounds())) {
        return false;
    }
    const LayerBox b = LayerBox::of(added);
    if (b.isEmpty()) return true;
    LayerBox inParent = mapToSuper(b);
    if (!LayerRenderer::paintIntoImage(*p, *this, inParent, paint)) return false;
    extentGrew(b);
    if (p->masksToBounds_) inParent.intersect(p->boundsBox());
    // Uses damageAbove() and not damageLocal(), which would mark the freshly painted area of the
    // superlayer's image dirty.
    if (!inParent.isEmpty()) p->damageAbove(inParent);
    return true;
}

void Layer::setNeedsDisplay() {
    if (drawingRaster_) drawingRaster_->invalidate();
    damageLocal(LayerBox::of(contentExtent()));
}

// --- Geometry -----------------------------------------------------------------

void Layer::setPosition(Point p) {
    if (p == position_) return;
    changeAsWhole([&] {
        position_ = p;
        toSuperValid_ = false;
    });
}

void Layer::setBounds(const Rect& b) {
    setGeometry(b, position_);
}

void Layer::setGeometry(const Rect& b, Point position) {
    if (b == bounds_ && position == position_) return;
    const bool boundsChanged = !(b == bounds_);
    changeAsWhole([&] {
        bounds_ = b;
        position_ = position;
        toSuperValid_ = false;
        if (boundsChanged) {
            // What the layer draws is laid out in its bounds.
            subtreeValid_ = false;
            if (raster_) raster_->invalidate();
            contentsRaster_.reset();
            drawingRaster_.reset();
        }
    });
}

void Layer::setAnchorPoint(Point a) {
    if (a == anchor_) return;
    changeAsWhole([&] {
        anchor_ = a;
        toSuperValid_ = false;
    });
}

void Layer::setTransform(const QTransform& t) {
    if (t == transform_) return;
    changeAsWhole([&] {
        transform_ = t;
        toSuperValid_ = false;
    });
}

const QTransform& Layer::toSuper() const {
    if (!toSuperValid_) {
        const LayerBox b = boundsBox();
        const double w = bounds_.width(), h = bounds_.height();
        // The anchor is a fraction of the bounds and lands on the position. With bounds of 100 x
        // 50 at the origin, anchor (0.5, 0.5), position (200, 100) and no transform, the lower
        // left corner moves by (-50, -25), then by (200, 100), to (150, 75).
        const double ax = (bounds_.isNull() ? 0 : b.x0) + anchor_.x * w;
        const double ay = (bounds_.isNull() ? 0 : b.y0) + anchor_.y * h;
        toSuper_ = QTransform::fromTranslate(-ax, -ay) * transform_ *
                   QTransform::fromTranslate(position_.x, position_.y);
        toSuperValid_ = true;
    }
    return toSuper_;
}

QTransform Layer::transformToSuperlayer() const {
    return toSuper();
}

LayerBox Layer::mapToSuper(const LayerBox& b) const {
    return b.mapped(toSuper());
}

LayerBox Layer::mapFromSuper(const LayerBox& b) const {
    const QTransform& t = toSuper();
    if (t.type() <= QTransform::TxTranslate) return b.offset(-t.dx(), -t.dy());
    return b.mapped(t.inverted());
}

Rect Layer::frame() const {
    return mapToSuper(boundsBox()).toRect();
}

// Solves for the bounds size whose transformed box has the target's size, then places it. For a
// quarter turn a = d = 0 and b = c = 1, so det is -1 and a 30 x 40 frame gives bounds of 40 x 30.
void Layer::setFrame(const Rect& f) {
    if (f.isNull()) return;
    const Rect target = f.standardized();
    Size size = target.size;
    if (!transform_.isIdentity()) {
        // The box of transformed bounds w x h is (a w + c h) x (b w + d h).
        const double a = std::abs(transform_.m11()), b = std::abs(transform_.m12());
        const double c = std::abs(transform_.m21()), d = std::abs(transform_.m22());
        const double det = a * d - b * c;
        // The old size stays when none fits: a turn of 45 degrees makes det 0, and at 30 degrees a
        // 100 x 10 frame would need a height of about -83. The layer is then only moved.
        size = bounds_.size;
        if (std::abs(det) > 1e-9) {
            const double w = (d * target.size.width - c * target.size.height) / det;
            const double h = (a * target.size.height - b * target.size.width) / det;
            if (w >= 0 && h >= 0) size = {w, h};
        }
    }
    const Rect newBounds(bounds_.isNull() ? Point{} : bounds_.origin, size);
    // Where the new bounds land with the position at the origin, then move.
    const double ax = newBounds.minX() + anchor_.x * newBounds.width();
    const double ay = newBounds.minY() + anchor_.y * newBounds.height();
    const QTransform atOrigin = QTransform::fromTranslate(-ax, -ay) * transform_;
    const LayerBox placed = LayerBox::of(newBounds).mapped(atOrigin);
    setGeometry(newBounds, {target.minX() - placed.x0, target.minY() - placed.y0});
}

double Layer::rotation() const {
    return std::atan2(transform_.m12(), transform_.m11());
}

void Layer::rotateToAngle(double radians) {
    // Replaces the whole transform, so an earlier scale is lost; updateScaleX() likewise drops an
    // earlier rotation.
    setTransform(QTransform().rotateRadians(radians));
}

void Layer::updateScaleX(double sx, double sy) {
    setTransform(QTransform::fromScale(sx, sy));
}

void Layer::setIdentityTransform() {
    setTransform(QTransform());
}

// --- Appearance ---------------------------------------------------------------

void Layer::setHidden(bool h) {
    if (h == hidden_) return;
    changeAsWhole([&] { hidden_ = h; });
}

void Layer::setOpacity(double o) {
    if (std::isnan(o)) return;
    o = std::clamp(o, 0.0, 1.0);
    if (o == opacity_) return;
    changeAsWhole([&] { opacity_ = o; });
}

void Layer::setCompositionMode(CompositionMode m) {
    if (m == mode_) return;
    changeAsWhole([&] { mode_ = m; });
    if (parent_) parent_->updateLiveSplit();
}

void Layer::setBackgroundColor(const QColor& c) {
    if (c == background_) return;
    changeBaseAppearance([&] { background_ = c; });
}

void Layer::setBorderColor(const QColor& c) {
    if (c == borderColor_) return;
    changeBaseAppearance([&] { borderColor_ = c; });
    // A visible border puts all sublayers into the image, so gaining or losing one can move the
    // split.
    updateLiveSplit();
}

void Layer::setBorderWidth(double w) {
    if (w == borderWidth_) return;
    changeBaseAppearance([&] { borderWidth_ = w; });
    updateLiveSplit();
}

void Layer::setCornerRadius(double r) {
    if (r == cornerRadius_) return;
    changeBaseAppearance([&] { cornerRadius_ = r; });
}

void Layer::setContents(const QImage& image) {
    if (image.isNull() && contents_.isNull()) return;
    changeBaseAppearance([&] {
        contents_ = image;
        contentsRaster_.reset();
    });
}

void Layer::setMasksToBounds(bool m) {
    if (m == masksToBounds_) return;
    changeAsWhole([&] {
        masksToBounds_ = m;
        subtreeValid_ = false;
        if (raster_) raster_->invalidate();
    });
}

bool Layer::drawsBaseAppearance() const {
    return background_.alpha() > 0 || (borderWidth_ > 0 && borderColor_.alpha() > 0) ||
           !contents_.isNull();
}

Rect Layer::contentExtent() const {
    return bounds_;
}

void Layer::drawInContext(QPainter&) {}

void Layer::setMask(LayerPtr mask) {
    if (mask == mask_) return;
    // A mask that owns this layer, directly or further up, would close a cycle and leave the walks
    // through owner() without an end.
    if (mask && isSelfOrAncestor(mask.get())) return;
    if (mask) {
        // A layer has one place at a time, as a sublayer or as a mask. It leaves the old place
        // before changeAsWhole() starts, so that the damage there is reported with the old links
        // still intact.
        if (mask->parent_) mask->removeFromSuperlayer();
        if (mask->maskOwner_) mask->maskOwner_->setMask(nullptr);
    }
    changeAsWhole([&] {
        if (mask_) mask_->maskOwner_ = nullptr;
        mask_ = std::move(mask);
        if (mask_) mask_->maskOwner_ = this;
        maskBoxValid_ = false;
        subtreeValid_ = false;
    });
}

void Layer::setShouldRasterize(bool r) {
    if (r == (raster_ != nullptr)) return;
    raster_ = r ? std::make_unique<RasterCache>() : nullptr;
    liveFrom_ = sublayers_.size();
    updateLiveSplit();
}

void Layer::setLive(bool live) {
    if (live == live_) return;
    live_ = live;
    Layer* p = parent_;
    if (!p) return;
    if (!live && p->raster_ && indexInParent_ == p->liveFrom_) {
        // Pen up: the lowest live layer joins the image on top of everything
        // in it, so it is drawn over the image instead of the image being
        // drawn again beneath it.
        p->liveFrom_ = indexInParent_ + 1;
        LayerBox box = p->childBox(indexInParent_);
        if (p->masksToBounds_) box.intersect(p->boundsBox());
        if (!LayerRenderer::drawIntoImage(*p, indexInParent_)) p->raster_->addDirty(box);
        p->damageAbove(box);
        return;
    }
    p->updateLiveSplit();
}

// Keeps liveFrom_ current; sublayers that move into or out of the
// rasterized image have their area drawn there again.
void Layer::updateLiveSplit() {
    // The split is the start of the unbroken run of live Normal sublayers at the top. With four
    // sublayers, the last two live, it is 2; if the last one stops being live it becomes 4, and
    // the boxes of sublayers 2 and 3 are damaged.
    size_t from = sublayers_.size();
    const bool bordered = borderWidth_ > 0 && borderColor_.alpha() > 0;
    if (raster_ && !bordered) {
        while (from > 0 && sublayers_[from - 1]->live_ &&
               sublayers_[from - 1]->mode_ == CompositionMode::Normal) {
            --from;
        }
    }
    if (raster_ && from != liveFrom_) {
        const size_t lo = std::min(from, liveFrom_);
        const size_t hi = std::min(std::max(from, liveFrom_), sublayers_.size());
        for (size_t i = lo; i < hi; ++i) damageLocal(childBox(i));
    }
    liveFrom_ = from;
}

// --- Tree ---------------------------------------------------------------------

LayerPtr Layer::superlayer() const {
    return parent_ ? parent_->weak_from_this().lock() : nullptr;
}

bool Layer::isSelfOrAncestor(const Layer* l) const {
    for (const Layer* a = this; a; a = a->owner()) {
        if (a == l) return true;
    }
    return false;
}

void Layer::reindexFrom(size_t index) {
    for (size_t i = index; i < sublayers_.size(); ++i) sublayers_[i]->indexInParent_ = i;
}

void Layer::addSublayer(LayerPtr layer) {
    insertSublayer(std::move(layer), sublayers_.size());
}

void Layer::insertSublayer(LayerPtr layer, size_t index) {
    if (!layer || isSelfOrAncestor(layer.get())) return;
    if (layer->parent_) layer->removeFromSuperlayer();
    if (layer->maskOwner_) layer->maskOwner_->setMask(nullptr);
    // Clamped after the layer has left its old place, which may be this same list: moving the
    // first of three to index 3 leaves two, so it lands at 2, on top.
    index = std::min(index, sublayers_.size());
    layer->parent_ = this;
    sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), std::move(layer));
    childBoxes_.insert(childBoxes_.begin() + static_cast<std::ptrdiff_t>(index), ChildBox{});
    reindexFrom(index);
    // The new box starts invalid, so this layer's extent must be invalid too, as the rule for
    // cached boxes at invalidateSubtree() demands.
    invalidateSubtree();
    damageLocal(childBox(index));
    updateLiveSplit();
}

void Layer::eraseSublayerAt(size_t index) {
    // Comes first, since the box is looked up by an index that names another layer, or none, after
    // the erase.
    damageLocal(childBox(index));
    // May hold the last reference; without it the erase could destroy the layer before its parent_
    // is cleared.
    const LayerPtr keep = std::move(sublayers_[index]);
    sublayers_.erase(sublayers_.begin() + static_cast<std::ptrdiff_t>(index));
    childBoxes_.erase(childBoxes_.begin() + static_cast<std::ptrdiff_t>(index));
    reindexFrom(index);
    keep->parent_ = nullptr;
    invalidateSubtree();
    updateLiveSplit();
}

void Layer::removeFromSuperlayer() {
    if (parent_) parent_->eraseSublayerAt(indexInParent_);
}

void Layer::removeAllSublayers() {
    if (sublayers_.empty()) return;
    LayerBox all;
    for (size_t i = 0; i < sublayers_.size(); ++i) all.unite(childBox(i));
    damageLocal(all);
    std::vector<LayerPtr> gone;
    gone.swap(sublayers_);
    childBoxes_.clear();
    for (const LayerPtr& l : gone) l->parent_ = nullptr;
    invalidateSubtree();
    updateLiveSplit();
}

void Layer::replaceSublayer(const LayerPtr& old, LayerPtr replacement) {
    if (!old || old->parent_ != this || !replacement || replacement == old) return;
    // Checked before the old layer goes, because insertSublayer() would refuse the replacement
    // only after the removal.
    if (isSelfOrAncestor(replacement.get())) return;
    size_t index = old->indexInParent_;
    // insertSublayer() takes the replacement out first, which shifts later siblings down: in a, b,
    // c, replacing c by a turns index 2 into 1 and yields b, a.
    if (replacement->parent_ == this && replacement->indexInParent_ < index) --index;
    old->removeFromSuperlayer();
    insertSublayer(std::move(replacement), index);
}

std::optional<size_t> Layer::indexOfSublayer(const Layer& layer) const {
    if (layer.parent_ != this) return std::nullopt;
    return layer.indexInParent_;
}

// --- Extents ------------------------------------------------------------------

const LayerBox& Layer::subtreeExtent() const {
    if (!subtreeValid_) {
        LayerBox b = LayerBox::of(contentExtent());
        for (size_t i = 0; i < sublayers_.size(); ++i) b.unite(childBox(i));
        if (masksToBounds_) b.intersect(boundsBox());
        if (mask_) b.intersect(maskExtent());
        subtree_ = b;
        subtreeValid_ = true;
    }
    return subtree_;
}

const LayerBox& Layer::childBox(size_t i) const {
    ChildBox& cb = childBoxes_[i];
    if (!cb.valid) {
        const Layer& c = *sublayers_[i];
        // An empty box counts as valid although the hidden layer's own extent may not be; showing
        // the layer runs changeAsWhole(), which drops the box.
        cb.box = c.hidden_ ? LayerBox{} : c.mapToSuper(c.subtreeExtent());
        cb.valid = true;
    }
    return cb.box;
}

LayerBox Layer::maskExtent() const {
    if (!mask_) return {};
    if (!maskBoxValid_) {
        maskBox_ = mask_->hidden_ ? LayerBox{} : mask_->mapToSuper(mask_->subtreeExtent());
        maskBoxValid_ = true;
    }
    return maskBox_;
}

LayerBox Layer::extentInOwner() const {
    if (parent_) return parent_->childBox(indexInParent_);
    if (maskOwner_) return maskOwner_->maskExtent();
    return hidden_ ? LayerBox{} : mapToSuper(subtreeExtent());
}

// Cached boxes obey: a valid box in the owner implies a valid subtree extent
// below it, and a valid subtree extent implies valid boxes for every
// sublayer and the mask. So invalidation can stop at the first layer that is
// already invalid.
void Layer::invalidateSubtree() {
    if (!subtreeValid_) return;
    subtreeValid_ = false;
    extentInOwnerChanged();
}

// Also serves changes that leave the layer's own extent valid, such as a move, where only the
// mapped box in the owner is stale.
void Layer::extentInOwnerChanged() {
    if (parent_) {
        parent_->childBoxes_[indexInParent_].valid = false;
        parent_->invalidateSubtree();
    } else if (maskOwner_) {
        maskOwner_->maskBoxValid_ = false;
        maskOwner_->invalidateSubtree();
    }
}

// Widens the cached boxes up the tree by an area that was added, so that
// growing one stroke does not make its superlayer re-unite all its siblings.
void Layer::extentGrew(LayerBox added) {
    if (!subtreeValid_) return;
    if (masksToBounds_) added.intersect(boundsBox());
    if (mask_) added.intersect(maskExtent());
    if (added.isEmpty()) return;
    subtree_.unite(added);
    if (hidden_) return;
    if (parent_) {
        ChildBox& cb = parent_->childBoxes_[indexInParent_];
        if (!cb.valid) return;
        const LayerBox up = mapToSuper(added);
        cb.box.unite(up);
        parent_->extentGrew(up);
    } else if (maskOwner_) {
        // A mask cuts its owner's extent, so its growth cannot simply be united with that extent;
        // the owner works it out again.
        maskOwner_->maskBoxValid_ = false;
        maskOwner_->invalidateSubtree();
    }
}

// --- Damage -------------------------------------------------------------------

void Layer::damageLocal(LayerBox b, const Layer* from) {
    if (b.isEmpty()) return;
    if (masksToBounds_) {
        b.intersect(boundsBox());
        if (b.isEmpty()) return;
    }
    // A hidden rasterized layer still keeps its image current for when it
    // shows; live sublayers are not in the image.
    const bool fromLive = from && from->parent_ == this && from->indexInParent_ >= liveFrom_;
    if (raster_ && !fromLive) raster_->addDirty(b);
    damageAbove(b);
}

// Reports damage (own coordinates, clipped) on up, leaving a rasterized
// image alone.
void Layer::damageAbove(const LayerBox& b) {
    if (hidden_) return;
    if (Layer* o = owner()) {
        o->damageLocal(mapToSuper(b), this);
    } else if (host_) {
        host_->layerTreeDamaged(b.toRect());
    }
}

// The box is already in the owner's coordinates, or in the root's own for a host, so it is not
// mapped. hidden_ is not asked either, because hiding a layer still has to repaint the area it
// covered.
void Layer::damageInOwner(const LayerBox& b) {
    if (b.isEmpty()) return;
    if (Layer* o = owner()) {
        o->damageLocal(b, this);
    } else if (host_) {
        host_->layerTreeDamaged(b.toRect());
    }
}

// --- Coordinates --------------------------------------------------------------

namespace {

using UpFn = const Layer* (*)(const Layer*);

const Layer* commonAncestor(const Layer* a, const Layer* b, UpFn up) {
    std::vector<const Layer*> chain;
    for (const Layer* l = a; l; l = up(l)) chain.push_back(l);
    for (const Layer* l = b; l; l = up(l)) {
        if (std::find(chain.begin(), chain.end(), l) != chain.end()) return l;
    }
    return nullptr;
}

// Own coordinates of `from` -> `ancestor`'s (null: the top layer's superlayer).
QTransform chainTransform(const Layer* from, const Layer* ancestor, UpFn up) {
    QTransform t;
    // QTransform applies the left factor first, so the steps multiply from the innermost layer
    // outwards.
    for (const Layer* l = from; l && l != ancestor; l = up(l)) t = t * l->transformToSuperlayer();
    return t;
}

}  // namespace

const Layer* Layer::up(const Layer* l) {
    return l->owner();
}

QTransform Layer::transformBetween(const Layer* from, const Layer* to) {
    // Stopping at the nearest common layer keeps the transforms above it out of the inverse. For
    // siblings shifted by 10 and 30, x = 5 becomes 15 and then -15. A null layer stands for the
    // coordinates above the root.
    const Layer* ancestor = from && to ? commonAncestor(from, to, &Layer::up) : nullptr;
    const QTransform fromT = from ? chainTransform(from, ancestor, &Layer::up) : QTransform();
    const QTransform toT = to ? chainTransform(to, ancestor, &Layer::up) : QTransform();
    return fromT * toT.inverted();
}

Point Layer::convertPointFrom(Point p, const Layer* layer) const {
    return fromQ(transformBetween(layer, this).map(qp(p)));
}

Point Layer::convertPointTo(Point p, const Layer* layer) const {
    return fromQ(transformBetween(this, layer).map(qp(p)));
}

Rect Layer::convertRectFrom(const Rect& r, const Layer* layer) const {
    return LayerBox::of(r).mapped(transformBetween(layer, this)).toRect();
}

Rect Layer::convertRectTo(const Rect& r, const Layer* layer) const {
    return LayerBox::of(r).mapped(transformBetween(this, layer)).toRect();
}

bool Layer::containsPoint(Point p) const {
    return bounds_.contains(p);
}

LayerPtr Layer::hitTest(Point pointInSuperlayer) {
    if (hidden_) return nullptr;
    bool invertible = false;
    const QTransform fromSuper = toSuper().inverted(&invertible);
    if (!invertible) return nullptr;
    const Point p = fromQ(fromSuper.map(qp(pointInSuperlayer)));
    const bool inside = containsPoint(p);
    if (masksToBounds_ && !inside) return nullptr;
    // Goes from the top down, as later sublayers lie above earlier ones. Sublayers can be hit
    // outside these bounds unless masksToBounds_ has ended the search already. Opacity and mask
    // play no part.
    for (size_t i = sublayers_.size(); i-- > 0;) {
        if (LayerPtr hit = sublayers_[i]->hitTest(p)) return hit;
    }
    return inside ? weak_from_this().lock() : nullptr;
}

// --- Rendering ----------------------------------------------------------------

void Layer::renderInContext(QPainter& painter) {
    painter.save();
    setLayerRenderHints(painter);
    const RenderTarget target = LayerRenderer::targetFor(painter);
    const LayerBox cull =
        LayerBox::of(QRectF(target.deviceClip)).mapped(painter.deviceTransform().inverted());
    LayerRenderer::renderLayer(*this, target, cull);
    painter.restore();
}

QImage Layer::imageFromLayer(double scale) {
    if (!(scale > 0) || bounds_.isEmpty()) return {};
    const LayerBox b = boundsBox();
    // The small allowance absorbs rounding: 100 * 1.1 comes out just above 110 and would otherwise
    // round up to 111.
    const int w = int(std::ceil(bounds_.width() * scale - 1e-9));
    const int h = int(std::ceil(bounds_.height() * scale - 1e-9));
    if (w <= 0 || h <= 0) return {};
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return {};
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        // Maps the upper left corner of the bounds to pixel (0, 0) and turns y over: with y from 0
        // to 50 and scale 2, y = 50 gives 0 and y = 0 gives 100.
        painter.setWorldTransform(QTransform(scale, 0, 0, -scale, -b.x0 * scale, b.y1 * scale));
        renderInContext(painter);
    }
    // Set after painting, because a painter on an image with a pixel ratio scales by that ratio as
    // well.
    image.setDevicePixelRatio(scale);
    return image;
}

}  // namespace sx
