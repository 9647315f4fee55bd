/*
 * Exercises storing a text in a PNG with getAppendedDataForImageData and reading it back with
 * fileDescriptionOfImageData. The tests encode a picture with Qt, pass the bytes through the first
 * function, then judge the result three ways: by the second function, by splitting the chunks
 * here, and by letting QImage decode the file. The chunk splitter and the checksum are written out
 * again so that an error in the tested code cannot hide itself. Broken input must give no value
 * and one logged warning, which the tests collect by replacing the Qt message handler for a while.
 */
#include "app/foundation/Extension/Image+ExifMetadata.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace sx;

namespace {

// A small picture with varied pixels and alpha, so that any re-encoding or
// colour change would show.
QImage notePicture() {
    // The size keeps the channels in range: x * 7 reaches 252, y * 11 reaches 242 and alpha runs
    // from 128 to 164. Only x * y can pass 255, hence the mask: 36 * 22 = 792 becomes 24.
    QImage image(37, 23, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, qRgba(x * 7, y * 11, (x * y) & 0xFF, 128 + x));
        }
    }
    return image;
}

// A failed write is reported with EXPECT_TRUE because ASSERT macros cannot be used in a function
// that returns a value. The caller then goes on with whatever bytes were written.
Bytes encode(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image)) << format;
    return Bytes(bytes.begin(), bytes.end());
}

// Data that cannot be read leaves the image null, so the text and pixel comparisons in the callers
// fail by themselves.
QImage decode(const Bytes& data) {
    QImage image;
    image.loadFromData(data.data(), int(data.size()), "PNG");
    return image;
}

// The bit-by-bit form of the CRC-32 that PNG uses, with the lowest bit first. With n = 0 the two
// inversions cancel and the result is 0.
uint32_t crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

struct TestChunk {
    std::string type;
    Bytes whole;  // length, type, data, checksum
    // Position of the length field in the whole file, so a test can damage a chosen byte in place:
    // the data starts at offset + 8.
    size_t offset;
};

// The chunks of a PNG, read independently of the code under test.
std::vector<TestChunk> chunksOf(const Bytes& png) {
    std::vector<TestChunk> chunks;
    // Chunks start after the eight signature bytes. A chunk takes 12 bytes besides its data, so an
    // IHDR with 13 data bytes spans 25 and the next chunk starts at 33.
    size_t offset = 8;
    while (offset + 12 <= png.size()) {
        const uint32_t length = uint32_t(png[offset]) << 24 | uint32_t(png[offset + 1]) << 16 |
                                uint32_t(png[offset + 2]) << 8 | png[offset + 3];
        // A length that reaches past the end stops the walk before the copy below could read
        // outside the data.
        if (offset + 12 + length > png.size()) break;
        chunks.push_back(
            {std::string(png.begin() + long(offset + 4), png.begin() + long(offset + 8)),
             Bytes(png.begin() + long(offset), png.begin() + long(offset + 12 + length)), offset});
        offset += 12 + length;
    }
    return chunks;
}

// Takes the list by value, so the caller's list stays complete. The remaining chunks keep their
// order, which the comparison by index needs.
std::vector<TestChunk> withoutText(std::vector<TestChunk> chunks) {
    std::erase_if(chunks, [](const TestChunk& c) {
        return c.type == "tEXt" || c.type == "iTXt" || c.type == "zTXt";
    });
    return chunks;
}

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// The warnings logged while it lives (main thread only).
class WarningLog {
public:
    // The handler is installed before current_ is set, so record has to cope with a null pointer.
    WarningLog() : previous_(qInstallMessageHandler(record)) { current_ = this; }
    ~WarningLog() {
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }
    // A copy would put the previous handler back a second time and clear current_ while the first
    // log is still in use.
    WarningLog(const WarningLog&) = delete;
    WarningLog& operator=(const WarningLog&) = delete;

    // The warnings since the last call.
    std::vector<std::string> take() { return std::exchange(warnings_, {}); }

private:
    // Qt takes a plain function pointer, so the handler is static and finds its object through
    // current_. Nothing is passed on to the previous handler: while a log lives, messages of other
    // types are dropped.
    static void record(QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (current_ && type == QtWarningMsg) current_->warnings_.push_back(message.toStdString());
    }

