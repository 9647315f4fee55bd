// The image fuzz target's framing repair: a damaged PNG comes out readable by
// our own decoder again, the repair never writes past the buffer it is given,
// and it leaves alone what it must not touch. Each case's damage is first
// shown to make the image unreadable, so a passing case proves the repair.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "app/foundation/Extension/Image+Exif.h"
#include "app/foundation/Extension/Image+ExifMetadata.h"
#include "fuzz/PngChunks.h"
#include "tests/support/TestSupport.h"

namespace sx {
namespace {

using namespace sx::fuzz;
using Data = std::vector<uint8_t>;

const std::string kText = R"({"Tag":"stickynote","StrokeList":[]})";

Data corpusFile(const char* name) {
    const std::string bytes = test::readFile(std::string(SX_IMAGE_CORPUS) + "/" + name);
    return Data(bytes.begin(), bytes.end());
}

size_t offsetOf(const Data& data, std::string_view text) {
    const auto at = std::search(data.begin(), data.end(), text.begin(), text.end());
    EXPECT_NE(at, data.end()) << text;
    return size_t(at - data.begin());
}

// Repairs in a buffer of exactly the input plus `room` bytes, so that
// AddressSanitizer stops a write past it.
Data repaired(Data data, size_t room) {
    const size_t size = data.size();
    data.resize(size + room);
    const size_t out = png::repair(data.data(), size, data.size());
    EXPECT_LE(out, size + room);
    data.resize(std::min(out, size + room));
    return data;
}

struct Damage {
    const char* name;
    std::function<void(Data&)> damage;
    size_t room;
    std::optional<std::string> description;  // after the repair
    std::optional<bool> decodes;             // none where libpng's leniency decides
};

class PngRepair : public ::testing::TestWithParam<Damage> {};

TEST_P(PngRepair, MakesDamagedImageReadableAgain) {
    const Damage& c = GetParam();
    Data damaged = corpusFile("described.png");
    c.damage(damaged);
    ASSERT_FALSE(fileDescriptionOfImageData(damaged)) << "the damage alone must break the image";

    const Data out = repaired(damaged, c.room);
    EXPECT_EQ(fileDescriptionOfImageData(out), c.description);
    if (c.decodes) {
        EXPECT_EQ(!imageWithData(out).isNull(), *c.decodes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PngRepair,
    ::testing::Values(Damage{"ChangedTextByte", [](Data& d) { d[offsetOf(d, "Tag")] = 't'; }, 0,
                             R"({"tag":"stickynote","StrokeList":[]})", true},
                      // The image data swallows what followed it; an IEND is added.
                      Damage{"ImageDataLengthPastTheEnd",
                             [](Data& d) {
                                 png::writeBigEndian(d.data() + offsetOf(d, "IDAT") - 4,
                                                     0xFFFFFFF0);
                             },
                             png::kChunkOverhead, kText, std::nullopt},
                      Damage{"CutInsideIend", [](Data& d) { d.resize(d.size() - 5); },
                             png::kChunkOverhead, kText, true},
                      // No room for an IEND: the image stays broken, and nothing is written
                      // past the end.
                      Damage{"CutInsideIendWithoutRoom", [](Data& d) { d.resize(d.size() - 5); }, 0,
                             std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PngRepair, LeavesOtherBytesAsTheyAre) {
    const Data notPng = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(repaired(notPng, 12), notPng);

    // What follows IEND is not a chunk and stays as it is.
    Data trailing = corpusFile("described.png");
    trailing.insert(trailing.end(), {0, 0, 0, 9, 'j', 'u', 'n', 'k'});
    EXPECT_EQ(repaired(trailing, 12), trailing);
}

TEST(PngSplice, InsertsChunksOfOneImageIntoAnother) {
    const Data plain = corpusFile("plain.png");
    const Data described = corpusFile("described.png");
    const auto chunksPlain = png::chunksOf(plain.data(), plain.size());
    const auto chunksDescribed = png::chunksOf(described.data(), described.size());
    ASSERT_EQ(chunksPlain.size(), 4u);  // IHDR, pHYs, IDAT, IEND
    ASSERT_EQ(chunksDescribed.size(), 5u);

    // The text chunk goes in before the image data.
    const size_t size = plain.size() + chunksDescribed[2].end() - chunksDescribed[2].offset;
    Data out(size);
    ASSERT_EQ(png::splice(plain.data(), chunksPlain, 2, described.data(), chunksDescribed, 2, 3,
                          out.data(), out.size()),
              size);
    EXPECT_EQ(fileDescriptionOfImageData(out), kText);
    EXPECT_FALSE(imageWithData(out).isNull());

    // One byte short: declined, not cut.
    EXPECT_EQ(png::splice(plain.data(), chunksPlain, 2, described.data(), chunksDescribed, 2, 3,
                          out.data(), size - 1),
              0u);
}

}  // namespace
}  // namespace sx
