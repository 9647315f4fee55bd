/*
 * Shows two pictures side by side, each in a label 295 wide with a gap of 10 between them, the
 * right one chosen by language.
 */
#include "app/notes/SXPostItNotesGuideWindowController/SXPad03View.h"

#include <QLabel>
#include <QtGlobal>

#include "app/foundation/Extension/Image+Exif.h"
#include "app/notes/SXPostItNotesGuideWindowController/SXPostItNotesGuidePictures.h"

namespace sx {

namespace {

// Scales the picture to fit 290 by 170 with its proportions kept, which stays inside the 295 by
// 200 labels set below. A missing picture is logged and leaves its label blank.
QLabel* pictureView(const std::string& name, QWidget* parent) {
    auto* view = new QLabel(parent);
    const QImage image = imageWithName(name);
    if (image.isNull()) qWarning("post-it guide: the picture %s is missing", name.c_str());
    view->setPixmap(
        QPixmap::fromImage(image).scaled(290, 170, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    view->setAlignment(Qt::AlignCenter);
    return view;
}

}  // namespace

SXPad03View::SXPad03View(int language, QWidget* parent)
    : QWidget(parent), rightName_("img_tutorial-1-3_" + postItGuideLanguageSuffix(language)) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    middle_ = pictureView("img_pad02", this);
    middle_->setGeometry(0, 60, 295, 200);
    right_ = pictureView(rightName_, this);
    right_->setGeometry(305, 60, 295, 200);
}

}  // namespace sx