    static inline WarningLog* current_ = nullptr;
    QtMessageHandler previous_;
    std::vector<std::string> warnings_;
};

// True only for exactly one line, so a second warning about the same failure also fails the test.
bool mentions(const std::vector<std::string>& lines, std::string_view what) {
    return lines.size() == 1 && lines[0].find(what) != std::string::npos;
}

class PngDescription : public ::testing::Test {
protected:
    QImage picture = notePicture();
    // Built from picture, which must therefore stay declared above it.
    Bytes png = encode(picture, "png");
};

TEST_F(PngDescription, RoundTripKeepsEveryImageByteAndReadsTheTextBack) {
    const std::string cases[] = {
        R"({"Tag":"stickynote","Height":29600,"StrokeList":[{"Points":[{"X":1,"Y":2,"P":0.5}]}]})",
        "Notiz \xE2\x9C\x93 f\xC3\xBCr heute",  // not ASCII: an iTXt chunk
        "",
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        const auto out = getAppendedDataForImageData(png, text);
        ASSERT_TRUE(out.has_value());

        // Every chunk but the text is byte for byte what came in, in order.
        const auto before = chunksOf(png);
        const auto after = chunksOf(*out);
        ASSERT_EQ(after.back().type, "IEND");
        // Must be an ASSERT: the loop below indexes both lists by the same i.
        ASSERT_EQ(withoutText(after).size(), before.size());
        for (size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(withoutText(after)[i].whole, before[i].whole) << before[i].type;
        }
        EXPECT_EQ(after.size(), before.size() + 1);

        EXPECT_EQ(fileDescriptionOfImageData(*out), text);
        // Another reader finds the same text and the same pixels.
        const QImage reread = decode(*out);
        EXPECT_EQ(reread.text("Description").toStdString(), text);
        // The decoder may choose another pixel format, and images of different formats would not
        // compare as intended.
        EXPECT_EQ(reread.convertToFormat(QImage::Format_ARGB32), picture);
    }
}

TEST_F(PngDescription, TheTextComesBeforeTheImageData) {
    const auto out = getAppendedDataForImageData(png, "ink");
    ASSERT_TRUE(out.has_value());
    std::vector<std::string> types;
    for (const auto& c : chunksOf(*out)) types.push_back(c.type);
    const auto text = std::find(types.begin(), types.end(), "tEXt");
    const auto data = std::find(types.begin(), types.end(), "IDAT");
    ASSERT_NE(text, types.end());
    EXPECT_LT(text, data);
    EXPECT_EQ(types.front(), "IHDR");
}

TEST_F(PngDescription, ANewDescriptionReplacesAnyOldOne) {
    // Qt writes short texts as tEXt, long ones compressed (zTXt).
    for (const QString& old : {QString("short"), QString(200, 'x')}) {
        QImage described = picture;
        described.setText("Description", old);
        described.setText("Author", "someone");
        const Bytes withOld = encode(described, "png");

        const auto out = getAppendedDataForImageData(withOld, "new text");
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(fileDescriptionOfImageData(*out), "new text");
        const QImage reread = decode(*out);
        EXPECT_EQ(reread.text("Description"), "new text");
        EXPECT_EQ(reread.text("Author"), "someone");  // other texts stay

        const auto again = getAppendedDataForImageData(*out, "newer");
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(fileDescriptionOfImageData(*again), "newer");
        // "newer" is three bytes shorter than "new text". A difference of exactly 3 shows that the
        // old chunk was replaced and not kept beside the new one.
        EXPECT_EQ(again->size(), out->size() - 3);
    }
}

TEST_F(PngDescription, ReadsALatin1DescriptionWrittenElsewhere) {
    QImage described = picture;
    described.setText("Description", QString::fromUtf8("caf\xC3\xA9"));
    const Bytes withText = encode(described, "png");
    // The expected text is UTF-8, where the last letter takes two bytes, although Latin-1 stores
    // it in one.
    EXPECT_EQ(fileDescriptionOfImageData(withText), "caf\xC3\xA9");
    // No description gives no value, which differs from the empty description that the round trip
    // reads back as "".
    EXPECT_FALSE(fileDescriptionOfImageData(png).has_value());
}

