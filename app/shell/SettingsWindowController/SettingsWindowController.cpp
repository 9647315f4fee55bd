/*
 * Builds the tabbed settings dialog from the model's values and keeps edits in the controls until
 * the user ends it. Done copies the control states into the model through readBack_ and then calls
 * the model's done(); Cancel, Escape and the close button skip that copy. Both ways stop the modal
 * runner and hide the dialog, and ended_ lets just the first of them act. The tab builders
 * register their widgets in controls_, which readBack_ and the drawing helpers look up later, so
 * the tabs must be built before either is used. Three developer dialogs on the About tab apply
 * their changes directly, apart from Done and Cancel.
 */
#include "app/shell/SettingsWindowController/SettingsWindowController.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/foundation/Extension/Button+Extension.h"
#include "app/foundation/Extension/Image+Exif.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/foundation/VXSystemInfoController/VXSystemInfoController.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/Buttons/SXButton1.h"
#include "app/shell/Buttons/SwitchButton.h"
#include "app/shell/MainWindowCoordinator/MainWindowCoordinator.h"
#include "app/shell/SettingsWindowController/TripleClickGesture.h"
#include "platform/Screens.h"
#include "platform/windows/OverlayWindow.h"

namespace sx {

namespace {

using P = PreferenceController;
using VM = SettingsWindowViewModel;

constexpr int kSwatchSide = 32;

QString text(const char* key) {
    return QString::fromStdString(localized(key));
}

// A click flips the switch's own state and touches no setting; the state reaches the model when
// Done runs readBack_.
SwitchButton* makeSwitch(bool on, QWidget* parent) {
    auto* button = new SwitchButton(parent);
    on ? button->selected() : button->unselected();
    QObject::connect(button, &QAbstractButton::clicked, button, [button] {
        button->isSelected() ? button->unselected() : button->selected();
    });
    return button;
}

SXButton1* makeButton(const char* key, QWidget* parent) {
    auto* button = new SXButton1(parent);
    customButtonTitle(button, text(key), Qt::black);
    button->addEnterAndExitAction();
    return button;
}

// Labels keep their text on one line: a wrapping label in a form is given
// the height of one line and loses the top of the other. A long translation
// widens the window instead.
QLabel* makeLabel(const QString& title, QWidget* parent) {
    return new QLabel(title, parent);
}

// The swatch of a pen colour; a colour the tables do not know shows as a
// transparent square, and says so.
QIcon penColorSwatch(uint64_t penColor) {
    const auto color = SXToolController::sharedInstance().colorForPenColor(penColor);
    if (!color) {
        qWarning("SettingsWindowController: pen colour %llu has no colour to show",
                 static_cast<unsigned long long>(penColor));
    }
    const QImage image =
        imageWithColor(color.value_or(Qt::transparent), Size{kSwatchSide, kSwatchSide});
    return QIcon(QPixmap::fromImage(image));
}

// Answers 32 for the small-icon size and passes other metrics on to the base style, so the rest of
// the menu keeps its usual look.
class SwatchMenuStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_SmallIconSize) return kSwatchSide;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

QString versionText() {
    QString version = QCoreApplication::applicationVersion();
    // The version set on the application wins; the built-in one fills in when that is empty.
    if (version.isEmpty()) version = QStringLiteral(SX_PROGRAM_VERSION);
    return QString::fromStdString(VM::versionText(QCoreApplication::applicationName().toStdString(),
                                                  version.toStdString(), SX_BUILD_NUMBER));
}

}  // namespace

// The close button and Escape count as Cancel.
class SettingsWindowController::Dialog : public QDialog {
public:
    explicit Dialog(SettingsWindowController& owner) : owner_(owner) {}

protected:
    void closeEvent(QCloseEvent* event) override {
        // Ignoring the event stops Qt from closing the dialog itself, so hiding is left to
        // onClickCancel and happens together with stopping the modal runner.
        event->ignore();
        owner_.onClickCancel();
    }
    // QDialog routes Escape here. The base version is not called, because onClickCancel does the
    // hiding.
    void reject() override { owner_.onClickCancel(); }

private:
    // The controller owns the dialog, so the reference holds for as long as the dialog lives.
    SettingsWindowController& owner_;
};

