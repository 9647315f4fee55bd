/*
 * Encodes generated images with writePng and writePngFile and checks the result twice over: Qt's
 * own loader must give back the same pixels, and a chunk walker with zlib's inflate must accept
 * the raw bytes. The generators use fixed seeds, so a test can encode the same picture again and
 * compare sizes or bytes. The failure tests hand the writer refused options and devices that stop
 * taking data, and expect false with a reason. The tests that write by path use a folder of their
 * own and list it afterwards, so a stray temporary file shows up.
 */
#include "platform/PngWriter.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <random>

#include "tests/platform/ChildProcess.h"
#include "tests/support/TestSupport.h"

using namespace sx;
namespace fs = std::filesystem;

namespace {

// White, or transparent, with antialiased strokes of several colours, widths
// and opacities, as a page of handwriting looks.
QImage inkImage(int width, int height, QColor background, int strokes = 60,
                QImage::Format format = QImage::Format_ARGB32_Premultiplied) {
    QImage image(width, height, format);
    // A new QImage holds uninitialised memory, so the fill must come before any painting.
    image.fill(background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> x(0, width), y(0, height), step(-12, 12);
    const QColor colours[] = {Qt::black, QColor(20, 60, 200), QColor(200, 30, 30, 140),
                              QColor(0, 150, 0, 60)};
    for (int s = 0; s < strokes; ++s) {
        // The two random coordinates may be drawn in either order, as C++ leaves argument
        // evaluation open. The picture is therefore repeatable within one build, but not a fixed
        // reference to store.
        QPainterPath path(QPointF(x(rng), y(rng)));
        for (int i = 0; i < 20; ++i)
            path.lineTo(path.currentPosition() + QPointF(step(rng), step(rng)));
        // The stroke number picks both colour and width: stroke 6 gives index 2, the translucent
        // red, at width 3.
        painter.setPen(QPen(colours[s % 4], 1 + s % 4, Qt::SolidLine, Qt::RoundCap));
        painter.drawPath(path);
    }
    return image;
}

// Every byte random, so that the compressed data spans several IDAT chunks.
QImage noiseImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 rng(3);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        // RGB32 expects its top byte to be ff, so only the three colour bytes stay random.
        for (int x = 0; x < width; ++x) row[x] = rng() | 0xff000000;
    }
    return image;
}

// Every (alpha, channel) pair a premultiplied pixel can hold, plus alpha 0.
QImage allPremultipliedValues() {
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    for (int a = 0; a < 256; ++a) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(a));
        // Scaling by a / 255 keeps every channel at or below alpha, which the premultiplied format
        // requires. With a = 128 and c = 200 the red is 25600 / 255 = 100 and the green 7040 / 255
        // = 27. As c runs to 255, red takes each value from 0 to a.
        for (int c = 0; c < 256; ++c) row[c] = qRgba(c * a / 255, (255 - c) * a / 255, a / 2, a);
    }
    return image;
}

// Encodes into memory. A failure is recorded but does not stop the caller, which then gets
// whatever bytes were written.
QByteArray encode(const QImage& image, PngWriteOptions options = {}) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    std::string error;
    EXPECT_TRUE(writePng(image, buffer, &error, options)) << error;
    // Success must leave the error text empty.
    EXPECT_EQ(error, "");
    return buffer.data();
}

// A PNG that does not load is recorded as a failure and comes back as a null image, so a later
// comparison reports differing sizes.
QImage decode(const QByteArray& png) {
    QImage image;
    EXPECT_TRUE(image.loadFromData(png, "PNG"));
    return image;
}

// The first pixel that differs, or "" when the images hold the same ARGB32.
std::string firstDifference(const QImage& actual, const QImage& expected) {
    if (actual.size() != expected.size()) return "sizes differ";
    // Both sides go to unpremultiplied ARGB32 first, so that a different storage format alone does
    // not count as a difference. RGB32 pixels become fully opaque on the way.
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != e.pixel(x, y)) {
                char text[100];
                std::snprintf(text, sizeof text, "(%d, %d): %08x, expected %08x", x, y,
                              a.pixel(x, y), e.pixel(x, y));
                return text;
            }
        }
    }
    return "";
}

