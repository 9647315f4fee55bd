#pragma once
// The guide's picture of the two ways to write: a middle picture (writing
// on a note in the background) and a right picture (writing in front, on
// the screen). The right picture follows the interface language; the view
// draws nothing of its own.

#include <QWidget>

#include <string>

class QLabel;

namespace sx {

class SXPad03View : public QWidget {
    Q_OBJECT
public:
    // `language` picks the right picture (see postItGuideLanguageSuffix).
    SXPad03View(int language, QWidget* parent = nullptr);

    QLabel* middleImageView() const { return middle_; }
    QLabel* rightImageView() const { return right_; }
    // The image name the right picture was loaded from.
    const std::string& rightImageName() const { return rightName_; }

private:
    QLabel* middle_;
    QLabel* right_;
    std::string rightName_;
};

}  // namespace sx
