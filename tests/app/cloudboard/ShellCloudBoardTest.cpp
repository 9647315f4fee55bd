// The shell's real cloud board offscreen: the adapter installed in the
// stand-in's place, its answers handed to the main thread, the program's
// window factories for the entry flow, and the flow run through the window
// coordinator's modal chain from the start window to the room window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include "app/cloudboard/SXCloudBoardDialogWindowController/SXCloudBoardDialogWindowController.h"
#include "app/cloudboard/SXCloudBoardEnterWindowController/SXCloudBoardEnterWindowController.h"
#include "app/cloudboard/SXCloudBoardEntryWindowController/SXCloudBoardEntryWindowController.h"
#include "app/cloudboard/SXCloudBoardInvitedWindowController/SXCloudBoardInvitedWindowController.h"
#include "app/cloudboard/SXCloudBoardPasswordWindowController/SXCloudBoardPasswordWindowController.h"
#include "app/cloudboard/SXEnterExistedCloudBoardWindowController/SXEnterExistedCloudBoardWindowController.h"
#include "app/shell/Buttons/SXButton1.h"
#include "app/shell/MainWindowCoordinator/MainWindowCoordinator.h"
#include "app/shell/Neighbours/ProgramCloudBoardServices.h"
#include "app/shell/ProgramWindowFactories/ProgramWindowFactories.h"
#include "tests/app/cloudboard/CloudBoardFixture.h"
#include "tests/support/WarningCapture.h"

namespace sx::test {
namespace {

// The visible window of the flow that holds a field with this placeholder.
QWidget* windowWithField(const char* placeholderKey) {
    // Qt lists hidden top-level widgets too, and a window of an earlier step may still exist, so
    // only visible ones count. The first match wins, and null means that no such window is open.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        for (QLineEdit* field : top->findChildren<QLineEdit*>()) {
            // Compared with the looked-up text and not with a literal, so the search holds in
            // whatever language the texts are in.
            if (field->placeholderText() == cloudBoardText(placeholderKey)) return top;
        }
    }
    return nullptr;
}

// Searches one window at any depth and gives null when nothing matches. Callers that use the
// result at once must know that the field is there.
QLineEdit* field(QWidget* window, const char* placeholderKey) {
    for (QLineEdit* f : window->findChildren<QLineEdit*>()) {
        if (f->placeholderText() == cloudBoardText(placeholderKey)) return f;
    }
    return nullptr;
}

// Looks through all visible windows, because the coordinator opens the entry window itself and the
// test holds no pointer to it.
QAbstractButton* buttonWithTip(const char* key) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        for (QAbstractButton* b : top->findChildren<QAbstractButton*>()) {
            if (b->toolTip() == cloudBoardText(key)) return b;
        }
    }
    return nullptr;
}

// Matches by title within one window, so a button with the same title in another window can't be
// picked by mistake.
SXButton1* buttonTitled(QWidget* window, const char* key) {
    for (SXButton1* b : window->findChildren<SXButton1*>()) {
        if (b->text() == cloudBoardText(key)) return b;
    }
    return nullptr;
}

// Builds the chain of factories, coordinator and installed adapter for each test and takes it
// apart again. The shared services outlive a test, so what SetUp registers there must be removed
// in TearDown.
class ShellCloudBoard : public CloudBoardFixture {
protected:
    void SetUp() override {
        // The base comes first, because the fake requests used on the next line belong to it.
        CloudBoardFixture::SetUp();
        // Makes the fake answer from a worker thread; without this the check for the main thread
        // would prove nothing.
        requests->answerOnWorker = true;
        factories = std::make_shared<ProgramWindowFactories>();
        coordinator = std::make_unique<MainWindowCoordinator>(factories);
        // Coordinator and factories need each other, so the link back is set once both exist. It
        // is a raw pointer, and this fixture keeps the coordinator alive for it.
        factories->setCoordinator(coordinator.get());
        installed = installProgramCloudBoardServices(*coordinator, requests);
    }
    void TearDown() override {
        // Modal runs are ended before anything they might use is taken away.
        ModalRunner::shared().stopAll();
        // The shared registrations are cleared while the adapter still exists, so that they don't
        // point to a destroyed object.
        setCloudBoardServices(nullptr);
        SXCloudBoardService::shareService().setShellDelegate(nullptr);
        SXCloudBoardService::shareService().setRequests(nullptr);
        // The adapter was built on a reference to the coordinator, so it is let go first.
        installed.reset();
        coordinator.reset();
        CloudBoardFixture::TearDown();
    }

