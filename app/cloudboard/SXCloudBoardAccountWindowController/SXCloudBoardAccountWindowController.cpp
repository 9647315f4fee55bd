#include "app/cloudboard/SXCloudBoardAccountWindowController/SXCloudBoardAccountWindowController.h"

#include <QVBoxLayout>

#include <utility>

namespace sx {

SXCloudBoardAccountWindowController::SXCloudBoardAccountWindowController(ModalRunner& runner)
    : CloudBoardWindow(runner) {
    QWidget* w = window();
    w->setWindowTitle(cloudBoardText("MLS_LoginOrRegister"));
    w->setAutoFillBackground(true);
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, Qt::white);
    w->setPalette(palette);
    pageView_ = new QWidget(w);
    pageView_->setObjectName(QStringLiteral("accountPage"));
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(pageView_);
    // The size a login page would take; the window keeps it.
    w->setMinimumSize(420, 560);
    w->resize(420, 560);
}

SXCloudBoardAccountWindowController::~SXCloudBoardAccountWindowController() = default;

void SXCloudBoardAccountWindowController::openWindowCompletion(std::function<void()> completion,
                                                               ModalRunner& runner) {
    SXCloudBoardAccountWindowController controller(runner);
    controller.setCompletion(std::move(completion));
    controller.center();
    controller.showWindow();
    runner.runModal(controller);
    // A run ended some other way still closes the window, and so completes.
    if (controller.completion_) controller.close();
}

void SXCloudBoardAccountWindowController::windowWillClose() {
    // Taken out first: the completion may open the next window of the flow.
    if (auto completion = std::exchange(completion_, nullptr)) completion();
}

}  // namespace sx
