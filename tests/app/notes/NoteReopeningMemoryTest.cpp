// What reopening the saved notes at start-up may cost: eight note archives
// as large as the object limit lets them be, reopened through the note
// service as the program does at start, must never make the heap hold more
// than a few hundred megabytes beyond what it held before; the notes that
// do not fit stay closed, their files as they were, and the user is told.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/canvas/SXImageCacheController/SXImageCacheController.h"
#include "app/canvas/ScreenWindowDrawingModel.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/notes/SXDragItemService/SXDragItemService.h"
#include "app/notes/SXDragItemWindowModel/NoteFiles.h"
#include "app/shell/AlertController/AlertController.h"
#include "platform/BinaryPropertyList.h"
#include "platform/MainLoop.h"
#include "platform/SettingsDomain.h"
#include "tests/support/HeapPeak.h"
#include "tests/support/MemorySecretStore.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WarningCapture.h"

namespace sx {
namespace {

namespace fs = std::filesystem;

Bytes png(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::yellow);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Bytes(bytes.begin(), bytes.end());
}

// How many objects a keyed archive holds: the entries of its "$objects".
size_t archivedObjects(const Bytes& archive) {
    BinaryPropertyListView view;
    if (!view.open(archive)) return 0;
    const auto top = view.object(view.topObject());
    for (uint64_t i = 0; i < top.count; ++i)
        if (BinaryPropertyListView::text(view.object(view.ref(top, i))) == "$objects")
            return view.object(view.ref(top, top.count + i)).count;
    return 0;
}

// A note archive as dense as the object limit lets one be, holding just
// under `limit` objects: one stroke whose pressures are stored as small
// whole numbers (as a foreign writer may store them), nine bytes each.
Bytes denseNoteJustUnder(size_t limit) {
    struct Stroke final : Archivable {
        size_t pressures = 0;
        std::string archiveClassName() const override { return "StrokeModel"; }
        void encodeWithCoder(KeyedArchiver& coder) const override {
            coder.encodeArray({Point{10, 20}, Point{30, 40}}, "strokePoints");
            EncodeItem::List values;
            values.reserve(pressures);
            for (size_t i = 0; i < pressures; ++i) values.emplace_back(int64_t(i % 100));
            coder.encodeArray(values, "pressures");
            coder.encodeInt32(3, "penColor");
            coder.encodeFloat(1, "penSize");
        }
    };
    struct Note final : Archivable {
        Stroke stroke;
        Bytes cover = png(40, 30);
        std::string archiveClassName() const override { return "SXDragItemWindowModel"; }
        void encodeWithCoder(KeyedArchiver& coder) const override {
            coder.encodeArray({&stroke}, "strokeModels");
            coder.encodeData(cover, "coverImageData");
            coder.encodeDouble(1920, "screenWidth");
            coder.encodeDouble(1080, "screenHeight");
        }
    };
    Note note;
    const size_t without = archivedObjects(KeyedArchiver::archivedData(note));
    note.stroke.pressures = limit - 1 - without;
    return KeyedArchiver::archivedData(note);
}

class NoteReopeningMemory : public ::testing::Test {
protected:
    void SetUp() override {
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        PreferenceController::setSecretStoreForTesting(std::make_shared<MemorySecretStore>());
        PreferenceController::setDefaultPreference();
        SXImageCacheController::resetSharedForTesting(dir / "cache");
        work = dir / "ScribbixDocuments";
        SXDragItemService::Hooks hooks;
        hooks.workingFolder = [this] { return work; };
        service().setHooks(std::move(hooks));
        service().setTargetToolbarFrame(Rect(1500, 1000, 400, 60));
        AlertController::setPresenterForTesting(alerts);
    }
    void TearDown() override {
        service().removeAllWindows();
        // Controllers closed by their windows go on a later turn.
        waitKeepingLoop(0.01);
        service().setHooks({});
        AlertController::setPresenterForTesting(nullptr);
    }
    static SXDragItemService& service() { return SXDragItemService::sharedService(); }