    std::shared_ptr<ProgramWindowFactories> factories;
    std::unique_ptr<MainWindowCoordinator> coordinator;
    std::shared_ptr<ProgramCloudBoardServices> installed;
};

TEST_F(ShellCloudBoard, InstalledInTheStandInsPlaceAndAnswersOnTheMainThread) {
    // The casts matter: one object serves as two interfaces, and its base parts can have different
    // addresses, so each is compared as the type that the getter returns.
    EXPECT_EQ(&cloudBoardServices(), static_cast<CloudBoardServices*>(installed.get()));
    EXPECT_EQ(&SXCloudBoardService::shareService().shell(),
              static_cast<SXCloudBoardShellDelegate*>(installed.get()));

    // One scripted failure is queued. The first request uses it up, and the second, with nothing
    // queued, gets the fake's ordinary success.
    requests->createReplies.push_back(CloudBoardResult<CloudBoardCreatedRoom>::failure(
        FakeCloudBoardRequests::serverError(500, "Server error text")));
    int reports = 0;
    bool onMain = false;
    std::string message;
    // The callback writes to locals by reference, so the test has to wait for the report before it
    // reads them or returns.
    cloudBoardServices().requestPrepareRoom([&](bool success, const std::string& text) {
        ++reports;
        onMain = isMainThread();
        EXPECT_FALSE(success);
        message = text;
    });
    ASSERT_TRUE(waitUntil([&] { return reports > 0; }, 5));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(message, "Server error text");

    cloudBoardServices().requestPrepareRoom([&](bool success, const std::string& text) {
        ++reports;
        EXPECT_TRUE(success);
        EXPECT_EQ(text, "");
    });
    ASSERT_TRUE(waitUntil([&] { return reports > 1; }, 5));
    // The wait above ends with the second report; these extra turns of the loop would let a
    // duplicate arrive, and the exact count below would catch it.
    waitKeepingLoop(0.05);
    EXPECT_EQ(reports, 2);
}

