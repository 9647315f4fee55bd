#pragma once
// The account window: the place where an account login is offered. It has
// no content of its own (its page area stays empty, nothing is loaded); it
// runs modally and, once it has closed, runs the completion it was opened
// with, exactly once.
//
// Rules:
// - Main thread only.
// - A run that ends without the window closing (another modal run took its
//   place, the program quits) closes it, so the completion still runs.

#include <functional>

#include "app/cloudboard/SXCloudBoardEntryWindowController/CloudBoardWindow.h"

class QWidget;

namespace sx {

class SXCloudBoardAccountWindowController final : public CloudBoardWindow<CoordinatedWindow> {
public:
    explicit SXCloudBoardAccountWindowController(ModalRunner& runner = ModalRunner::shared());
    ~SXCloudBoardAccountWindowController() override;

    // Makes the window, centres it and runs it modally; returns once it has
    // closed and the completion has run.
    static void openWindowCompletion(std::function<void()> completion,
                                     ModalRunner& runner = ModalRunner::shared());

    void setCompletion(std::function<void()> completion) { completion_ = std::move(completion); }
    // The page area, empty.
    QWidget* pageView() const { return pageView_; }

private:
    void windowWillClose() override;

    std::function<void()> completion_;
    QWidget* pageView_ = nullptr;  // owned by the window
};

}  // namespace sx