SettingsWindowController::SettingsWindowController(HotkeyEditorOpener openHotkeyEditor,
                                                   ModalRunner& runner)
    : openHotkeyEditor_(std::move(openHotkeyEditor)), runner_(runner) {
    // Runs in the body, once the members exist, because the tabs take their starting values from
    // model_. The runner is held by reference and must outlive the controller.
    build();
}

SettingsWindowController::~SettingsWindowController() = default;

void SettingsWindowController::build() {
    // Must come before the tabs: the Notes tab makes its colour menu a child of the dialog.
    dialog_ = std::make_unique<Dialog>(*this);
    dialog_->setWindowTitle(text("MLS_Settings"));
    auto* root = new QVBoxLayout(dialog_.get());
    tabs_ = new QTabWidget(dialog_.get());
    root->addWidget(tabs_);
    // The pages are created without a parent, and addTab hands them to the tab widget. The order
    // of these calls is the order on screen.
    tabs_->addTab(buildGeneralTab(), text("MLS_General"));
    tabs_->addTab(buildHotkeyTab(), text("MLS_HotKey"));
    tabs_->addTab(buildNotesTab(), text("MLS_PostItNotes"));
    tabs_->addTab(buildAdvanceTab(), text("MLS_Advance"));
    tabs_->addTab(buildAboutTab(), text("MLS_About"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = makeButton("MLS_Cancel", dialog_.get());
    auto* done = makeButton("MLS_Done", dialog_.get());
    for (auto* button : {cancel, done}) button->setMinimumWidth(90);
    // Enter presses Done unless another button has taken over as default by getting the focus.
    done->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, cancel, [this] { onClickCancel(); });
    QObject::connect(done, &QPushButton::clicked, done, [this] { onClickDone(); });
    buttons->addWidget(cancel);
    buttons->addWidget(done);
    root->addLayout(buttons);
    controls_[Control::CancelButton] = cancel;
    controls_[Control::DoneButton] = done;

    // Runs from onClickDone, so a cancelled dialog leaves the model's values untouched by the
    // controls. The static casts carry no check: a control registered under one of these keys must
    // keep the widget type named here.
    readBack_ = [this] {
        const auto on = [this](Control c) {
            return static_cast<SwitchButton&>(control(c)).isSelected();
        };
        // A reference, since a copy would be filled and thrown away.
        auto& v = model_.values();
        v.autoUpdate = on(Control::AutoUpdateSwitch);
        v.prepareCountdown = on(Control::CountDownSwitch);
        v.displayPostItNoteGuide = on(Control::GuideSwitch);
        v.showRecordSettingImageInkWindow = on(Control::WizardSwitch);
        // Reads the number stored as item data, not the displayed text, so the item's text can
        // change format without affecting the stored count.
        v.maximumPostItNoteCount =
            static_cast<QComboBox&>(control(Control::NoteCountPopUp)).currentData().toULongLong();
        v.queryBeforeClosePostItNote = on(Control::QueryCloseSwitch);
        // The colour button shows just an icon, so the chosen colour is kept in penColor_ rather
        // than read from the widget.
        v.postItNotePenColor = penColor_;
        v.insertOnceSwitch = on(Control::ShapeSwitch);
        // Neither radio on (a stored choice of neither) keeps the value,
        // which Done stores as "store as note".
        if (static_cast<QRadioButton&>(control(Control::LeaveWithoutSavingRadio)).isChecked())
            v.leaveBoardChoice = 1;
        else if (static_cast<QRadioButton&>(control(Control::StoreAsNoteRadio)).isChecked())
            v.leaveBoardChoice = 0;
    };

    // Room for the hot-key table's two columns side by side.
    dialog_->setMinimumWidth(520);
    // Fits the dialog to its content first, so that the language's extra width is added to the
    // fitted size: a fitted width of 560 with an extra of 40 becomes 600. An extra of 0 skips the
    // resize.
    dialog_->adjustSize();
    if (const int extra = VM::extraWidthForLanguage(VXSystemInfoController::language()))
        dialog_->resize(dialog_->width() + extra, dialog_->height());
}

QWidget* SettingsWindowController::buildGeneralTab() {
    const auto& v = model_.values();
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Registered before the row is added, because control() looks the widget up again on the next
    // line; the other tabs keep the same order.
    controls_[Control::AutoUpdateSwitch] = makeSwitch(v.autoUpdate, page);
    form->addRow(makeLabel(text("MLS_AutoUpdate"), page), &control(Control::AutoUpdateSwitch));
    controls_[Control::CountDownSwitch] = makeSwitch(v.prepareCountdown, page);
    form->addRow(makeLabel(text("MLS_PrepareCountDown"), page), &control(Control::CountDownSwitch));
    return page;
}

QWidget* SettingsWindowController::buildHotkeyTab() {
    auto* page = new QWidget;
    auto* box = new QVBoxLayout(page);
    auto* hintRow = new QHBoxLayout;
    auto* hint = makeLabel(text("MLS_DoubleClickToSetHotKey"), page);
    // The stretch gives the hint the spare width and pushes the reset button to the right edge.
    hintRow->addWidget(hint, 1);
    // Its title and 10 points more, never over the hint.
    auto* reset = makeButton("MLS_ResetToDefault", page);
    reset->setMinimumWidth(reset->sizeHint().width() + 10);
    QObject::connect(reset, &QPushButton::clicked, reset, [this] { resetToDefaultHotkey(); });
    hintRow->addWidget(reset);
    box->addLayout(hintRow);
    controls_[Control::HotkeyHint] = hint;
    controls_[Control::ResetButton] = reset;

    // A table row's number is also its index in hotkeyRows(), and both the text and the hot key to
    // edit are looked up by it. Letting the user sort the table would break that match.
    table_ = new QTableWidget(static_cast<int>(VM::hotkeyRows().size()), 2, page);
    table_->setHorizontalHeaderLabels({text("MLS_Feature"), text("MLS_ShortCutKey")});
    // In-cell editing is off, so a double click goes to the hot-key editor instead of opening a
    // text field in the cell.
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setStretchLastSection(true);
    // The column is ignored: a double click on the feature name works like one on the shortcut.
    QObject::connect(table_, &QTableWidget::cellDoubleClicked, table_,
                     [this](int row, int) { editHotkeyAtRow(row); });
    // A dozen rows in view, so that the list reads as a table.
    table_->setMinimumHeight(table_->verticalHeader()->defaultSectionSize() * 12);
    box->addWidget(table_);
    reloadHotkeys();
    return page;
}

QWidget* SettingsWindowController::buildNotesTab() {
    const auto& v = model_.values();
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    controls_[Control::GuideSwitch] = makeSwitch(v.displayPostItNoteGuide, page);
    form->addRow(makeLabel(text("MLS_ShowGuide"), page), &control(Control::GuideSwitch));

    auto* count = new QComboBox(page);
    // Each entry carries its count as qulonglong data. The lookups below and readBack_ use the
    // same type, so a stored value can be found again and read back exactly.
    for (const auto n : VM::postItNoteCounts())
        count->addItem(QString::number(n), QVariant::fromValue<qulonglong>(n));
    // A stored count the pop-up does not offer is shown (and kept) as is.
    if (count->findData(QVariant::fromValue<qulonglong>(v.maximumPostItNoteCount)) < 0)
        count->addItem(QString::number(v.maximumPostItNoteCount),
                       QVariant::fromValue<qulonglong>(v.maximumPostItNoteCount));
    // Searched again because the stored count may just have been appended. If 7 is stored and not
    // offered, it becomes the last entry and is the one selected here.
    count->setCurrentIndex(
        count->findData(QVariant::fromValue<qulonglong>(v.maximumPostItNoteCount)));
    controls_[Control::NoteCountLabel] =
        makeLabel(QString::fromStdString(VM::noteCountLabel()), page);
    controls_[Control::NoteCountPopUp] = count;
    form->addRow(&control(Control::NoteCountLabel), count);

    controls_[Control::QueryCloseLabel] =
        makeLabel(QString::fromStdString(VM::queryBeforeCloseLabel()), page);
    controls_[Control::QueryCloseSwitch] = makeSwitch(v.queryBeforeClosePostItNote, page);
    form->addRow(&control(Control::QueryCloseLabel), &control(Control::QueryCloseSwitch));

    controls_[Control::WizardLabel] = makeLabel(text("MLS_WizardForStickyNotes"), page);
    controls_[Control::WizardSwitch] = makeSwitch(v.showRecordSettingImageInkWindow, page);
    form->addRow(&control(Control::WizardLabel), &control(Control::WizardSwitch));

    auto* color = new QPushButton(page);
    color->setFlat(true);
    color->setIconSize(QSize(kSwatchSide, kSwatchSide));
    // 32 + 8 = 40 on each side, which leaves 4 around the swatch.
    color->setFixedSize(kSwatchSide + 8, kSwatchSide + 8);
    QObject::connect(color, &QPushButton::clicked, color,
                     [this] { onClickPostItNotePenColorButton(); });
    controls_[Control::PenColorLabel] = makeLabel(text("MLS_PostItNotePenColor"), page);
    // Level with the middle of the swatch, not its top.
    control(Control::PenColorLabel).setMinimumHeight(color->height());
    controls_[Control::PenColorButton] = color;
    form->addRow(&control(Control::PenColorLabel), color);
    // Both the colour and the button's entry in controls_ must be in place before
    // showPostItNotePenColor draws the swatch.
    penColor_ = v.postItNotePenColor;
    showPostItNotePenColor();

    penColorMenu_ = new QMenu(dialog_.get());
    for (const auto order : VM::penColorOrders()) {
        // The entries have no text, so the swatch alone identifies a colour. Each action captures
        // its own tag by value, and onClickPenColorMenu turns that tag into the pen colour.
        QAction* item = penColorMenu_->addAction(penColorSwatch(order), QString());
        const auto tag = static_cast<int64_t>(order);
        QObject::connect(item, &QAction::triggered, penColorMenu_,
                         [this, tag] { onClickPenColorMenu(tag); });
    }
    // Menus draw icons at the small-icon size; the swatches are bigger.
    auto* swatchStyle = new SwatchMenuStyle;
    // setStyle does not take ownership, so the menu is made the style's parent and deletes it.
    swatchStyle->setParent(penColorMenu_);
    penColorMenu_->setStyle(swatchStyle);

    // The rows are hidden rather than left out, because readBack_ reads the wizard switch and
    // penColor_ in either case. With the rows hidden, both still hold the stored values, and Done
    // passes them through unchanged.
    const bool boardSeen =
        VM::showsWritingBoardControls(SXToolController::sharedInstance().connectQ9Board());
    // A row is found by a widget in it, so this has to follow the addRow calls. It hides the row's
    // label as well.
    form->setRowVisible(color, boardSeen);
    form->setRowVisible(&control(Control::WizardSwitch), boardSeen);
    return page;
}

QWidget* SettingsWindowController::buildAdvanceTab() {
    const auto& v = model_.values();
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignTop);
    controls_[Control::ShapeSwitch] = makeSwitch(v.insertOnceSwitch, page);
    form->addRow(makeLabel(text("MLS_ContinueInsertingPolygon"), page),
                 &control(Control::ShapeSwitch));
    // Radios of one parent exclude each other: a click on the one that is
    // on changes nothing, a click on the other moves the choice.
    auto* storeNote = new QRadioButton(text("MLS_StoreAsPostItNote"), page);
    auto* leave = new QRadioButton(text("MLS_NoSaveAndLeave"), page);
    // 0 turns on the first radio and 1 the second; another stored value leaves both off, a state
    // readBack_ recognises.
    storeNote->setChecked(v.leaveBoardChoice == 0);
    leave->setChecked(v.leaveBoardChoice == 1);
    auto* radios = new QVBoxLayout;
    radios->addWidget(storeNote);
    radios->addWidget(leave);
    form->addRow(makeLabel(text("MLS_AtLeaveWhiteBoard"), page), radios);
    controls_[Control::StoreAsNoteRadio] = storeNote;
    controls_[Control::LeaveWithoutSavingRadio] = leave;
    return page;
}