TEST_F(ShellCloudBoard, FactoriesMakeEachWindowOfTheChain) {
    // The made window lives only until the end of the statement, which is enough to check its
    // type. The cast gives null for a wrong type as well as for no window.
    EXPECT_NE(dynamic_cast<SXCloudBoardEntryWindowController*>(
                  factories->makeCloudBoardEntryWindow().get()),
              nullptr);
    using K = CoordinatedWindowKind;
    EXPECT_NE(dynamic_cast<SXCloudBoardEnterWindowController*>(
                  factories->makeCloudBoardDialogWindow(K::CloudBoardEnter).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<SXEnterExistedCloudBoardWindowController*>(
                  factories->makeCloudBoardDialogWindow(K::EnterExistedCloudBoard).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<SXCloudBoardPasswordWindowController*>(
                  factories->makeCloudBoardDialogWindow(K::CloudBoardPassword).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<SXCloudBoardInvitedWindowController*>(
                  factories->makeCloudBoardDialogWindow(K::CloudBoardInvited).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<SXCloudBoardDialogWindowController*>(
                  factories->makeCloudBoardDialogWindow(K::CloudBoardDialog).get()),
              nullptr);
    // Captured only now, so the warning found below comes from the refused kind and not from the
    // windows made above.
    WarningCapture warnings;
    // Settings is a valid kind of window but not one of the cloud board's, so the factory must
    // answer with null and a warning.
    EXPECT_EQ(factories->makeCloudBoardDialogWindow(K::Settings), nullptr);
    EXPECT_TRUE(warnings.contains("no cloud-board window of the kind"));
}

TEST_F(ShellCloudBoard, PictureForTheRoomReportsEveryFailureWithAText) {
    struct Case {
        std::optional<CloudBoardResult<bool>> reply;
        bool sent;
        std::string message;
    };
    // The three ways an upload can end: accepted, answered with a plain "no", and failed. The "no"
    // brings no text of its own and so gets the general one, while a failure keeps the server's
    // text.
    const Case cases[] = {
        {CloudBoardResult<bool>::success(true), true, ""},
        {CloudBoardResult<bool>::success(false), false, "Operation Failed"},
        {CloudBoardResult<bool>::failure(FakeCloudBoardRequests::serverError(12, "No upload")),
         false, "No upload"},
    };
    for (const Case& c : cases) {
        std::atomic<int> reports{0};
        bool sent = false;
        std::string message;
        // The fake's insertPhoto is the base's: it fails unless scripted, so
        // the answer is given through a small subclass.
        struct Photo final : CloudBoardRequests {
            // The answer is given within the call, on the calling thread.
            CloudBoardResult<bool> reply;
            void insertPhoto(const std::string&, const std::string&, const std::string&,
                             CloudBoardCompletion<bool> completion) override {
                completion(reply);
            }
        };
        auto photo = std::make_shared<Photo>();
        photo->reply = *c.reply;
        // Replaces the fixture's fake for this case; TearDown sets the shared service's requests
        // to null afterwards.
        SXCloudBoardService::shareService().setRequests(photo);
        cloudBoardServices().insertPhoto("a", "r", "data:image/jpeg;base64,AA",
                                         [&](bool ok, std::string text) {
                                             sent = ok;
                                             message = text;
                                             ++reports;
                                         });
        // There is no wait before this check: as the request completes at once, the report is
        // expected before insertPhoto returns, and exactly once.
        EXPECT_EQ(reports, 1);
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(message, c.message);
    }
}

TEST_F(ShellCloudBoard, FromTheStartWindowThroughTheChainToTheRoomWindow) {
    // Must exist before the flow starts, because the last wait also looks for a warning that the
    // flow may give.
    WarningCapture warnings;
    // However the flow goes, no modal run outlives the test.
    QTimer guard;
    guard.setSingleShot(true);
    // A modal run processes timers, so this fires even while the call below is blocked. After 20
    // seconds it ends the runs, and a stuck flow becomes a failed test and not a hang.
    QObject::connect(&guard, &QTimer::timeout, [] { ModalRunner::shared().stopAll(); });
    guard.start(20000);

    bool enteredExisting = false;
    // Queued before the entry window opens, since the call that opens it returns only when its
    // modal run is over. The steps therefore run inside that call, and the locals they capture are
    // still alive.
    runLater([&] {
        QAbstractButton* enterExisting = buttonWithTip("MLS_EnterExitedBoard");
        // A failed ASSERT leaves only this lambda, not the test; the guard timer then has to end
        // the modal run.
        ASSERT_NE(enterExisting, nullptr);
        // The next step is queued before the click, because the click may itself start the next
        // modal run and not return until that has ended.
        runLater([&] {
            QWidget* existed = windowWithField("MLS_PlzInputRoomID");
            ASSERT_NE(existed, nullptr);
            enteredExisting = true;
            field(existed, "MLS_PlzInputRoomID")->setText("guest-42");
            field(existed, "MLS_EnterYourDisplayName")->setText("Dee");
            buttonTitled(existed, "MLS_Start")->click();
        });
        enterExisting->click();
    });
    // Blocks for the whole chain, which is why the checks right after it need no wait. The empty
    // string means that no room was assigned beforehand.
    coordinator->openCloudEntryBoardWindowWithAssignRoomID("");

    EXPECT_TRUE(enteredExisting);
    // The room is verified before it is joined, and no other request is made on this path, such as
    // one to create a room.
    EXPECT_EQ(requests->names(), (std::vector<std::string>{"Vertify", "Join"}));
    // The ID typed into the field must have been stored as the room to work in.
    EXPECT_EQ(PreferenceController::inviterCloudBoardRoomID(), "guest-42");
    EXPECT_EQ(PreferenceController::nowUseBoardType(), 5u);
    // The room window opens on a later turn, or, in a build without one,
    // the coordinator says it stays closed.
    ASSERT_TRUE(waitUntil(
        [&] {
            return coordinator->cloudBoardWorkingWindowIsVisible() ||
                   warnings.contains("no cloud-board room window");
        },
        5));
    // Each window of the chain must have ended its own run; one left over would still block the
    // windows behind it.
    EXPECT_EQ(ModalRunner::shared().runningLoops(), 0);
}

}  // namespace
}  // namespace sx::test
