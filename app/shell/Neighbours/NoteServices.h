#pragma once
// What the shell needs of the post-it note subsystem, in one place, and the
// stand-in that serves until that subsystem hands in its own.
//
// The stand-in keeps notes in memory only: it counts them, refuses one past
// the limit (logged), and "stores" a new note by posting
// kFinishSavingDataToLocal on a later turn of the main loop, as the real
// note window does once its archive is written. It writes nothing to disk
// and says so in the log each time, so no one mistakes a note for saved work.
//
// Rules:
// - Main thread only.
// - noteServices() is made on first use and lives for the process; the
//   setter replaces it. Null brings a fresh stand-in back.
// - Every method of NoteServices has a default for a service without note
//   windows; an implementation overrides what it has.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QByteArray>

#include "platform/Geometry.h"

namespace sx {

// Posted on the main thread when a new note is stored.
inline constexpr const char* kFinishSavingDataToLocal =
    "SX_NotificationKey_FinishSavingDataToLocal";

// The note kinds the shell makes.
enum PostItNoteType : int64_t {
    kPostItNoteWriting = 0,
    kPostItNoteBoard = 1,  // a whiteboard turned into a note
    kPostItNoteBlackboard = 2,
    kPostItNoteDiscussion = 3,
    kPostItNoteVideo = 4,
};

struct NewPostItNote {
    QByteArray imageData;  // PNG
    std::string windowTitle;
    int64_t postItNoteType = kPostItNoteWriting;
};

class NoteServices {
public:
    virtual ~NoteServices() = default;

    virtual void setTargetToolbarFrame(const Rect& frame) { (void)frame; }
    virtual void loadDataFromLocal() {}
    virtual void showWindows() {}
    virtual void hideWindows() {}
    virtual void layoutAllWindow() {}
    virtual bool isHideWindows() const { return true; }
    virtual int64_t postItNoteWindowCount() const { return 0; }
    virtual bool canAddPostItNoteForType(int64_t type) const {
        (void)type;
        return false;
    }
    // Adds and shows a note window and stores the note; kFinishSavingDataToLocal
    // follows when it is stored. False, logged, when the note was not added.
    [[nodiscard]] virtual bool addNote(const NewPostItNote& note);
};

// What the note limit depends on.
struct NoteLimitInputs {
    uint64_t maximumPostItNoteCount = 0;
    uint64_t nowUseBoardType = 0;
    uint64_t screenAnnotationBoardChoice = 0;
    bool recordingRunsOrPaused = false;
};

class StandInNoteServices final : public NoteServices {
public:
    // Null inputs read the preferences and the capture services.
    explicit StandInNoteServices(std::function<NoteLimitInputs()> inputs = nullptr);

    int64_t postItNoteWindowCount() const override { return count_; }
    bool isHideWindows() const override { return count_ == 0 || hidden_; }
    void showWindows() override { hidden_ = false; }
    void hideWindows() override { hidden_ = true; }
    // With n the notes plus 2 while a recording runs or is paused (its video
    // note is on the way) and plus 1 otherwise, and L the limit, one lower
    // when a board is in use, the note is no board note and leaving the
    // board stores it as a note: true when L is at least n.
    bool canAddPostItNoteForType(int64_t type) const override;
    [[nodiscard]] bool addNote(const NewPostItNote& note) override;

private:
    std::function<NoteLimitInputs()> inputs_;
    int64_t count_ = 0;
    int64_t serial_ = 0;
    bool hidden_ = false;
};

NoteServices& noteServices();
void setNoteServices(std::shared_ptr<NoteServices> services);

}  // namespace sx
