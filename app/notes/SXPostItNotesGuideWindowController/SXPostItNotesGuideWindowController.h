#pragma once
// The post-it guide: a modal first-use tutorial, six pages for the writing
// board with its own screen (board 2) and five for any other pad. Its check
// box "MLS_DoesntDisplayAnymore", shown only on the last page, decides
// whether the guide opens at the next start.
//
// Rules:
// - Main thread only.
// - At most one guide is open: openWindowWithImages keeps its controller in
//   a process-wide slot from opening until its modal run has ended, and
//   refuses (with a warning, running the completion) while one is open.
// - The guide ends only through finishGuide: the last page's button,
//   requestFinishGuide and the window's own close control all go there.
//   Ending stores the preference from the check box (a failed write is
//   logged) and runs the completion once.
// - The page index runs from 0 to lastPageIndex(); next on the last page
//   ends the guide instead of turning.
// - Widget frames here are Qt's (y down within the window); the page rules'
//   positions, given y up from the content's bottom, are turned over where
//   they are applied.

#include <QImage>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QTextEdit;
class QWidget;

namespace sx {

class SXButton1;
class SXDialogBubbleView;
class SXPad03View;
class VerticalTextField;

class SXPostItNotesGuideWindowController : public QObject {
    Q_OBJECT
public:
    // Makes the window (hidden) and shows page 0. `images` should hold five
    // pictures; missing ones show as empty and are logged.
    SXPostItNotesGuideWindowController(std::vector<QImage> images, int64_t board,
                                       std::function<void()> completion, int language);
    ~SXPostItNotesGuideWindowController() override;

    // Makes the guide, centres it on the deepest screen and runs it modally;
    // returns when the guide has ended.
    static void openWindowWithImages(std::vector<QImage> images, int64_t board,
                                     std::function<void()> completion);
    // Ends the open guide as its last page's button does; nothing when no
    // guide is open.
    static void requestFinishGuide();
    // The guide in the slot, or null.
    static SXPostItNotesGuideWindowController* openController();

    int64_t board() const { return board_; }
    const std::vector<QImage>& images() const { return images_; }
    size_t index() const { return index_; }
    size_t lastPageIndex() const;
    bool isFinished() const { return finished_; }

    void onClickPrevButton() { prevButtonAction(); }
    void onClickNextButton() { nextButtonAction(); }
    void prevButtonAction();
    void nextButtonAction();
    void switchToPageIndex(size_t index);
    void finishGuide();
    // The title in the bubble's text view, its key name's first and last
    // occurrence in `color`.
    void showBubbleViewFromTitle(const std::string& title, QTextEdit* textView,
                                 const std::string& customText, const QColor& color);
    // Fits the top label's text by shrinking its font from 18 points.
    void updateLabelSize();

    // The window and its views, for the program's tests.
    QWidget* window() const;
    QWidget* contentView() const { return content_; }
    QLabel* topLabel() const { return topLabel_; }
    QLabel* pageLabel() const { return pageLabel_; }
    QLabel* contentImageView() const { return imageView_; }
    // The picture in the content image view, unscaled.
    const QImage& contentImage() const { return contentImage_; }
    SXButton1* prevButton() const { return prevButton_; }
    SXButton1* nextButton() const { return nextButton_; }
    QCheckBox* checkBox() const { return checkBox_; }
    SXDialogBubbleView* bubble(int which) const { return which == 0 ? bubble1_ : bubble2_; }
    QTextEdit* bubbleTextView(int which) const { return which == 0 ? text1_ : text2_; }
    VerticalTextField* dragAndDropLabel() const { return dragLabel_; }
    VerticalTextField* screenshotsLabel() const { return shotLabel_; }
    QWidget* circleMarker() const { return marker_; }
    QWidget* pad01View() const { return pad01_; }
    QWidget* pad02View() const { return pad02_; }
    SXPad03View* page3View() const { return page3_; }
    QLabel* backgroundWritingLabel() const { return backLabel_; }
    QLabel* foregroundWritingLabel() const { return foreLabel_; }
    // Whether a cover view is in the content view (placed) or taken out.
    bool isPlaced(const QWidget* cover) const;

private:
    void windowDidLoad();
    void switchQ9Page();
    void switchOtherPage();
    void showImage(size_t picture);
    void placeOverImageArea(QWidget* cover);
    void removeCover(QWidget* cover);
    void setTopText(const std::string& text);
    void setPrevLeading(int leading);
    // Moves a view so its bottom-left corner is at (x, y), y up from the
    // content's bottom edge.
    void moveFromBottom(QWidget* view, int x, int y);
    void fitTagLabel(VerticalTextField* label);

    std::vector<QImage> images_;
    int64_t board_;
    std::function<void()> completion_;
    size_t index_ = 0;
    bool finished_ = false;
    // Quits the modal run when the guide ends; null outside one.
    std::function<void()> endModal_;

    std::unique_ptr<QWidget> window_;
    QWidget* content_ = nullptr;  // the window's children from here on
    QWidget* topView_ = nullptr;
    QWidget* contentBackground_ = nullptr;
    QLabel* topLabel_ = nullptr;
    QLabel* pageLabel_ = nullptr;
    QLabel* imageView_ = nullptr;
    QImage contentImage_;
    SXButton1* prevButton_ = nullptr;
    SXButton1* nextButton_ = nullptr;
    QCheckBox* checkBox_ = nullptr;
    SXDialogBubbleView* bubble1_ = nullptr;
    SXDialogBubbleView* bubble2_ = nullptr;
    QTextEdit* text1_ = nullptr;
    QTextEdit* text2_ = nullptr;
    VerticalTextField* dragLabel_ = nullptr;
    VerticalTextField* shotLabel_ = nullptr;
    QWidget* marker_ = nullptr;
    QWidget* pad01_ = nullptr;
    QWidget* pad02_ = nullptr;
    SXPad03View* page3_ = nullptr;
    QLabel* backLabel_ = nullptr;
    QLabel* foreLabel_ = nullptr;
};

}  // namespace sx
