// A video note written and recorded the way a person does it, on the test
// display with synthesized input and the program's own objects: the
// toolbar's post-it menu opens the wizard, the first page chooses the video
// note, the second turns sound, count-down, camera and immediate recording
// off, and done adds an empty video note whose ink editor opens. The first
// use guide is clicked away, ink is drawn on the canvas, the record button
// starts the real recorder, and after its two locked seconds save closes the
// editor. The note's folder then holds an MPEG-4 that plays and the note's
// archive holds the ink. Screenshots of the screen go to SX_SCREENSHOT_DIR
// when it is set.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/canvas/Undo/UndoImageStore.h"
#include "app/capture/SXScreenRecordController/SXScreenRecordController.h"
#include "app/capture/VXCameraView/VXCameraView.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/notes/SXDragItemService/SXDragItemService.h"
#include "app/notes/SXDragItemWindowModel/SXDragItemWindowModel.h"
#include "app/notes/SXImageInkEditWindowController/NoteInkEditWindow.h"
#include "app/notes/SXImageInkEditWindowController/SXImageInkEditWindowController.h"
#include "app/notes/SXImageInkVideoWizard/SXImageInkVideoSelectWindowController.h"
#include "app/notes/SXImageInkVideoWizard/SXImageInkVideoSettingsWindowController.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/Buttons/SXButton1.h"
#include "app/shell/MainToolbarViewController/MainToolbarButton.h"
#include "app/shell/MainToolbarViewController/MainToolbarCommands.h"
#include "app/shell/MainToolbarViewModel/MainToolbarViewModel.h"
#include "app/shell/MainToolbarWindowController/MainToolbarWindowController.h"
#include "app/shell/MainToolbarWindowController/ProgramScreenRecordFinish.h"
#include "app/shell/MainWindowCoordinator/MainWindowCoordinator.h"
#include "app/shell/MenuWindowController/MenuWindowController.h"
#include "app/shell/Neighbours/NoteServices.h"
#include "app/shell/Neighbours/ProgramNoteServices.h"
#include "app/shell/ProgramWindowFactories/ProgramWindowFactories.h"
#include "app/shell/SXAlertMsgWindowController/SXAlertMsgWindowController.h"
#include "app/shell/SXDialogBubbleWindowController/SXDialogBubbleWindowController.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/SettingsDomain.h"
#include "tests/platform/recording/MovieProbe.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/TestSupport.h"
#include "tests/support/X11Driver.h"

namespace sx::test {
namespace {

namespace fs = std::filesystem;
using P = PreferenceController;
using Select = SXImageInkVideoSelectWindowController;
using Settings = SXImageInkVideoSettingsWindowController;

// A widget's point (Qt's, y down) in screen space (y up).
Point onScreen(const QWidget* w, QPoint local) {
    const QPoint g = w->mapToGlobal(local);
    const double primary = Screens::shared().mainScreen().frame.height();
    return {double(g.x()), primary - g.y()};
}
Point centreOf(const QWidget* w) {
    return onScreen(w, w->rect().center());
}
// Where a check box takes clicks: its indicator, which need not be its centre.
Point indicatorOf(const QCheckBox* box) {
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect click = box->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, box);
    return onScreen(box, click.isEmpty() ? box->rect().center() : click.center());
}
bool shownOnScreen(const QWidget* w) {
    return w && w->isVisible() && w->window()->windowHandle() &&
           w->window()->windowHandle()->isExposed();
}

struct NoteOnDisk {
    fs::path archive;
    std::shared_ptr<SXDragItemWindowModel> record;
};

// Every note archive under the working folder, read back.
std::vector<NoteOnDisk> notesUnder(const fs::path& working) {
    std::vector<NoteOnDisk> notes;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(working, ec)) {
        if (entry.path().extension() != ".scribbix") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        Error error;
        auto record = SXDragItemWindowModel::dragItemWindowModelWithData(bytes, &error);
        EXPECT_TRUE(record) << entry.path() << ": " << error.localizedDescription();
        if (record) notes.push_back({entry.path(), std::move(record)});
    }
    return notes;
}