// The caller must make sure that four bytes exist at `at`. Each byte is widened before its shift,
// since a byte of 80 or more shifted by 24 would not fit an int. 00 00 03 e8 gives 3 * 256 + 232 =
// 1000.
uint32_t bigEndian32(const QByteArray& bytes, qsizetype at) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData() + at);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The length and CRC are checked while splitting and not kept.
struct Chunk {
    std::string type;
    QByteArray data;
};

// Splits a PNG into its chunks, checking the signature, every length and
// CRC, and that nothing follows IEND.
std::vector<Chunk> chunksOf(const QByteArray& png) {
    std::vector<Chunk> chunks;
    const char signature[] = "\x89PNG\r\n\x1a\n";
    EXPECT_EQ(png.left(8), QByteArray(signature, 8));
    qsizetype at = 8;
    // Twelve bytes is the smallest chunk: length, type and CRC, with no data. An IHDR at 8 with 13
    // data bytes has its type at 12, data at 16 and CRC at 29, and the next chunk starts at 33.
    while (at + 12 <= png.size()) {
        const uint32_t length = bigEndian32(png, at);
        EXPECT_LE(at + 12 + qsizetype(length), png.size());
        // The expectation above only records the failure. Without this break, the CRC would be
        // computed over memory past the end.
        if (at + 12 + qsizetype(length) > png.size()) break;
        const auto* typeAndData = reinterpret_cast<const Bytef*>(png.constData() + at + 4);
        // The CRC covers the type and the data but not the length, hence the start at the type and
        // the 4 extra bytes.
        EXPECT_EQ(crc32_z(0, typeAndData, length + 4), bigEndian32(png, at + 8 + length));
        chunks.push_back({png.mid(at + 4, 4).toStdString(), png.mid(at + 8, length)});
        at += 12 + length;
    }
    EXPECT_EQ(at, png.size()) << "bytes after the last chunk";
    return chunks;
}

// Inflates the zlib stream of the IDAT chunks with zlib itself, which checks
// its Adler-32; gives the filtered rows, or "" when the stream is bad.
QByteArray inflateImageData(const std::vector<Chunk>& chunks) {
    // The IDAT boundaries carry no meaning for zlib: one stream runs through all of them, so they
    // are joined before inflating.
    QByteArray compressed;
    for (const Chunk& c : chunks)
        if (c.type == "IDAT") compressed += c.data;
    // The zeroed fields tell zlib to use its own allocator and that no input has been given yet.
    z_stream stream{};
    EXPECT_EQ(inflateInit(&stream), Z_OK);
    stream.next_in = reinterpret_cast<Bytef*>(compressed.data());
    stream.avail_in = uInt(compressed.size());
    QByteArray out;
    int rc = Z_OK;
    // A truncated stream cannot loop for ever: once inflate can make no progress it returns
    // Z_BUF_ERROR, which ends the loop and fails the check below.
    while (rc == Z_OK) {
        char piece[65536];
        stream.next_out = reinterpret_cast<Bytef*>(piece);
        stream.avail_out = sizeof piece;
        rc = inflate(&stream, Z_NO_FLUSH);
        out.append(piece, qsizetype(sizeof piece - stream.avail_out));
    }
    inflateEnd(&stream);
    EXPECT_EQ(rc, Z_STREAM_END) << stream.msg;
    EXPECT_EQ(stream.avail_in, 0u) << "bytes after the zlib stream";
    return rc == Z_STREAM_END ? out : QByteArray();
}

