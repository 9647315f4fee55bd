#pragma once
// A retained compositing layer: geometry relative to its superlayer, an
// appearance, an ordered list of sublayers and an optional mask, drawn with
// QPainter.
//
// Coordinates: a layer's own space has y growing upward. A point p of the
// layer lies in the superlayer at
//     position + transform(p - anchor),  anchor = bounds.origin + anchorPoint * bounds.size,
// so rotation and scale turn about the anchor point. Contents images and text
// are drawn right side up in that space; the host widget makes the one flip
// to Qt's top-left view coordinates.
//
// Nothing animates: every change shows at once. Every visible change reports
// the area it touched, as a rectangle in the root layer's space, to the
// LayerHost of the root, so a host repaints only that area. Each layer keeps
// the box its drawing and sublayers reach (its extent), cached per sublayer in
// its superlayer's space, so that drawing a damaged area visits only the
// sublayers whose box meets it.
//
// setShouldRasterize(true) keeps the layer's rendered subtree in an image in
// device pixels; damage inside the subtree re-renders only the damaged part of
// that image, and painting the layer copies from it. Repainting part of a
// view gives the pixels of a full repaint, cached or not, to the last bit;
// the one known exception is rare one-level differences at the curved edges
// of layers drawn as one image (faded, masked, rounded or turned clips),
// where Qt flattens curves after placing them in that image.
//
// Main thread only.

#include "platform/Geometry.h"
#include "platform/layers/LayerBox.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QTransform>

#include <functional>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sx {

class Layer;
class LayerHost;
class LayerRenderer;
class RasterCache;
using LayerPtr = std::shared_ptr<Layer>;

// How a layer's rendering combines with what lies beneath it.
//   Normal          drawn over what lies beneath.
//   Clear           what the layer draws clears what lies beneath, by its
//                   coverage, whatever its colour (an eraser stroke).
//   DestinationOut  what lies beneath loses the alpha of what the layer draws.
// Clear and DestinationOut reach down to the nearest ancestor drawn as one
// image (rasterized, fading with opacity below 1, masked, or clipping to
// rounded or turned bounds) or else to the render's target: an eraser inside
// a rasterized ink layer punches holes in that layer's image only.
enum class CompositionMode { Normal, Clear, DestinationOut };

class Layer : public std::enable_shared_from_this<Layer> {
public:
    Layer();
    virtual ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // --- Geometry ---------------------------------------------------------
    Point position() const { return position_; }
    void setPosition(Point p);
    Rect bounds() const { return bounds_; }
    void setBounds(const Rect& b);
    Point anchorPoint() const { return anchor_; }  // unit coordinates, default (0.5, 0.5)
    void setAnchorPoint(Point a);
    const QTransform& transform() const { return transform_; }
    void setTransform(const QTransform& t);

    // The box around the transformed bounds, in the superlayer.
    Rect frame() const;
    // With the identity transform: bounds size = frame size and the position
    // puts the bounds on the frame. Otherwise the bounds size is chosen so
    // that the transformed bounds' box has the frame's size where that is
    // solvable (kept as it is where it is not, as at 45 degrees), and the
    // position puts that box's origin on the frame's origin.
    void setFrame(const Rect& f);

    // The rotation about z read back from the transform, in -pi..pi.
    double rotation() const;

    // Layer -> superlayer mapping, as above.
    QTransform transformToSuperlayer() const;

    // Helpers named as callers know them. None animates.
    void moveToPoint(Point p) { setPosition(p); }
    virtual void rotateToAngle(double radians);  // absolute rotation about z
    void updateFrame(const Rect& f) { setFrame(f); }
    void updateBounds(const Rect& b) { setBounds(b); }
    void updateScaleX(double sx, double sy);
    void setIdentityTransform();

