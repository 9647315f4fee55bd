#pragma once
// The enlarged picture of a note shown while the pointer rests on it: one
// window for the process, above the note windows' level, holding one image
// view. The note service decides when it opens and closes and where.
//
// Rules:
// - Main thread only.
// - The window is made on first use and lives for the process; it never
//   takes the keyboard away from the note under the pointer, so closing it
//   needs no focus to be given back.
// - Sizes and frames are in screen space (y up, DESIGN.md). The size and
//   place rules are plain functions, so that they are checked without a
//   window; a picture with no size gives a preview of no size, never a
//   division by zero.

#include <QImage>

#include <memory>

#include "platform/Geometry.h"

class QLabel;
class QWidget;

namespace sx {

// The preview's size for a picture of `imageSize`: its longer side becomes
// 500, the other follows the picture's proportions. Zero for a picture that
// has no width or no height.
Size coverImageSizeForImageSize(Size imageSize);

// The preview's frame beside a note's frame: left of the note with its top
// at the note's top, moved to the note's right when it would start left of
// 0, and down to 0 when its bottom would lie below 0.
Rect coverImageFrameForNoteFrame(const Rect& noteFrame, Size previewSize);

// The picture drawn at `size` with smooth scaling; null for a null picture
// or an empty size.
QImage imageResize(const QImage& image, Size size);

class SXCoverImageWindowController {
public:
    static constexpr int kWindowLevel = 8;

    static SXCoverImageWindowController& sharedWindowController();

    // Shows `image` in the window at `windowFrame`, in front.
    static void openWindowWithImage(const QImage& image, const Rect& windowFrame);
    static void closeWindow();

    QWidget* window() const;
    QLabel* coverImageView() const { return coverImageView_; }
    bool isVisible() const;

private:
    SXCoverImageWindowController();
    std::unique_ptr<QWidget> window_;
    QLabel* coverImageView_ = nullptr;  // child of window_
};

}  // namespace sx
