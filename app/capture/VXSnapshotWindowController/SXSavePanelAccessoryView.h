#pragma once
// The format chooser put under a save dialog (QFileDialog::setOptions with
// DontUseNativeDialog, then added to its layout): a label and a pop-up of
// the picture formats, PNG first and chosen at start.
//
// A user tells the chosen format by comparing the pop-up's current text with
// the localized "MLS_PNGFormat", "MLS_JPGFormat" and "MLS_GIFFormat";
// fileExtensionForTitle does that and gives "png", "jpg" or "gif", or an
// empty string for a title that is none of them.
//
// Main thread only.

#include <QWidget>

#include <string>

#include "platform/Geometry.h"

class QComboBox;
class QLabel;

namespace sx {

class SXSavePanelAccessoryView : public QWidget {
    Q_OBJECT
public:
    explicit SXSavePanelAccessoryView(QWidget* parent = nullptr);

    QComboBox* fileExtensionButton() const { return fileExtensionButton_; }
    QLabel* leftLabel() const { return leftLabel_; }

    // At (0, 0): the label's and the pop-up's widths plus 20, the taller
    // one's height.
    Rect desiredRect() const;
    void layout();

    static std::string fileExtensionForTitle(const QString& title);

private:
    QComboBox* fileExtensionButton_;  // child
    QLabel* leftLabel_;               // child
};

}  // namespace sx
