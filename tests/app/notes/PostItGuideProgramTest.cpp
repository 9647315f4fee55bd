// The guide as the program opens it: through the coordinator and the
// program's window factories, with the pictures of the interface language,
// and a build without the guide saying so instead of running start-up on.

#include <gtest/gtest.h>

#include "app/foundation/Extension/Image+Exif.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/foundation/VXSystemInfoController/VXSystemInfoController.h"
#include "app/notes/SXPostItNotesGuideWindowController/SXPostItNotesGuidePictures.h"
#include "app/notes/SXPostItNotesGuideWindowController/SXPostItNotesGuideWindowController.h"
#include "app/shell/MainWindowCoordinator/MainWindowCoordinator.h"
#include "app/shell/ProgramWindowFactories/ProgramWindowFactories.h"
#include "platform/MainLoop.h"
#include "platform/SettingsDomain.h"
#include "tests/support/WarningCapture.h"

namespace sx {
namespace {

using Guide = SXPostItNotesGuideWindowController;

// Each test starts from a fresh in-memory settings domain filled with the defaults, and TearDown
// undoes the two process-wide changes: the shared settings domain and the coordinator's window
// factories.
class PostItGuideProgram : public ::testing::Test {
protected:
    void SetUp() override {
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        PreferenceController::setDefaultPreference();
    }
    void TearDown() override {
        // The coordinator outlives the test, so factories left installed here would let the test
        // that expects no guide open one.
        MainWindowCoordinator::shareCoordinator().setWindowFactories(nullptr);
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }
};

TEST_F(PostItGuideProgram, OpensThroughTheFactoryWithTheLanguagesPictures) {
    MainWindowCoordinator::shareCoordinator().setWindowFactories(
        std::make_shared<ProgramWindowFactories>());
    for (int64_t board : {2, 1}) {
        SCOPED_TRACE(testing::Message() << "board " << board);
        int completions = 0;
        bool checked = false;
        // Queued before the guide opens, because the opening call below returns only once the
        // guide has ended. The checks therefore run inside the modal run and must end it
        // themselves.
        runLater([&] {
            Guide* g = Guide::openController();
            ASSERT_NE(g, nullptr);
            checked = true;
            EXPECT_TRUE(g->window()->isVisible());
            EXPECT_TRUE(g->window()->isModal());
            EXPECT_EQ(g->board(), board);
            const auto names = postItGuideImageNames(board, VXSystemInfoController::language());
            ASSERT_EQ(g->images().size(), names.size());
            for (size_t i = 0; i < names.size(); ++i) {
                EXPECT_EQ(g->images()[i], imageWithName(names[i])) << names[i];
            }
            // The bound is inclusive: lastPageIndex() clicks reach the last page and one more ends
            // the guide. With six pages that is five clicks and then the sixth, which lets the
            // blocked call return.
            for (size_t i = 0; i <= g->lastPageIndex(); ++i) g->onClickNextButton();
        });
        EXPECT_TRUE(MainWindowCoordinator::openPostItNotesWithBoard(board, [&] { ++completions; }));
        EXPECT_TRUE(checked);
        EXPECT_EQ(completions, 1);
        // The slot for the open guide must be empty again, or the next board in the loop could not
        // open its own.
        EXPECT_EQ(Guide::openController(), nullptr);
    }
    // Unticked, the guide stays on for the next start.
    EXPECT_TRUE(PreferenceController::displayPostItNoteGuide());
}

TEST_F(PostItGuideProgram, ABuildWithoutTheGuideSaysSo) {
    test::WarningCapture warnings;
    int completions = 0;
    // No factories are installed in this test, so the coordinator has nothing to open the guide
    // with. It returns false and leaves the completion unrun.
    EXPECT_FALSE(MainWindowCoordinator::openPostItNotesWithBoard(1, [&] { ++completions; }));
    EXPECT_TRUE(warnings.contains("post-it guide could not open"));
    EXPECT_EQ(completions, 0) << "the caller decides how start-up goes on";
}

}  // namespace
}  // namespace sx