    // --- Appearance -------------------------------------------------------
    bool isHidden() const { return hidden_; }
    void setHidden(bool h);
    double opacity() const { return opacity_; }
    void setOpacity(double o);  // clamped to 0..1; below 1 the subtree fades as one group
    QColor backgroundColor() const { return background_; }
    void setBackgroundColor(const QColor& c);
    QColor borderColor() const { return borderColor_; }  // default opaque black
    void setBorderColor(const QColor& c);
    double borderWidth() const { return borderWidth_; }  // drawn inside the bounds, above sublayers
    void setBorderWidth(double w);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double r);
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool m);
    // Drawn scaled to the bounds, its top row at the top (max y) of the bounds.
    const QImage& contents() const { return contents_; }
    void setContents(const QImage& image);
    // The default scale of imageFromLayer().
    double contentsScale() const { return contentsScale_; }
    void setContentsScale(double s) { contentsScale_ = s; }
    CompositionMode compositionMode() const { return mode_; }
    void setCompositionMode(CompositionMode m);

    // The mask's alpha masks this layer's rendered subtree. The mask lives in
    // this layer's coordinates, is no sublayer and has no superlayer. A layer
    // given as mask leaves its former place; this layer or one of its
    // ancestors is refused.
    const LayerPtr& mask() const { return mask_; }
    void setMask(LayerPtr mask);

    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }

    // --- Tree -------------------------------------------------------------
    const std::vector<LayerPtr>& sublayers() const { return sublayers_; }
    LayerPtr superlayer() const;
    // A layer that already has a place leaves it first; adding this layer
    // or one of its ancestors is refused. Indexes past the end append.
    void addSublayer(LayerPtr layer);
    void insertSublayer(LayerPtr layer, size_t index);
    void removeFromSuperlayer();
    void removeAllSublayers();
    // Puts `replacement` where `old` is; nothing when `old` is not a sublayer.
    void replaceSublayer(const LayerPtr& old, LayerPtr replacement);
    std::optional<size_t> indexOfSublayer(const Layer& layer) const;

    // --- Coordinates ------------------------------------------------------
    // Through the transforms up to the common ancestor. A null layer stands
    // for the space of this tree's top layer's superlayer (for a host's root:
    // the host's view, y up). A mask counts as a child of the layer it masks.
    Point convertPointFrom(Point p, const Layer* layer) const;
    Point convertPointTo(Point p, const Layer* layer) const;
    Rect convertRectFrom(const Rect& r, const Layer* layer) const;  // box of the mapped corners
    Rect convertRectTo(const Rect& r, const Layer* layer) const;

    // The deepest visible layer under a point given in the superlayer's
    // coordinates, topmost sublayers first; null when none. A layer that
    // masks to its bounds answers nothing outside them.
    LayerPtr hitTest(Point pointInSuperlayer);
    virtual bool containsPoint(Point p) const;  // own coordinates; the bounds

    // --- Rendering --------------------------------------------------------
    // Draws the layer and its subtree in the layer's own coordinates: the
    // painter's world transform must map them (y up) to the device. The
    // layer's own position and transform are not applied; its opacity and
    // mask are.
    void renderInContext(QPainter& painter);
    // A new premultiplied ARGB image of bounds size x scale pixels whose
    // device pixel ratio is the scale (so its point size is the bounds
    // size); null for empty bounds.
    QImage imageFromLayer(double scale);
    QImage imageFromLayer() { return imageFromLayer(contentsScale_); }

    bool shouldRasterize() const { return raster_ != nullptr; }
    void setShouldRasterize(bool r);

    // A rasterized layer whose image, when a large part of it is drawn again
    // (a page of ink replayed), is drawn in bands on several threads at once.
    // Only subtrees whose every layer draws by reading alone take that road:
    // plain and shape layers and stored ink strokes; a layer with contents,
    // a mask, an image of its own (rasterized, or drawing clipped to its
    // bounds) keeps the whole drawing on the calling thread.
    bool drawsAsynchronously() const { return drawsAsync_; }
    void setDrawsAsynchronously(bool a) { drawsAsync_ = a; }

    // A live layer is ink being drawn. While it (and every sublayer above
    // it) is live and drawn in the normal mode, a rasterized superlayer
    // without a border keeps it out of its image and draws it over the image
    // instead, so growing it costs the same however much lies beneath.
    // Clearing the flag (at pen up) takes it into the image.
    bool isLive() const { return live_; }
    void setLive(bool live);

    // Subclasses whose drawInContext output changed call this.
    void setNeedsDisplay();

    // The root of a hosted tree reports damage to its host. Damage reaching
    // a layer without superlayer, mask owner or host is dropped.
    void setHost(LayerHost* host) { host_ = host; }
    LayerHost* host() const { return host_; }

