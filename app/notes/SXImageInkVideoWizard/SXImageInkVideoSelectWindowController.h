#pragma once
// The note wizard's first page: the user chooses how to write a note, as a
// video note written in the foreground (selection 1) or as a note written
// on the writing board in the background (selection 0). Background writing
// has a second step on the same page that explains it and offers the
// do-not-ask-again box.
//
// The query-check value: 0 the box is hidden for the whole run, 1 shown
// unticked, 2 shown ticked. The page reports 0 while hidden, else 2 when
// ticked and 1 when not, with the selection and its window's frame.
//
// Rules:
// - Main thread only. At most one page 1 is open: openWindowWithCompletion
//   keeps it in a process-wide slot until its modal run has ended, and
//   refuses another (logged; that completion never runs).
// - The completion runs at most once, after the window has closed, from
//   the next button. Closing the window any other way ends the run without
//   a result (logged), as a cancel.
// - Choosing the video note when no video note can be added (the hook
//   handed in) shows "MLS_FullPostItNotesBuffer" and the page stays open.
// - Widget geometry here is Qt's (y down within the window); the window's
//   place is given in screen space (y up).

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Geometry.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QWidget;

namespace sx {

class SXButton1;

class SXImageInkVideoSelectWindowController : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(uint64_t selection, int64_t queryCheck, Rect frame)>;
    // Whether a video note can be added now.
    using CanAddVideoNote = std::function<bool()>;

    static constexpr uint64_t kSelectionBackground = 0;
    static constexpr uint64_t kSelectionForeground = 1;

    SXImageInkVideoSelectWindowController(Completion completion, int64_t queryCheck,
                                          uint64_t selection, CanAddVideoNote canAddVideoNote,
                                          int language);
    ~SXImageInkVideoSelectWindowController() override;

    // Makes page 1, places it (centred on the deepest screen for an origin
    // with both coordinates 0 or less) and runs it modally; returns when it
    // has closed.
    static void openWindowWithCompletion(Completion completion, int64_t queryCheck,
                                         uint64_t selection, Point windowOrigin,
                                         CanAddVideoNote canAddVideoNote);
    static bool windowIsVisible();
    // The open page, or null.
    static SXImageInkVideoSelectWindowController* openController();

    QWidget* window() const;
    uint64_t selection() const { return selection_; }
    bool hideQuecyCheckBox() const { return hideQueryCheckBox_; }
    // The second step (background writing explained) is showing.
    bool onSecondStep() const { return secondStep_; }
    // What next would report now.
    int64_t queryCheckValue() const;

    void onClickNormalPostItNoteButton();
    void onClickVideoPostItNoteButton();
    void onClickNextButton();
    void onClickPrevButton();

    QPushButton* videoPostItNoteButton() const { return videoPostItNoteButton_; }
    QPushButton* normalPostItNoteButton() const { return normalPostItNoteButton_; }
    QCheckBox* queryCheckbox() const { return queryCheckbox_; }
    SXButton1* prevButton() const { return prevButton_; }
    SXButton1* nextButton() const { return nextButton_; }
    QLabel* topLabel() const { return topLabel_; }
    QLabel* pageLabel() const { return pageLabel_; }
    QLabel* contentImageView() const { return contentImageView_; }

private:
    void windowDidLoad(int language);
    void refreshChoiceButtons();
    void showFirstStep();
    void showSecondStep();
    // Closes the window and reports; the modal run ends.
    void finish(bool report);

    std::unique_ptr<QWidget> window_;
    Completion completion_;
    CanAddVideoNote canAddVideoNote_;
    uint64_t selection_ = kSelectionForeground;
    bool hideQueryCheckBox_ = false;
    bool secondStep_ = false;
    bool finished_ = false;
    std::function<void()> endModal_;

    QWidget* bgView_ = nullptr;
    QWidget* topLabelBgView_ = nullptr;
    QLabel* topLabel_ = nullptr;
    QPushButton* videoPostItNoteButton_ = nullptr;
    QPushButton* normalPostItNoteButton_ = nullptr;
    QLabel* foregroundWritingLabel_ = nullptr;
    QLabel* foregroundDetailLabel_ = nullptr;
    QLabel* backgroundWritingLabel_ = nullptr;
    QLabel* backgroundDetailLabel_ = nullptr;
    QLabel* contentImageView_ = nullptr;
    QCheckBox* queryCheckbox_ = nullptr;
    SXButton1* prevButton_ = nullptr;
    SXButton1* nextButton_ = nullptr;
    QLabel* pageLabel_ = nullptr;
};

}  // namespace sx