QWidget* SettingsWindowController::buildAboutTab() {
    auto* page = new QWidget;
    auto* box = new QVBoxLayout(page);
    box->addStretch();
    auto* logo = new QLabel(page);
    const QImage image = imageWithName("MainToolbarIcon");
    // A missing image is just logged. The label is still created, since it is registered in
    // controls_ and carries a gesture below.
    if (image.isNull()) qWarning("SettingsWindowController: the logo image is missing");
    logo->setPixmap(QPixmap::fromImage(image));
    logo->setAlignment(Qt::AlignCenter);
    auto* version = new QLabel(versionText(), page);
    version->setAlignment(Qt::AlignCenter);
    auto* declaration = new QLabel(text("MLS_VersionDeclaration"), page);
    declaration->setAlignment(Qt::AlignCenter);
    for (auto* label : {logo, version, declaration}) box->addWidget(label);
    box->addStretch();
    controls_[Control::Logo] = logo;
    controls_[Control::VersionLabel] = version;
    controls_[Control::VersionDeclarationLabel] = declaration;

    // Each label opens its own developer dialog: the logo the server address, the version text the
    // supported version, and the declaration the Lefnib address format.
    new TripleClickGesture(logo, [this] { changeCloudboardURLLink(); });
    new TripleClickGesture(version, [this] { changeCloudBoardSupportVersion(); });
    new TripleClickGesture(declaration, [this] { changeLefnibURL(); });
    return page;
}