class InkVideoWizardX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = x11Unavailable()) GTEST_SKIP() << *why;
        ASSERT_TRUE(driver.isOpen()) << driver.error();
        // The working folder, where the notes and recordings go, is the
        // user's data folder's: a fresh one for this run.
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString((home.path() / "data").string()));
        working = SXToolController::workingFolder();
        fs::create_directories(working);
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        UndoImageStore::shared().setFolder((home.path() / "undo").string());
        AlertController::setPresenterForTesting(alerts);
        VXCameraView::setPermissionProbe(VXMediaType::Video, [] { return true; });
        VXCameraView::setPermissionProbe(VXMediaType::Audio, [] { return true; });

        // As the program sets itself up at start-up (main.cpp).
        auto& coordinator = MainWindowCoordinator::shareCoordinator();
        coordinator.setWindowFactories(std::make_shared<ProgramWindowFactories>());
        setScreenRecordFinishDelegate(std::make_shared<ProgramScreenRecordFinish>());
        installProgramNoteServices(coordinator);
        auto hooks = SXDragItemService::sharedService().hooks();
        hooks.openImageInkEditWindow = [&coordinator](auto payload, const std::string& title,
                                                      auto completion) {
            coordinator.openImageInkEditWindowWithCustomDragModel(
                std::make_shared<VXCustomDragPayload>(std::move(payload)), title,
                [completion](std::shared_ptr<NoteDragPayload> edited, bool saved) {
                    auto* note = dynamic_cast<VXCustomDragPayload*>(edited.get());
                    if (completion) completion(note ? note->customDragModel : nullptr, saved);
                });
        };
        SXDragItemService::sharedService().setHooks(std::move(hooks));

        SXToolController::sharedInstance().setConnectQ9Board(SXToolController::kQ9BoardConnected);
        controller = std::make_unique<MainToolbarWindowController>();
        commands = std::make_unique<MainToolbarCommands>(*controller->toolBarViewController());
        controller->setUsbProbeForTesting([](uint16_t, uint16_t) { return false; });
        controller->toolBarViewController()->viewWillAppear();
    }
    void TearDown() override {
        steps.stop();
        SXAlertMsgWindowController::sharedWindowController().hideCenterMsg();
        SXDragItemService::sharedService().removeAllWindows();
        auto hooks = SXDragItemService::sharedService().hooks();
        hooks.openImageInkEditWindow = nullptr;
        SXDragItemService::sharedService().setHooks(std::move(hooks));
        commands.reset();
        controller.reset();
        MainWindowCoordinator::shareCoordinator().setWindowFactories(nullptr);
        SXToolController::sharedInstance().setConnectQ9Board(SXToolController::kQ9BoardNotSeen);
        setNoteServices(nullptr);
        setScreenRecordFinishDelegate(nullptr);
        VXCameraView::setPermissionProbe(VXMediaType::Video, {});
        VXCameraView::setPermissionProbe(VXMediaType::Audio, {});
        AlertController::setPresenterForTesting(nullptr);
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }

    void shoot(const std::string& name) {
        if (const char* shots = std::getenv("SX_SCREENSHOT_DIR"); shots && *shots) {
            QDir().mkpath(shots);
            driver.grabRootWindow().save(QDir(shots).filePath(QString::fromStdString(name)));
        }
    }
    // The editor whose modal run is going on, or null.
    static SXImageInkEditWindowController* editor() {
        auto* window = dynamic_cast<NoteInkEditWindow*>(
            MainWindowCoordinator::shareCoordinator().imageInkEditWindow());
        return window ? &window->controller() : nullptr;
    }

    TempDir home;
    fs::path working;
    X11Driver driver;
    std::shared_ptr<ScriptedAlertPresenter> alerts = std::make_shared<ScriptedAlertPresenter>();
    std::unique_ptr<MainToolbarWindowController> controller;
    std::unique_ptr<MainToolbarCommands> commands;
    QTimer steps;
};