TEST_F(PngDescription, BrokenInputGivesNoData) {
    const auto chunks = chunksOf(png);
    const auto idat = std::find_if(chunks.begin(), chunks.end(),
                                   [](const TestChunk& c) { return c.type == "IDAT"; });
    ASSERT_NE(idat, chunks.end());

    Bytes flipped = png;  // checksum no longer matches
    // Skips the length and type (8 bytes) and changes the third data byte.
    flipped[idat->offset + 10] ^= 0x55;

    Bytes garbledData = flipped;  // checksum matches, but the data does not inflate
    for (size_t i = idat->offset + 8; i < idat->offset + idat->whole.size() - 4; ++i) {
        garbledData[i] = 0xA5;
    }
    const size_t crcAt = idat->offset + idat->whole.size() - 4;
    // The PNG checksum covers type and data but not the length, so it starts at offset + 4 and
    // leaves out 8 bytes of the chunk: the length and the checksum itself.
    const uint32_t crc = crc32(garbledData.data() + idat->offset + 4, idat->whole.size() - 8);
    // Stored with the highest byte first: k = 0 shifts by 24, k = 3 by 0.
    for (int k = 0; k < 4; ++k) garbledData[crcAt + size_t(k)] = uint8_t(crc >> (24 - 8 * k));

    // A text chunk whose checksum is wrong: its text is not to be trusted.
    QImage described = picture;
    described.setText("Description", "old");
    Bytes badTextChecksum = encode(described, "png");
    for (const auto& c : chunksOf(badTextChecksum)) {
        if (c.type == "tEXt") badTextChecksum[c.offset + c.whole.size() - 1] ^= 0x01;
    }

    // IEND has no data, so it is exactly the last 12 bytes.
    Bytes noEnd(png.begin(), png.end() - 12);
    Bytes truncated(png.begin(), png.begin() + long(png.size() / 2));
    Bytes hugeLength = png;  // first chunk claims more than there is
    // Byte 8 is the highest byte of the first length, which turns 13 into more than two billion.
    hugeLength[8] = 0x7F;

    const struct {
        const char* name;
        Bytes data;
    } cases[] = {
        {"empty", {}},
        {"not an image", bytesOf("plain text, no picture at all")},
        {"another image type", encode(picture, "jpeg")},
        {"signature only", Bytes(png.begin(), png.begin() + 8)},
        {"truncated", truncated},
        {"no IEND", noEnd},
        {"bad checksum", flipped},
        {"bad checksum on a text chunk", badTextChecksum},
        {"image data that does not decode", garbledData},
        {"chunk longer than the data", hugeLength},
    };
    // Created after the inputs are encoded, so that only warnings from the calls under test are
    // counted.
    WarningLog log;
    for (const auto& c : cases) {
        EXPECT_FALSE(getAppendedDataForImageData(c.data, "text")) << c.name;
        // The warning blames the image, not the text.
        const auto warnings = log.take();
        EXPECT_TRUE(mentions(warnings, "Could not create image destination ("))
            << c.name << ": " << (warnings.empty() ? "no warning" : warnings[0]);
        // Reading has to fail silently: a warning logged here would be counted with the next case
        // and break its one-warning check.
        EXPECT_FALSE(fileDescriptionOfImageData(c.data)) << c.name;
    }
}

TEST_F(PngDescription, TextsAPngCannotHoldGiveNoDataAndAWarningThatBlamesTheText) {
    WarningLog log;
    // The explicit length 3 keeps the zero byte, at which the string would otherwise end. The byte
    // FF cannot occur in UTF-8.
    for (const std::string& text : {std::string("a\0b", 3), std::string("bad \xFF utf-8")}) {
        EXPECT_FALSE(getAppendedDataForImageData(png, text));
        const auto warnings = log.take();
        EXPECT_TRUE(mentions(warnings, "the description cannot go into a PNG text chunk"))
            << (warnings.empty() ? "no warning" : warnings[0]);
    }
}

}  // namespace