// Refills both columns from the current hot keys. It runs while the tab is built, after an edit
// and after a reset; setItem takes ownership of the new item and deletes the one it replaces, so
// repeated calls do not pile up items.
void SettingsWindowController::reloadHotkeys() {
    const auto& rows = VM::hotkeyRows();
    for (size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(i);
        table_->setItem(row, 0, new QTableWidgetItem(text(rows[i].titleKey)));
        table_->setItem(row, 1,
                        new QTableWidgetItem(QString::fromStdString(VM::hotkeyTextForRow(i))));
    }
}

void SettingsWindowController::showPostItNotePenColor() {
    auto& button = static_cast<QPushButton&>(control(Control::PenColorButton));
    // Draws from penColor_, not from the model, so a colour picked but not yet confirmed is shown.
    button.setIcon(penColorSwatch(penColor_));
}

void SettingsWindowController::onClickPostItNotePenColorButton() {
    // popup() returns at once; the choice arrives later through the action's triggered signal.
    penColorMenu_->popup(QCursor::pos());
}

void SettingsWindowController::onClickPenColorMenu(int64_t tag) {
    // Changes the pending colour alone. The model receives it in readBack_, so Cancel drops it.
    penColor_ = VM::penColorForMenuTag(tag);
    showPostItNotePenColor();
}