protected:
    // Custom drawing in the layer's coordinates, after the background and
    // contents, beneath the sublayers and border. Called only for a layer
    // answering true to drawsInContext(); clipped to the bounds unless
    // clipsDrawingToBounds() says otherwise. The painter's state is restored
    // afterwards.
    virtual void drawInContext(QPainter& painter);
    // A subclass that draws in drawInContext answers true.
    virtual bool drawsInContext() const { return false; }
    // Where the layer's own drawing can reach, in its coordinates. The base
    // answer is the bounds.
    virtual Rect contentExtent() const;
    virtual bool clipsDrawingToBounds() const { return true; }
    // Whether the base appearance (background, border, contents) draws anything.
    bool drawsBaseAppearance() const;

    // For subclasses changing their drawing: `before` is contentExtent()
    // before the change; damages old and new and refreshes the extent.
    void contentChanged(const Rect& before);
    // For drawing that only grew by `added` (own coordinates): damages just
    // that area and widens the cached extents without recomputing them.
    void contentGrew(const Rect& added);
    // The same for growth that can be drawn over what is already there (a
    // clearing stroke's next segment): when this layer is drawn into the
    // image of its rasterized superlayer, `paint` draws just the growth
    // straight into that image, with the painter set up as for drawInContext
    // (composition mode included), and only the view above is damaged, so
    // the cost does not depend on what else the image holds. False, having
    // done nothing, when there is no such image: report the growth with
    // contentGrew then.
    bool paintGrowthIntoImage(const Rect& added, const std::function<void(QPainter&)>& paint);

private:
    friend class LayerRenderer;

    struct ChildBox {
        LayerBox box;
        bool valid = false;
    };

    Layer* owner() const { return parent_ ? parent_ : maskOwner_; }
    static const Layer* up(const Layer* l);
    // Maps `from`'s coordinates to `to`'s; a null side is the top space.
    static QTransform transformBetween(const Layer* from, const Layer* to);
    bool isSelfOrAncestor(const Layer* l) const;
    const QTransform& toSuper() const;
    LayerBox mapToSuper(const LayerBox& b) const;
    LayerBox mapFromSuper(const LayerBox& b) const;
    LayerBox boundsBox() const { return LayerBox::of(bounds_); }

    // Extents, computed on demand and cached.
    const LayerBox& subtreeExtent() const;
    const LayerBox& childBox(size_t i) const;
    LayerBox maskExtent() const;
    LayerBox extentInOwner() const;  // empty when hidden
    void invalidateSubtree();
    void extentInOwnerChanged();
    void extentGrew(LayerBox added);

    // Damage in own coordinates (also dirties a rasterized layer's image),
    // and in the owner's coordinates for changes of this layer as a whole.
    void damageLocal(LayerBox b, const Layer* from = nullptr);
    void damageAbove(const LayerBox& b);
    void damageInOwner(const LayerBox& b);
    // Sublayers from this index up stay out of the rasterized image.
    size_t liveFrom() const { return liveFrom_; }
    void updateLiveSplit();

    void setGeometry(const Rect& bounds, Point position);
    template <class Change>
    void changeAsWhole(Change change);
    template <class Change>
    void changeBaseAppearance(Change change);
    void eraseSublayerAt(size_t index);
    void reindexFrom(size_t index);

    Point position_;
    Rect bounds_;
    Point anchor_{0.5, 0.5};
    QTransform transform_;
    bool hidden_ = false;
    double opacity_ = 1;
    QColor background_ = Qt::transparent;
    QColor borderColor_ = Qt::black;
    double borderWidth_ = 0;
    double cornerRadius_ = 0;
    bool masksToBounds_ = false;
    QImage contents_;
    double contentsScale_ = 1;
    CompositionMode mode_ = CompositionMode::Normal;
    LayerPtr mask_;
    std::string name_;
    bool live_ = false;
    bool drawsAsync_ = false;

    Layer* parent_ = nullptr;     // owns this layer through sublayers_
    Layer* maskOwner_ = nullptr;  // owns this layer through mask_
    size_t indexInParent_ = 0;
    size_t liveFrom_ = 0;
    LayerHost* host_ = nullptr;
    std::vector<LayerPtr> sublayers_;
    mutable std::vector<ChildBox> childBoxes_;  // beside sublayers_, one each

    mutable LayerBox subtree_;
    mutable bool subtreeValid_ = false;
    mutable LayerBox maskBox_;
    mutable bool maskBoxValid_ = false;
    mutable QTransform toSuper_;
    mutable bool toSuperValid_ = false;

    std::unique_ptr<RasterCache> raster_;
    std::unique_ptr<RasterCache> contentsRaster_;  // contents at device size
    std::unique_ptr<RasterCache> drawingRaster_;   // drawInContext at device size
};

}  // namespace sx
