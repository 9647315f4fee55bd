/*
 * Builds the dialog that offers an update and turns its closing into one call of `closed`. Both
 * buttons go through QDialog's accept or reject, so the `finished` signal is the single place
 * where the answer is read.
 */
#include "platform/updater/UpdateWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace sx {

UpdateWindow::UpdateWindow(const std::string& productName, const std::string& version,
                           std::function<void(bool update)> closed) {
    setObjectName(kObjectName);
    // The dialog must be created with new and not deleted by its creator.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Software Update"));

    // Both values go into one arg call, so a "%2" inside the product name is not itself replaced.
    auto* message =
        new QLabel(tr("A new version of %1 is ready to install: version %2.")
                       .arg(QString::fromStdString(productName), QString::fromStdString(version)),
                   this);
    message->setObjectName(kMessageLabelName);
    message->setWordWrap(true);

    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(kCancelButtonName);
    auto* update = new QPushButton(tr("Update"), this);
    update->setObjectName(kUpdateButtonName);
    update->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(update);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message);
    layout->addLayout(buttons);

    connect(update, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // finished comes once whichever way the window closes (buttons, Escape,
    // the close box), so the answer is given exactly once.
    connect(this, &QDialog::finished, this,
            [closed = std::move(closed)](int result) { closed(result == QDialog::Accepted); });
}

}  // namespace sx