void SettingsWindowController::onClickDone() {
    // Ends the dialog once. After the first Done or Cancel, a further click, Escape or close
    // request returns here, so the model and the runner are not told twice.
    if (ended_) return;
    // Set before the calls below, so that an end request arriving during one of them is already
    // refused.
    ended_ = true;
    // Must run before model_.done(), which would otherwise work with the values the dialog opened
    // with.
    readBack_();
    model_.done();
    runner_.stopModal(*this);
    orderOut();
}

void SettingsWindowController::onClickCancel() {
    if (ended_) return;
    ended_ = true;
    // readBack_ is left out on purpose here: whatever the controls show stays out of the model.
    model_.cancel();
    runner_.stopModal(*this);
    orderOut();
}

void SettingsWindowController::editHotkeyAtRow(int row) {
    // Checked before the cast to size_t, where -1 would turn into a huge index.
    if (row < 0) return;
    const auto define = VM::hotkeyDefineForRow(static_cast<size_t>(row));
    // A row without a hot key does nothing, and neither does a controller built with an empty
    // opener; calling an empty std::function would throw.
    if (!define || !openHotkeyEditor_) return;
    // The editor gets a callback that refills the table, so a new shortcut shows without reopening
    // the settings. The callback captures this, so the controller must still exist when it runs.
    openHotkeyEditor_(static_cast<int64_t>(*define), [this] { reloadHotkeys(); });
}

void SettingsWindowController::resetToDefaultHotkey() {
    model_.resetToDefault();
    // The cells hold copies of the texts and do not follow the model, so they are refilled after
    // the reset.
    reloadHotkeys();
}

// ---- Developer dialogs -------------------------------------------------------