// Takes `capacity` bytes, then writes short and fails, as a full disk does.
class FillingDevice : public QIODevice {
public:
    // Opens itself, so a test can pass a new device straight to the writer.
    explicit FillingDevice(qint64 capacity) : capacity_(capacity) { open(WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 size) override {
        // With 20 bytes of room, a write of 33 takes 20 and reports the short count; the next one
        // finds no room and returns -1.
        const qint64 taken = std::min(size, capacity_ - written_);
        if (taken <= 0) {
            setErrorString("device full");
            return -1;
        }
        written_ += taken;
        return taken;
    }

private:
    qint64 capacity_;
    qint64 written_ = 0;
};

}  // namespace

TEST(PngWriterTest, DecodesToTheSamePixelsWithTheFittingColourType) {
    struct Case {
        const char* name;
        // A function, so that each picture is built only when its case runs.
        std::function<QImage()> image;
        // Follows the pixels and not the format: opaque ink in a format with an alpha channel must
        // still be written without alpha.
        bool alpha;
    };
    const QColor white(Qt::white), clear(Qt::transparent);
    const Case cases[] = {
        {"opaque ink", [&] { return inkImage(300, 200, white); }, false},
        {"opaque ink, RGB32", [&] { return inkImage(300, 200, white, 60, QImage::Format_RGB32); },
         false},
        {"opaque ink, ARGB32", [&] { return inkImage(300, 200, white, 60, QImage::Format_ARGB32); },
         false},
        {"ink on a transparent page", [&] { return inkImage(300, 200, clear); }, true},
        {"translucent, ARGB32",
         [&] { return inkImage(300, 200, clear, 60, QImage::Format_ARGB32); }, true},
        {"every premultiplied value", allPremultipliedValues, true},
        {"one pixel of translucency",
         [&] {
             // The translucent pixel is the very last one, so a search for alpha that stops early
             // would miss it.
             QImage image = inkImage(300, 200, white);
             image.setPixel(299, 199, qRgba(10, 20, 30, 40));
             return image;
         },
         true},
        {"converted first, RGB888",
         [&] { return inkImage(300, 200, white, 60, QImage::Format_RGB888); }, false},
        {"converted first, RGBA8888",
         [&] { return inkImage(300, 200, clear, 60, QImage::Format_RGBA8888); }, true},
        {"1x1", [&] { return inkImage(1, 1, QColor(10, 200, 30), 0); }, false},
        {"1x1 translucent", [&] { return inkImage(1, 1, QColor(10, 200, 30, 99), 0); }, true},
        {"one column", [&] { return inkImage(1, 300, clear, 200); }, true},
        {"one row", [&] { return inkImage(300, 1, white, 200); }, false},
        {"a height between strips", [&] { return inkImage(97, 130, white); }, false},
        {"screen size", [&] { return inkImage(1920, 1080, white, 2000); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = c.image();
        const QByteArray png = encode(image);
        // The signature and IHDR take 8 + 25 = 33 bytes. The header's data starts at 16, and after
        // width, height and bit depth the colour type is at 25: 6 is RGB with alpha, 2 is plain
        // RGB.
        ASSERT_GT(png.size(), 33);
        EXPECT_EQ(uint8_t(png[25]), c.alpha ? 6 : 2) << "colour type in IHDR";
        const QImage decoded = decode(png);
        EXPECT_EQ(decoded.hasAlphaChannel(), c.alpha);
        EXPECT_EQ(firstDifference(decoded, image), "");
    }
}

TEST(PngWriterTest, BytesDoNotDependOnThreadsAndLevelsStillDecode) {
    const QImage images[] = {inkImage(1920, 1080, Qt::white, 2000),
                             inkImage(97, 130, Qt::transparent)};
    for (const QImage& image : images) {
        SCOPED_TRACE(image.width());
        const QByteArray one = encode(image, {.threads = 1});
        // The thread count may change only the speed, so even a count of 0 must give the bytes of
        // the single-threaded run.
        for (unsigned threads : {2u, 3u, 8u, 0u}) {
            EXPECT_EQ(encode(image, {.threads = threads}), one) << threads << " threads";
        }
        // Levels change the bytes, so here only the decoded pixels are compared. Level 0 stores
        // the data without compressing it.
        for (int level : {0, 6, 9}) {
            const QByteArray png = encode(image, {.compressionLevel = level});
            EXPECT_EQ(firstDifference(decode(png), image), "") << "level " << level;
        }
    }
}

TEST(PngWriterTest, ChunksAndZlibStreamAreWellFormed) {
    // Noise compresses so little that its data fills several IDAT chunks.
    const QImage image = noiseImage(1000, 700);
    const std::vector<Chunk> chunks = chunksOf(encode(image, {.threads = 4}));
    // The rows hold 2,100,700 bytes, just over twice the 1,048,576 allowed in a chunk, so noise
    // needs at least three IDAT chunks besides IHDR and IEND.
    ASSERT_GE(chunks.size(), 5u);
    EXPECT_EQ(chunks.front().type, "IHDR");
    EXPECT_EQ(chunks.back().type, "IEND");
    EXPECT_EQ(chunks.back().data.size(), 0);
    for (size_t i = 1; i + 1 < chunks.size(); ++i) {
        EXPECT_EQ(chunks[i].type, "IDAT");
        EXPECT_LE(chunks[i].data.size(), 1 << 20);
    }
    const QByteArray& ihdr = chunks.front().data;
    ASSERT_EQ(ihdr.size(), 13);
    EXPECT_EQ(bigEndian32(ihdr, 0), 1000u);
    EXPECT_EQ(bigEndian32(ihdr, 4), 700u);
    // Bit depth 8, colour type 2, then the standard compression and filter methods and no
    // interlacing. The explicit length keeps the zero bytes, which would otherwise end the
    // literal.
    EXPECT_EQ(ihdr.mid(8), QByteArray("\x08\x02\x00\x00\x00", 5));
    // Each row is one filter byte and three bytes per pixel: 700 * 3001.
    EXPECT_EQ(inflateImageData(chunks).size(), 700 * (1 + 1000 * 3));
}

TEST(PngWriterTest, FailuresReturnFalseWithAReason) {
    const QImage ink = inkImage(300, 200, Qt::white);
    const QImage noise = noiseImage(1000, 700);  // about 2 MiB of PNG
    // Measured with the default thread count but used with 8 threads below, which relies on the
    // bytes being the same for both.
    const qint64 noiseSize = encode(noise).size();
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    QBuffer unopened;

    struct Case {
        const char* name;
        QImage image;
        std::function<QIODevice&()> device;
        PngWriteOptions options;
    };
    // Owns the devices until the test ends. The references handed out stay valid when the vector
    // grows, because only the pointers move.
    std::vector<std::unique_ptr<QIODevice>> devices;
    auto filling = [&](qint64 capacity) {
        // The capacity is copied since the parameter is gone by the time the case runs, while the
        // device list outlives the call.
        return [&, capacity]() -> QIODevice& {
            devices.push_back(std::make_unique<FillingDevice>(capacity));
            return *devices.back();
        };
    };
    QBuffer fine;
    fine.open(QIODevice::WriteOnly);
    // The capacities stop the writer at different stages: 20 falls inside the 33 bytes of
    // signature and IHDR, and noiseSize - 1 loses only the last byte of IEND's CRC.
    const Case cases[] = {
        {"null image", QImage(), [&]() -> QIODevice& { return fine; }, {}},
        {"level 10", ink, [&]() -> QIODevice& { return fine; }, {.compressionLevel = 10}},
        {"level -1", ink, [&]() -> QIODevice& { return fine; }, {.compressionLevel = -1}},
        {"read-only buffer", ink, [&]() -> QIODevice& { return readOnly; }, {}},
        {"unopened buffer", ink, [&]() -> QIODevice& { return unopened; }, {}},
        {"full at once", ink, filling(0), {}},
        {"full within the header", ink, filling(20), {}},
        {"full within the image data", noise, filling(1500000), {.threads = 8}},
        {"full at the last byte", noise, filling(noiseSize - 1), {.threads = 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(writePng(c.image, c.device(), &error, c.options));
        EXPECT_NE(error, "");
    }
    // The refused image and levels shared this buffer, so not one byte may have gone out before
    // the refusal.
    EXPECT_EQ(fine.size(), 0);
}

TEST(PngWriterTest, WritingToAFullDiskFails) {
    if (!QFile::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // A small image stays in the file's buffer until the flush; a large one
    // fails while being written.
    for (const QImage& image : {inkImage(8, 8, Qt::white), noiseImage(1000, 700)}) {
        QFile full("/dev/full");
        // Opening succeeds; it is the writes to this device that fail, with no space left.
        ASSERT_TRUE(full.open(QIODevice::WriteOnly));
        std::string error;
        EXPECT_FALSE(writePng(image, full, &error)) << image.width();
        EXPECT_NE(error, "");
    }
}

class PngWriterFileTest : public ::testing::Test {
protected:
    // Sorted, because a directory is listed in no particular order.
    std::vector<std::string> namesInFolder() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Must stay before target, which is built from it.
    test::TempDir dir;
    fs::path target = dir / "page.png";
};

TEST_F(PngWriterFileTest, WritesAFileThatLoads) {
    const QImage image = inkImage(640, 480, Qt::white);
    std::string error;
    ASSERT_TRUE(writePngFile(image, QString::fromStdString(target), &error)) << error;
    EXPECT_EQ(firstDifference(QImage(QString::fromStdString(target)), image), "");
    EXPECT_EQ(namesInFolder(), std::vector<std::string>{"page.png"});
}

TEST_F(PngWriterFileTest, AFailedWriteLeavesTheOldFileAsItWas) {
    test::writeFile(target, "old contents");
    test::writeFile(dir / "plain-file", "");
    const QImage image = noiseImage(256, 256);
    struct Case {
        const char* name;
        fs::path path;
        PngWriteOptions options;
    };
    // The first path cannot be opened at all; the second names the existing file but asks for a
    // level past 9.
    const Case cases[] = {
        {"folder is a file", dir / "plain-file" / "page.png", {}},
        {"options refused after the file is opened", target, {.compressionLevel = 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(writePngFile(image, QString::fromStdString(c.path), &error, c.options));
        EXPECT_NE(error, "");
        EXPECT_EQ(test::readFile(target), "old contents");
        // The extra parentheses keep the comma in the braces from splitting the macro's arguments.
        EXPECT_EQ(namesInFolder(), (std::vector<std::string>{"page.png", "plain-file"}));
    }
}

TEST_F(PngWriterFileTest, ADiskFilledHalfWayLeavesTheOldFileAsItWas) {
    test::writeFile(target, "old contents");
    const QImage image = noiseImage(256, 256);
    // A file-size limit makes the write fail half-way, as a full disk would,
    // even for root.
    auto child = test::runInChild([&]() -> std::string {
        // By default this signal kills the process; ignored, it lets the write fail with an error
        // that the writer can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // The noise is 196,864 bytes before compression and hardly shrinks, so 4096 bytes are far
        // too few.
        rlimit limit{4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return "setrlimit failed";
        std::string error;
        if (writePngFile(image, QString::fromStdString(target), &error, {.threads = 2}))
            return "write succeeded";
        if (error.empty()) return "no reason given";
        return {};
    });
    ASSERT_EQ(child.exitCode, 0);
    EXPECT_EQ(child.report, "");
    EXPECT_EQ(test::readFile(target), "old contents");
    EXPECT_EQ(namesInFolder(), std::vector<std::string>{"page.png"});
}
