/*
 * Builds a fixed-size row of a label and a format pop-up, and maps a pop-up title back to a file
 * extension. The constructor shrinks both children to their contents before measuring, because
 * layout() and desiredRect() work from the children's current sizes.
 */
#include "app/capture/VXSnapshotWindowController/SXSavePanelAccessoryView.h"

#include <QComboBox>
#include <QLabel>

#include <algorithm>

#include "app/foundation/Extension/String+Additions.h"

namespace sx {

namespace {
QString text(const char* key) {
    return QString::fromStdString(localized(key));
}
}  // namespace

SXSavePanelAccessoryView::SXSavePanelAccessoryView(QWidget* parent)
    : QWidget(parent),
      fileExtensionButton_(new QComboBox(this)),
      leftLabel_(new QLabel(text("MLS_SaveFileFormat"), this)) {
    fileExtensionButton_->resize(50, 22);
    fileExtensionButton_->addItems(
        {text("MLS_PNGFormat"), text("MLS_JPGFormat"), text("MLS_GIFFormat")});
    fileExtensionButton_->setCurrentIndex(0);
    fileExtensionButton_->adjustSize();
    leftLabel_->adjustSize();
    layout();
    const Rect r = desiredRect();
    setFixedSize(static_cast<int>(r.width()), static_cast<int>(r.height()));
}

Rect SXSavePanelAccessoryView::desiredRect() const {
    return Rect{
        0, 0, static_cast<double>(leftLabel_->width() + fileExtensionButton_->width() + 20),
        static_cast<double>(std::max(leftLabel_->height(), fileExtensionButton_->height()))};
}

void SXSavePanelAccessoryView::layout() {
    const int h = static_cast<int>(desiredRect().height());
    // With a label 60 wide and a pop-up 80 wide the row is 160: the label starts at 5, the pop-up
    // at 75, and 5 remain on the right.
    leftLabel_->move(5, (h - leftLabel_->height()) / 2);
    fileExtensionButton_->move(leftLabel_->width() + 15, (h - fileExtensionButton_->height()) / 2);
}

// The keys must match those the constructor adds, or a chosen format yields the empty string.
std::string SXSavePanelAccessoryView::fileExtensionForTitle(const QString& title) {
    if (title == text("MLS_PNGFormat")) return "png";
    if (title == text("MLS_JPGFormat")) return "jpg";
    if (title == text("MLS_GIFFormat")) return "gif";
    return {};
}

}  // namespace sx