void SettingsWindowController::runDeveloperDialog(
    const char* message, const char* switchTitle, const std::optional<std::string>& current,
    const std::function<VM::DialogResult(const std::string&)>& apply,
    const std::function<VM::DialogResult()>& flip) {
    // Serves as both the field's starting text and the text handed to apply once the alert has
    // returned. A missing current value starts the field empty.
    curEntryTextfield_ = current.value_or(std::string());
    const int64_t answer =
        AlertController::showTextFieldAlert(localized("MLS_Done"), localized("MLS_Cancel"),
                                            switchTitle, message, curEntryTextfield_, this);
    // The first button applies the entered text and the second runs flip. With another answer
    // neither runs, and the result keeps its default state. An error text from either is shown in
    // a second alert.
    VM::DialogResult result;
    if (answer == kAlertFirstButtonReturn)
        result = apply(curEntryTextfield_);
    else if (answer == kAlertSecondButtonReturn)
        result = flip();
    if (!result.error.empty()) AlertController::showAlertWithMessage(result.error);
}

void SettingsWindowController::changeCloudboardURLLink() {
    // Read once when the dialog opens; flip keeps this copy and works out the other server from
    // it, whatever has been typed in the field meanwhile.
    const auto current = P::connectURLLink();
    // The temporary string behind c_str() lives until the whole call ends, so the message stays
    // valid while the alert is up.
    runDeveloperDialog(
        localized("MLS_CloudBoardLink").c_str(), "雲端伺服器正式測試切換", current,
        [](const std::string& typed) { return VM::applyServerAddress(typed); },
        [current] { return VM::applyServerAddress(VM::serverSwitchTarget(current)); });
}

void SettingsWindowController::changeCloudBoardSupportVersion() {
    // Unlike the server address dialog, flip captures nothing here: switchSupportVersion takes no
    // starting value.
    runDeveloperDialog(
        "雲端伺服器版號", "雲端伺服器版號支援/不支援切換", P::cloudBoardMinimumAPIVersion(),
        [](const std::string& typed) { return VM::applySupportVersion(typed); },
        [] { return VM::switchSupportVersion(); });
}

void SettingsWindowController::changeLefnibURL() {
    // Follows the same pattern as the two dialogs above: the typed text goes to applyLefnibFormat,
    // and the second button to switchLefnibFormat.
    runDeveloperDialog(
        "Leafnib", "Leafnib伺服器正式測試切換", P::lefnibURLLink(),
        [](const std::string& typed) { return VM::applyLefnibFormat(typed); },
        [] { return VM::switchLefnibFormat(); });
}

// ---- Placement ---------------------------------------------------------------

void SettingsWindowController::showWindow() {
    // Shows the dialog without blocking; raising and activating also bring forward one that is
    // already open behind other windows.
    dialog_->show();
    dialog_->raise();
    dialog_->activateWindow();
}

void SettingsWindowController::center() {
    const Rect visible = Screens::shared().mainScreen().visibleFrame;
    const Rect now = frame();
    // Puts the window's middle on the middle of the main screen's visible area: with an area from
    // x = 0 to 1440 and a window 560 wide, the origin is 720 - 280 = 440. The size must be final
    // before this call, as a later resize is not centred again.
    setFrameOrigin({visible.midX() - now.width() / 2, visible.midY() - now.height() / 2});
}

void SettingsWindowController::orderOut() {
    // Hides without destroying, so the controls and frame() can still be used afterwards.
    dialog_->hide();
}

bool SettingsWindowController::isVisible() const {
    return dialog_->isVisible();
}

Rect SettingsWindowController::frame() const {
    return windowFrameInScreenSpace(dialog_.get());
}

void SettingsWindowController::setFrameOrigin(Point origin) {
    // Passes the current size back in, so the window moves without being resized.
    setWindowFrameInScreenSpace(dialog_.get(), Rect{origin, frame().size});
}

std::unique_ptr<CoordinatedWindow> makeSettingsWindow() {
    // Connects the settings to the application's shared modal runner and window coordinator. The
    // coordinator is looked up when a hot key is edited, not while the settings window is being
    // created.
    return std::make_unique<SettingsWindowController>(
        [](int64_t define, std::function<void()> completion) {
            MainWindowCoordinator::shareCoordinator().openHotKeyEditWindowForHotkeyDefine(
                define, std::move(completion));
        },
        ModalRunner::shared());
}

}  // namespace sx
