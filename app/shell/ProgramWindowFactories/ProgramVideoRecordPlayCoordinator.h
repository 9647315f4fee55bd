#pragma once
// The record bar's way to the rest of the program: the window registry it
// was given (which must outlive this object), the note service, the centre
// message, the toolbar and the analytics. Main thread only.
//
// Free space is measured on the volume of the working folder, where the
// recordings are written, when there is one; else on the Documents volume.

#include "app/capture/SXVideoRecordPlayWindowController/SXVideoRecordPlayWindowCoordinator.h"

namespace sx {

class MainWindowCoordinator;

class ProgramVideoRecordPlayCoordinator final : public SXVideoRecordPlayWindowCoordinator {
public:
    static constexpr uint64_t kRecordingFreeBytes = 2'000'000'000;

    explicit ProgramVideoRecordPlayCoordinator(MainWindowCoordinator& coordinator)
        : coordinator_(coordinator) {}

    bool hasEnoughDiskSpaceForRecording() const override;
    Rect videoRecordRectangleWindowFrame() const override;
    uint64_t videoRecordSize() const override;
    // False, logged, when the note service did not add it.
    bool addVideoNote(const std::filesystem::path& movPath, const CenterMessage& saved) override;
    void hideNoteWindows() override;
    void hideBusyForAllWindows() override;
    bool enterCloudWorkingBoard() const override;
    uint64_t currentToolbarType() const override;
    void finishScreenshotFlowFromCloudBoard() override;
    void postPlayVideoRecordNotification() override;
    std::string valueStringForHotkeyDefine(uint64_t hotkeyDefine) const override;
    void sendFeatureAnalytics(int64_t feature) override;

private:
    MainWindowCoordinator& coordinator_;
};

}  // namespace sx
