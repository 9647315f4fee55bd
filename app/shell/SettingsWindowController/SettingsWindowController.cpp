#include "app/shell/SettingsWindowController/SettingsWindowController.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/foundation/Extension/String+Additions.h"
#include "app/shell/Buttons/SwitchButton.h"
#include "app/shell/MainWindowCoordinator/MainWindowCoordinator.h"

namespace sx {

namespace {

QString text(const char* key) {
    return QString::fromStdString(localized(key));
}

SwitchButton* makeSwitch(bool on, QWidget* parent) {
    auto* button = new SwitchButton(parent);
    on ? button->selected() : button->unselected();
    QObject::connect(button, &QAbstractButton::clicked, button, [button] {
        button->isSelected() ? button->unselected() : button->selected();
    });
    return button;
}

}  // namespace

// The close button counts as Cancel.
class SettingsWindowController::Dialog : public QDialog {
public:
    explicit Dialog(SettingsWindowController& owner) : owner_(owner) {}

protected:
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        owner_.onClickCancel();
    }
    void reject() override { owner_.onClickCancel(); }

private:
    SettingsWindowController& owner_;
};

SettingsWindowController::SettingsWindowController(HotkeyEditorOpener openHotkeyEditor,
                                                   ModalRunner& runner)
    : openHotkeyEditor_(std::move(openHotkeyEditor)), runner_(runner) {
    build();
}

SettingsWindowController::~SettingsWindowController() = default;