TEST_F(InkVideoWizardX11, TheWizardsVideoNoteIsWrittenOnRecordedAndSavedWithAPlayableMovie) {
    controller->windowDidLoad();
    controller->toolBarViewController()->updateToolBarWithType(ToolbarTypeMain);
    MainToolbarViewController* bar = controller->toolBarViewController();
    ASSERT_TRUE(waitUntil([&] { return controller->window()->isVisible(); }, 10));
    MainToolbarButton* postIt = bar->buttonForTag(ToolbarButtonTagAddPostItNote);
    ASSERT_NE(postIt, nullptr);
    ASSERT_TRUE(waitUntil([&] { return postIt->isVisible(); }, 10));

    driver.movePointer(centreOf(postIt));
    ASSERT_TRUE(waitUntil(
        [&] {
            MenuWindowController* menu = bar->menuWindowController();
            return menu && !menu->menuButtons().empty() && menu->menuButtons().front()->isVisible();
        },
        10))
        << "the post-it menu did not open";
    const Point showWizard = centreOf(bar->menuWindowController()->menuButtons().front());

    // The wizard's pages, the guide and the editor each run modally inside
    // the previous step's click: a timer drives them from within those runs.
    enum Step {
        kPage1,
        kPage1Chosen,
        kPage2,
        kEditorUp,
        kGuide,
        kInked,
        kRecording,
        kSaved,
    };
    Step step = kPage1;
    int ticks = 0;
    std::string stuck;  // what the last step waits for, for the failure text
    auto next = [&](Step s) {
        qInfo("ink video wizard test: step %d done after %d turns", int(step), ticks);
        step = s;
        ticks = 0;
    };
    // A run that is stuck inside a modal window would keep the outer wait
    // from ever timing out: past the deadline every window that runs
    // modally is closed, which ends its run.
    QElapsedTimer clock;
    clock.start();
    bool gaveUp = false;
    auto giveUp = [&] {
        gaveUp = true;
        qWarning("ink video wizard test: stuck at %s; closing the modal windows", stuck.c_str());
        if (Select* page = Select::openController()) page->window()->close();
        if (Settings* page = Settings::openController()) page->window()->close();
        if (SXImageInkEditWindowController* e = editor()) {
            if (auto* guide = e->dialogBubbleWindowController()) guide->close();
            e->close();
        }
    };
    bool guideSeen = false;
    steps.setInterval(50);
    QObject::connect(&steps, &QTimer::timeout, [&] {
        ++ticks;
        if (clock.elapsed() > 50'000) return giveUp();
        switch (step) {
            case kPage1: {
                stuck = "the wizard's first page";
                Select* page = Select::openController();
                // A few turns for the page to be drawn before its picture.
                if (!page || !shownOnScreen(page->window()) || ticks < 10) return;
                driver.click(centreOf(page->videoPostItNoteButton()));
                next(kPage1Chosen);
                return;
            }
            case kPage1Chosen: {
                stuck = "the video note chosen on the first page";
                Select* page = Select::openController();
                if (!page || page->selection() != Select::kSelectionForeground || ticks < 5) return;
                shoot("ink-video-wizard-x11-page1.png");
                driver.click(centreOf(page->nextButton()));
                next(kPage2);
                return;
            }
            case kPage2: {
                stuck = "the wizard's second page with its switches off";
                Settings* page = Settings::openController();
                if (!page || !shownOnScreen(page->window()) || ticks < 10) return;
                // One switch a turn, each by a click, until all are off.
                for (QCheckBox* on : {page->soundSwitch(), page->countdownSwitch(),
                                      page->cameraOnSwitch(), page->immediateRecordSwitch()}) {
                    if (on->isChecked()) {
                        if (ticks % 5 == 0) driver.click(indicatorOf(on));
                        return;
                    }
                }
                shoot("ink-video-wizard-x11-page2.png");
                driver.click(centreOf(page->doneButton()));
                next(kEditorUp);
                return;
            }
            case kEditorUp: {
                stuck = "the ink editor of the new video note";
                SXImageInkEditWindowController* e = editor();
                if (!e || !shownOnScreen(e->drawingView()) || e->drawingView()->width() < 100)
                    return;
                next(kGuide);
                return;
            }
            case kGuide: {
                stuck = "the editor's first-use guide";
                SXImageInkEditWindowController* e = editor();
                if (!e) return;
                SXDialogBubbleWindowController* guide = e->dialogBubbleWindowController();
                if (guide) {
                    // Two presses: the second text, then the guide's end.
                    if (!shownOnScreen(guide->window()) || ticks < 10) return;
                    if (!guideSeen) shoot("ink-video-wizard-x11-guide.png");
                    guideSeen = true;
                    driver.click(centreOf(guide->iKnowButton()));
                    ticks = 0;
                    return;
                }
                if (!guideSeen && ticks < 20) return;  // the guide comes a turn later
                // A stroke across the canvas's lower left, clear of the
                // centre message; the pointer comes in first, as a hand does.
                QWidget* canvas = e->drawingView();
                const int w = canvas->width(), h = canvas->height();
                // One small move a turn, so that the program reads each
                // before the next, as it would from a hand.
                const QPoint from(w / 10, h * 7 / 10);
                const int moves = 30;
                if (ticks == 20) driver.movePointer(onScreen(canvas, from));
                if (ticks == 22) driver.pressButton(1);
                if (ticks > 22 && ticks <= 22 + moves) {
                    const int i = ticks - 22;
                    driver.movePointer(onScreen(canvas, from + QPoint(i * 8, -(i * i) / 4)));
                }
                if (ticks < 22 + moves + 2) return;
                driver.releaseButton(1);
                next(kInked);
                return;
            }
            case kInked: {
                stuck = "the recording started by the record button";
                SXImageInkEditWindowController* e = editor();
                if (!e) return;
                if (ticks == 5) driver.click(centreOf(e->recOrPauseButton()));
                if (!e->isRecording() || e->recButtonTag() != 1) return;
                next(kRecording);
                return;
            }
            case kRecording: {
                stuck = "two recorded seconds and the record button unlocked";
                SXImageInkEditWindowController* e = editor();
                if (!e) return;
                if (e->countTime() < 2 || !e->recButtonEnabled()) return;
                shoot("ink-video-wizard-x11-recording.png");
                SXToolBarButton* save = nullptr;
                for (auto* b : e->window()->findChildren<SXToolBarButton*>())
                    if (b->imageName() == "ic_edit-memo_confirm") save = b;
                if (!save) {
                    stuck = "the editor's save button";
                    return;
                }
                driver.click(centreOf(save));
                next(kSaved);
                return;
            }
            case kSaved:
                stuck = "the editor closed by save";
                return;
        }
    });
    steps.start();
    driver.click(showWizard);
    ASSERT_TRUE(waitUntil([&] { return gaveUp || (step == kSaved && editor() == nullptr); }, 55));
    ASSERT_FALSE(gaveUp) << "stuck at " << stuck << " (step " << int(step) << ")";
    steps.stop();
    EXPECT_EQ(P::preferSelection(), 1u);
    EXPECT_EQ(P::recordAudioChoice(), kRecordAudioNone);

    // The recorder writes its QuickTime movie, then the MPEG-4 copy that the
    // video note takes into its folder.
    ASSERT_TRUE(waitUntil([] { return recordingsBeingFinished() == 0; }, 30))
        << "the recording was not finished";
    std::optional<NoteOnDisk> video;
    fs::path mp4;
    const bool stored = waitUntil(
        [&] {
            for (auto& note : notesUnder(working)) {
                if (!note.record->isVideoNote()) continue;
                fs::path movie = note.archive;
                movie.replace_extension(".mp4");
                if (note.record->strokeModels.empty() || !fs::exists(movie)) continue;
                video = std::move(note);
                mp4 = movie;
                return true;
            }
            return false;
        },
        20);
    std::string found;
    for (const auto& note : notesUnder(working))
        found += "\n  " + note.archive.string() + " kind " +
                 std::to_string(int(note.record->postItNoteType)) + ", strokes " +
                 std::to_string(note.record->strokeModels.size());
    ASSERT_TRUE(stored) << "no video note with ink and an MPEG-4 beside it; the notes:" << found;
    EXPECT_EQ(video->archive.parent_path().parent_path(), working)
        << "a note's folder is a direct child of the working folder";
    EXPECT_EQ(video->record->strokeModels.size(), 1u) << "the stroke drawn is the note's ink";

    const auto facts = probeMovie(mp4.string());
    ASSERT_TRUE(facts) << mp4 << " does not open as a movie";
    const StreamFacts* picture = facts->first("video");
    ASSERT_TRUE(picture) << mp4 << " has no video stream";
    // A still screen is stored as few pictures held long: at least one.
    EXPECT_GE(picture->frames, 1);
    // The length ends at the last picture, which may come well before the
    // stop when the screen stood still; two seconds were recorded.
    EXPECT_GT(facts->seconds, 0.5);
    EXPECT_LT(facts->seconds, 10.0);
    EXPECT_FALSE(facts->first("audio")) << "sound was switched off in the wizard";
    EXPECT_FALSE(pictureAt(mp4.string(), facts->seconds / 2).isNull()) << "no picture decodes";

    // The video note's window is on screen with the recording.
    waitUntil([] { return false; }, 1);  // let the note's window draw
    shoot("ink-video-wizard-x11-note.png");
    for (const std::string& message : alerts->shownMessages())
        ADD_FAILURE() << "alert: " << message;
}

}  // namespace
}  // namespace sx::test