    test::TempDir dir;
    fs::path work;
    std::shared_ptr<ScriptedAlertPresenter> alerts = std::make_shared<ScriptedAlertPresenter>();
};

TEST_F(NoteReopeningMemory, EightNotesAtTheObjectLimitReopenWithinAFewHundredMegabytes) {
    constexpr size_t kNotes = 8;
    constexpr size_t kBound = size_t{448} << 20;
    const size_t limit = SXDragItemWindowModel::kArchiveLimits.maxObjects;
    const Bytes large = denseNoteJustUnder(limit);
    ASSERT_EQ(archivedObjects(large), limit - 1);
    std::vector<fs::path> archives;
    for (size_t i = 0; i < kNotes; ++i) {
        char name[48];
        std::snprintf(name, sizeof name, "2026-03-04050607%04zu", i);
        archives.push_back(work / name / "2026-03-04.scribbix");
        fs::create_directories(archives.back().parent_path());
        std::ofstream(archives.back(), std::ios::binary)
            .write(reinterpret_cast<const char*>(large.data()), std::streamsize(large.size()));
    }
    test::WarningCapture warnings;

    size_t peak = 0;
    {
        test::HeapPeak heap;
        service().loadDataFromLocal();
        peak = heap.peakAboveStart();
    }
    // The alert comes on a later turn.
    waitKeepingLoop(0.05);

    EXPECT_LE(peak, kBound) << "reopening took " << (peak >> 20) << " MiB at its highest ("
                            << test::HeapPeak::method() << ")";
    // Such a note opens; those that do not fit follow the ones that do,
    // oldest first, and are named to the user.
    const size_t opened = service().windowCount();
    EXPECT_GE(opened, 1u);
    for (size_t i = 0; i < opened; ++i)
        EXPECT_EQ(service().dragItemWindowControllerByIndex(i)->dataFilePath(),
                  fileURLTextForPath(archives[i]));
    if (opened < kNotes) {
        ASSERT_EQ(alerts->shownMessages().size(), 1u);
        const std::string told = alerts->shownMessages()[0];
        for (size_t i = 0; i < kNotes; ++i)
            EXPECT_EQ(told.find(archives[i].string()) != std::string::npos, i >= opened)
                << archives[i] << " in " << told;
        EXPECT_TRUE(warnings.contains("the user is told"));
    } else {
        EXPECT_TRUE(alerts->shownMessages().empty());
    }
    for (const auto& archive : archives)
        EXPECT_EQ(test::readFile(archive), std::string(large.begin(), large.end())) << archive;
}

// The budget still lets the largest notes the program itself writes open: a
// board of twenty pages of ink close to the size limit of a note archive.
TEST_F(NoteReopeningMemory, ABoardOfManyPagesOfInkStillOpens) {
    constexpr int kPages = 20, kStrokesPerPage = 270, kPoints = 100;
    DrawingModelList pages;
    for (int page = 0; page < kPages; ++page) {
        auto ink = std::make_shared<ScreenWindowDrawingModel>();
        ink->drawingObjectType = DrawingObjectType::Handwriting;
        ink->pageIndex = uint64_t(page);
        for (int s = 0; s < kStrokesPerPage; ++s) {
            auto stroke = std::make_shared<StrokeModel>();
            for (int i = 0; i < kPoints; ++i)
                stroke->strokePoints.push_back({page * 1000.0 + s + i / 128.0, 20.0 + i});
            stroke->penColor = 1 + uint64_t(s % 27);
            stroke->penSize = 3;
            ink->strokeModels.push_back(std::move(stroke));
        }
        pages.push_back(std::move(ink));
    }
    const Bytes board =
        SXDragItemWindowModel::dragItemWindowModelWithStrokeModels(
            {}, std::move(pages), "Whiteboard", png(160, 90), 1920, 1080, kPostItNoteTypeWhiteBoard)
            ->archivedData();
    ASSERT_GT(board.size(), SXDragItemWindowModel::kArchiveLimits.maxBytes * 3 / 4);
    ASSERT_LT(board.size(), SXDragItemWindowModel::kArchiveLimits.maxBytes);
    const fs::path archive = work / "2026-03-040506070000" / "2026-03-04.scribbix";
    fs::create_directories(archive.parent_path());
    std::ofstream(archive, std::ios::binary)
        .write(reinterpret_cast<const char*>(board.data()), std::streamsize(board.size()));

    service().loadDataFromLocal();
    waitKeepingLoop(0.05);

    ASSERT_EQ(service().windowCount(), 1u);
    const auto& reopened = *service().dragItemWindowControllerByIndex(0)->dragItemWindowModel();
    ASSERT_EQ(reopened.drawingModels.size(), size_t(kPages));
    EXPECT_EQ(reopened.drawingModels.back()->strokeModels.size(), size_t(kStrokesPerPage));
    EXPECT_TRUE(alerts->shownMessages().empty());
}

}  // namespace
}  // namespace sx