void SettingsWindowController::build() {
    dialog_ = std::make_unique<Dialog>(*this);
    dialog_->setWindowTitle(text("MLS_Settings"));
    auto* root = new QVBoxLayout(dialog_.get());
    tabs_ = new QTabWidget(dialog_.get());
    root->addWidget(tabs_);
    const auto& v = model_.values();

    auto* general = new QWidget;
    auto* generalForm = new QFormLayout(general);
    auto* autoUpdate = makeSwitch(v.autoUpdate, general);
    generalForm->addRow(text("MLS_AutoUpdate"), autoUpdate);
    auto* countdown = makeSwitch(v.prepareCountdown, general);
    generalForm->addRow(text("MLS_PrepareCountDown"), countdown);
    tabs_->addTab(general, text("MLS_General"));

    auto* hotkeys = new QWidget;
    auto* hotkeyBox = new QVBoxLayout(hotkeys);
    auto* hintRow = new QHBoxLayout;
    hintRow->addWidget(new QLabel(text("MLS_DoubleClickToSetHotKey"), hotkeys), 1);
    auto* reset = new QPushButton(text("MLS_ResetToDefault"), hotkeys);
    QObject::connect(reset, &QPushButton::clicked, reset, [this] { resetToDefaultHotkey(); });
    hintRow->addWidget(reset);
    hotkeyBox->addLayout(hintRow);
    table_ = new QTableWidget(static_cast<int>(SettingsWindowViewModel::hotkeyRows().size()), 2,
                              hotkeys);
    table_->setHorizontalHeaderLabels({text("MLS_Feature"), text("MLS_ShortCutKey")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    QObject::connect(table_, &QTableWidget::cellDoubleClicked, table_,
                     [this](int row, int) { editHotkeyAtRow(row); });
    hotkeyBox->addWidget(table_);
    tabs_->addTab(hotkeys, text("MLS_HotKey"));
    reloadHotkeys();

    auto* notes = new QWidget;
    auto* notesForm = new QFormLayout(notes);
    auto* guide = makeSwitch(v.displayPostItNoteGuide, notes);
    notesForm->addRow(text("MLS_ShowGuide"), guide);
    auto* wizard = makeSwitch(v.showRecordSettingImageInkWindow, notes);
    notesForm->addRow(text("MLS_WizardForStickyNotes"), wizard);
    auto* count = new QComboBox(notes);
    for (const auto n : SettingsWindowViewModel::postItNoteCounts())
        count->addItem(QString::number(n), QVariant::fromValue<qulonglong>(n));
    if (count->findData(QVariant::fromValue<qulonglong>(v.maximumPostItNoteCount)) < 0)
        count->addItem(QString::number(v.maximumPostItNoteCount),
                       QVariant::fromValue<qulonglong>(v.maximumPostItNoteCount));
    count->setCurrentIndex(
        count->findData(QVariant::fromValue<qulonglong>(v.maximumPostItNoteCount)));
    notesForm->addRow(text("MLS_MaximumCountForPostItNote"), count);
    auto* queryClose = makeSwitch(v.queryBeforeClosePostItNote, notes);
    notesForm->addRow(text("MLS_QueryBeforeDeletePostNote"), queryClose);
    auto* color = new QComboBox(notes);
    for (const auto c : SettingsWindowViewModel::penColorOrders())
        color->addItem(QString::number(c), QVariant::fromValue<qulonglong>(c));
    color->setCurrentIndex(
        std::max(0, color->findData(QVariant::fromValue<qulonglong>(v.postItNotePenColor))));
    notesForm->addRow(text("MLS_PostItNotePenColor"), color);
    tabs_->addTab(notes, text("MLS_PostItNotes"));

    auto* advance = new QWidget;
    auto* advanceForm = new QFormLayout(advance);
    auto* insertOnce = makeSwitch(v.insertOnceSwitch, advance);
    advanceForm->addRow(text("MLS_ContinueInsertingPolygon"), insertOnce);
    auto* storeNote = new QRadioButton(text("MLS_StoreAsPostItNote"), advance);
    auto* leave = new QRadioButton(text("MLS_NoSaveAndLeave"), advance);
    storeNote->setChecked(v.leaveBoardChoice == 0);
    leave->setChecked(v.leaveBoardChoice == 1);
    auto* radios = new QVBoxLayout;
    radios->addWidget(storeNote);
    radios->addWidget(leave);
    advanceForm->addRow(text("MLS_AtLeaveWhiteBoard"), radios);
    tabs_->addTab(advance, text("MLS_Advance"));

    auto* about = new QWidget;
    auto* aboutBox = new QVBoxLayout(about);
    aboutBox->addWidget(
        new QLabel(QStringLiteral("Scribbix v") + QCoreApplication::applicationVersion(), about));
    aboutBox->addWidget(new QLabel(text("MLS_VersionDeclaration"), about));
    aboutBox->addStretch();
    tabs_->addTab(about, text("MLS_About"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(text("MLS_Cancel"), dialog_.get());
    auto* done = new QPushButton(text("MLS_Done"), dialog_.get());
    done->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, cancel, [this] { onClickCancel(); });
    QObject::connect(done, &QPushButton::clicked, done, [this] { onClickDone(); });
    buttons->addWidget(cancel);
    buttons->addWidget(done);
    root->addLayout(buttons);

    readBack_ = [=, this] {
        auto& w = model_.values();
        w.autoUpdate = autoUpdate->isSelected();
        w.prepareCountdown = countdown->isSelected();
        w.displayPostItNoteGuide = guide->isSelected();
        w.showRecordSettingImageInkWindow = wizard->isSelected();
        w.maximumPostItNoteCount = count->currentData().toULongLong();
        w.queryBeforeClosePostItNote = queryClose->isSelected();
        w.postItNotePenColor = SettingsWindowViewModel::penColorForMenuTag(
            static_cast<int64_t>(color->currentData().toULongLong()));
        w.insertOnceSwitch = insertOnce->isSelected();
        if (leave->isChecked())
            w.leaveBoardChoice = 1;
        else if (storeNote->isChecked())
            w.leaveBoardChoice = 0;
    };
}

void SettingsWindowController::reloadHotkeys() {
    const auto& rows = SettingsWindowViewModel::hotkeyRows();
    for (size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(i);
        table_->setItem(row, 0, new QTableWidgetItem(text(rows[i].titleKey)));
        table_->setItem(row, 1,
                        new QTableWidgetItem(
                            QString::fromStdString(SettingsWindowViewModel::hotkeyTextForRow(i))));
    }
}

void SettingsWindowController::onClickDone() {
    if (ended_) return;
    ended_ = true;
    readBack_();
    model_.done();
    runner_.stopModal(*this);
    orderOut();
}

void SettingsWindowController::onClickCancel() {
    if (ended_) return;
    ended_ = true;
    model_.cancel();
    runner_.stopModal(*this);
    orderOut();
}

void SettingsWindowController::editHotkeyAtRow(int row) {
    if (row < 0) return;
    const auto define = SettingsWindowViewModel::hotkeyDefineForRow(static_cast<size_t>(row));
    if (!define || !openHotkeyEditor_) return;
    openHotkeyEditor_(static_cast<int64_t>(*define), [this] { reloadHotkeys(); });
}

void SettingsWindowController::resetToDefaultHotkey() {
    model_.resetToDefault();
    reloadHotkeys();
}

void SettingsWindowController::showWindow() {
    dialog_->show();
    dialog_->raise();
}

void SettingsWindowController::center() {
    dialog_->adjustSize();
}

void SettingsWindowController::orderOut() {
    dialog_->hide();
}

bool SettingsWindowController::isVisible() const {
    return dialog_->isVisible();
}

Rect SettingsWindowController::frame() const {
    return {};
}

void SettingsWindowController::setFrameOrigin(Point) {}

std::unique_ptr<CoordinatedWindow> makeSettingsWindow() {
    return std::make_unique<SettingsWindowController>(
        [](int64_t define, std::function<void()> completion) {
            MainWindowCoordinator::shareCoordinator().openHotKeyEditWindowForHotkeyDefine(
                define, std::move(completion));
        },
        ModalRunner::shared());
}

}  // namespace sx
