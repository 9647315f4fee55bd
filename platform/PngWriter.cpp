#include "platform/PngWriter.h"

#include <zlib.h>

#include <QFileDevice>
#include <QIODevice>
#include <QImage>
#include <QSaveFile>
#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace sx {
namespace {

// Rows per independently deflated strip. Fixed, so that the output does not
// depend on the thread count; a 1080-row page makes 17 strips. 32 rows
// measured no faster on eight threads and made files 1% larger.
constexpr int kStripRows = 64;
// The most data one IDAT chunk carries.
constexpr size_t kMaxChunkData = size_t{1} << 20;
// Compressed bytes are taken out of zlib in pieces of this size.
constexpr size_t kDeflateOutPiece = 64 * 1024;

constexpr uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
constexpr uint8_t kColourTypeRgb = 2;
constexpr uint8_t kColourTypeRgba = 6;
// Rows go unfiltered: on antialiased ink over a flat page, zlib at level 1
// makes smaller files from raw rows than from Sub or Up filtered ones, and
// faster (bench/bench_png.cpp).
constexpr uint8_t kFilterNone = 0;

bool fail(std::string* error, std::string reason) {
    if (error) *error = std::move(reason);
    return false;
}

void putBigEndian32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Straight colour values for every premultiplied (alpha, channel) pair, taken
// from Qt's own conversion once per process: Qt's rounding differs between
// its code paths and processors, and files must load as Qt converts.
struct UnpremultiplyTable {
    uint8_t value[256][256];  // [alpha][premultiplied channel]
};

const UnpremultiplyTable& unpremultiplyTable() {
    static const UnpremultiplyTable table = [] {
        QImage premultiplied(256, 256, QImage::Format_ARGB32_Premultiplied);
        for (int a = 0; a < 256; ++a) {
            auto* row = reinterpret_cast<QRgb*>(premultiplied.scanLine(a));
            for (int c = 0; c < 256; ++c) row[c] = qRgba(c, c, c, a);
        }
        const QImage straight = premultiplied.convertToFormat(QImage::Format_ARGB32);
        UnpremultiplyTable t;
        for (int a = 0; a < 256; ++a) {
            const auto* row = reinterpret_cast<const QRgb*>(straight.constScanLine(a));
            for (int c = 0; c < 256; ++c) t.value[a][c] = uint8_t(qRed(row[c]));
        }
        return t;
    }();
    return table;
}

// How the rows of the image are read and what each becomes.
struct Layout {
    const uchar* bits = nullptr;
    qsizetype bytesPerLine = 0;
    int width = 0;
    int height = 0;
    bool rgba = false;           // write RGBA, else RGB
    bool premultiplied = false;  // source pixels are premultiplied ARGB32
    size_t pixelBytes = 3;
    size_t rowBytes = 0;  // one output row without its filter byte

    const QRgb* row(int y) const {
        return reinterpret_cast<const QRgb*>(bits + qsizetype(y) * bytesPerLine);
    }
    int stripCount() const { return (height + kStripRows - 1) / kStripRows; }
};

// True when every pixel of an ARGB32 or ARGB32_Premultiplied image has alpha
// 255. Stops at the first row holding another alpha.
bool allOpaque(const QImage& image) {
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        QRgb all = 0xff000000;
        for (int x = 0; x < width; ++x) all &= row[x];
        if (all < 0xff000000) return false;
    }
    return true;
}

// One row as PNG pixel bytes.
void convertRow(const Layout& layout, int y, uint8_t* dst) {
    const QRgb* src = layout.row(y);
    const int width = layout.width;
    if (!layout.rgba) {
        for (int x = 0; x < width; ++x, dst += 3) {
            const QRgb p = src[x];
            dst[0] = uint8_t(p >> 16);
            dst[1] = uint8_t(p >> 8);
            dst[2] = uint8_t(p);
        }
    } else if (!layout.premultiplied) {
        for (int x = 0; x < width; ++x, dst += 4) {
            const QRgb p = src[x];
            dst[0] = uint8_t(p >> 16);
            dst[1] = uint8_t(p >> 8);
            dst[2] = uint8_t(p);
            dst[3] = uint8_t(p >> 24);
        }
    } else {
        const UnpremultiplyTable& table = unpremultiplyTable();
        for (int x = 0; x < width; ++x, dst += 4) {
            const QRgb p = src[x];
            const uint8_t* straight = table.value[p >> 24];
            dst[0] = straight[uint8_t(p >> 16)];
            dst[1] = straight[uint8_t(p >> 8)];
            dst[2] = straight[uint8_t(p)];
            dst[3] = uint8_t(p >> 24);
        }
    }
}

// A strip deflated on its own: raw deflate ending byte-aligned, with the
// Adler-32 and length of the rows (filter bytes and pixels) it holds. A non-empty error
// means the strip could not be encoded.
struct EncodedStrip {
    std::vector<uint8_t> bytes;
    uLong adler = 0;
    size_t rowsLength = 0;
    std::string error;
};

// Deflates strips, one at a time, keeping its zlib state and buffers from
// one strip to the next. One per encoding thread.
class StripEncoder {
public:
    StripEncoder(const Layout& layout, int level) : layout_(layout) {
        stream_.zalloc = Z_NULL;
        stream_.zfree = Z_NULL;
        stream_.opaque = Z_NULL;
        initResult_ = deflateInit2(&stream_, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        row_.resize(1 + layout.rowBytes);
        outPiece_.resize(kDeflateOutPiece);
    }
    ~StripEncoder() {
        if (initResult_ == Z_OK) deflateEnd(&stream_);
    }
    StripEncoder(const StripEncoder&) = delete;
    StripEncoder& operator=(const StripEncoder&) = delete;

    EncodedStrip encode(int strip) {
        EncodedStrip out;
        if (initResult_ != Z_OK) {
            out.error = std::string("zlib could not start: ") + zError(initResult_);
            return out;
        }
        if (deflateReset(&stream_) != Z_OK) {
            out.error = "zlib could not reset its stream";
            return out;
        }
        const int first = strip * kStripRows;
        const int end = std::min(first + kStripRows, layout_.height);
        const bool last = end == layout_.height;
        out.adler = adler32_z(0, nullptr, 0);
        row_[0] = kFilterNone;
        for (int y = first; y < end; ++y) {
            convertRow(layout_, y, row_.data() + 1);
            out.adler = adler32_z(out.adler, row_.data(), row_.size());
            out.rowsLength += row_.size();
            const int flush = y + 1 < end ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
            if (!deflateBytes(row_.data(), row_.size(), flush, out)) return out;
        }
        return out;
    }

private:
    // Feeds `size` bytes to zlib (in pieces zlib's counters can hold) and
    // appends what comes out to `out`.
    bool deflateBytes(const uint8_t* data, size_t size, int flush, EncodedStrip& out) {
        stream_.next_in = const_cast<Bytef*>(data);
        do {
            const size_t piece = std::min<size_t>(size, UINT_MAX);
            stream_.avail_in = uInt(piece);
            size -= piece;
            const int pieceFlush = size > 0 ? Z_NO_FLUSH : flush;
            int rc;
            do {
                stream_.next_out = outPiece_.data();
                stream_.avail_out = uInt(outPiece_.size());
                rc = deflate(&stream_, pieceFlush);
                if (rc == Z_STREAM_ERROR) {
                    out.error = "zlib failed to compress a strip";
                    return false;
                }
                out.bytes.insert(out.bytes.end(), outPiece_.data(), stream_.next_out);
            } while (stream_.avail_out == 0);
            if (pieceFlush == Z_FINISH && rc != Z_STREAM_END) {
                out.error = "zlib did not finish the stream";
                return false;
            }
        } while (size > 0);
        return true;
    }

    const Layout& layout_;
    z_stream stream_{};
    int initResult_ = Z_STREAM_ERROR;
    std::vector<uint8_t> row_;  // filter byte and pixels
    std::vector<uint8_t> outPiece_;
};

// Runs `encoder.encode(strip)`, turning a failed allocation into an error.
EncodedStrip encodeStrip(std::optional<StripEncoder>& encoder, const Layout& layout, int level,
                         int strip) {
    try {
        if (!encoder) encoder.emplace(layout, level);
        return encoder->encode(strip);
    } catch (const std::bad_alloc&) {
        EncodedStrip out;
        out.error = "out of memory while compressing";
        return out;
    }
}

// Encodes the strips on worker threads and the calling thread, which takes
// them in order and, while the next one it needs is not ready, encodes the
// next unclaimed strip itself; so one thread (or a failure to start threads)
// needs no workers. Workers stop after their current strip once the object
// is destroyed.
class StripPipeline {
public:
    StripPipeline(const Layout& layout, int level, unsigned threads)
        : layout_(layout), level_(level), done_(size_t(layout.stripCount())) {
        const unsigned workers = std::min<unsigned>(threads, unsigned(layout.stripCount())) - 1;
        for (unsigned i = 0; i < workers; ++i) {
            try {
                workers_.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                break;  // the threads already running and the caller do the work
            }
        }
    }
    ~StripPipeline() {
        stop_ = true;
        for (std::thread& t : workers_) t.join();
    }
    StripPipeline(const StripPipeline&) = delete;
    StripPipeline& operator=(const StripPipeline&) = delete;

    // Strip `strip`, once encoded; strips must be taken in order. Until it
    // is ready, the caller encodes strips no one has claimed yet.
    EncodedStrip take(int strip) {
        for (;;) {
            if (std::optional<EncodedStrip> ready = takeIfDone(strip)) return std::move(*ready);
            if (next_.load() >= layout_.stripCount()) break;
            const int unclaimed = next_.fetch_add(1);
            if (unclaimed < layout_.stripCount())
                store(unclaimed, encodeStrip(callerEncoder_, layout_, level_, unclaimed));
        }
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [&] { return done_[size_t(strip)].has_value(); });
        return takeLocked(strip);
    }

private:
    void work() {
        std::optional<StripEncoder> encoder;
        while (!stop_) {
            const int strip = next_.fetch_add(1);
            if (strip >= layout_.stripCount()) return;
            store(strip, encodeStrip(encoder, layout_, level_, strip));
        }
    }

    std::optional<EncodedStrip> takeIfDone(int strip) {
        std::lock_guard lock(mutex_);
        if (!done_[size_t(strip)]) return std::nullopt;
        return takeLocked(strip);
    }

    EncodedStrip takeLocked(int strip) {
        EncodedStrip out = std::move(*done_[size_t(strip)]);
        done_[size_t(strip)].reset();
        return out;
    }

    void store(int strip, EncodedStrip encoded) {
        {
            std::lock_guard lock(mutex_);
            done_[size_t(strip)] = std::move(encoded);
        }
        finished_.notify_all();
    }

    const Layout& layout_;
    const int level_;
    std::optional<StripEncoder> callerEncoder_;
    std::mutex mutex_;
    std::condition_variable finished_;
    std::vector<std::optional<EncodedStrip>> done_;
    std::atomic<int> next_{0};
    std::atomic<bool> stop_{false};
    std::vector<std::thread> workers_;
};

// PNG chunks onto a device; IDAT data is gathered into chunks of
// kMaxChunkData bytes.
class ChunkWriter {
public:
    explicit ChunkWriter(QIODevice& out) : out_(out) {}

    bool writeRaw(const uint8_t* data, size_t size, std::string* error) {
        const qint64 written = out_.write(reinterpret_cast<const char*>(data), qint64(size));
        if (written == qint64(size)) return true;
        const QString reason = out_.errorString();
        return fail(error, "write failed after " + std::to_string(std::max<qint64>(written, 0)) +
                               " of " + std::to_string(size) + " bytes: " +
                               (reason.isEmpty() ? "no reason given" : reason.toStdString()));
    }

    bool writeChunk(const char type[4], const uint8_t* data, size_t size, std::string* error) {
        std::vector<uint8_t> chunk(8 + size + 4);
        putBigEndian32(chunk.data(), uint32_t(size));
        std::memcpy(chunk.data() + 4, type, 4);
        if (size) std::memcpy(chunk.data() + 8, data, size);
        putBigEndian32(chunk.data() + 8 + size, uint32_t(crc32_z(0, chunk.data() + 4, size + 4)));
        return writeRaw(chunk.data(), chunk.size(), error);
    }

    // Adds to the image data, writing every IDAT chunk that fills up.
    bool appendImageData(const uint8_t* data, size_t size, std::string* error) {
        while (size > 0) {
            const size_t take = std::min(size, kMaxChunkData - idatUsed_);
            if (idat_.empty()) idat_.resize(8 + kMaxChunkData + 4);
            std::memcpy(idat_.data() + 8 + idatUsed_, data, take);
            idatUsed_ += take;
            data += take;
            size -= take;
            if (idatUsed_ == kMaxChunkData && !flushImageData(error)) return false;
        }
        return true;
    }

    // Writes the image data gathered so far as one IDAT chunk.
    bool flushImageData(std::string* error) {
        if (idatUsed_ == 0) return true;
        uint8_t* chunk = idat_.data();
        putBigEndian32(chunk, uint32_t(idatUsed_));
        std::memcpy(chunk + 4, "IDAT", 4);
        putBigEndian32(chunk + 8 + idatUsed_, uint32_t(crc32_z(0, chunk + 4, idatUsed_ + 4)));
        const size_t size = 8 + idatUsed_ + 4;
        idatUsed_ = 0;
        return writeRaw(chunk, size, error);
    }

private:
    QIODevice& out_;
    std::vector<uint8_t> idat_;  // length, type, data, room for the CRC
    size_t idatUsed_ = 0;
};

// The two bytes opening a zlib stream with a 32 KiB window, announcing
// roughly how hard the compressor worked.
void zlibHeader(int level, uint8_t header[2]) {
    const int speed = level <= 1 ? 0 : level <= 5 ? 1 : level == 6 ? 2 : 3;
    const int cmf = 0x78;
    int flg = speed << 6;
    flg += (31 - (cmf * 256 + flg) % 31) % 31;
    header[0] = uint8_t(cmf);
    header[1] = uint8_t(flg);
}

bool writeHeader(ChunkWriter& writer, const Layout& layout, std::string* error) {
    uint8_t ihdr[13];
    putBigEndian32(ihdr, uint32_t(layout.width));
    putBigEndian32(ihdr + 4, uint32_t(layout.height));
    ihdr[8] = 8;  // bits per channel
    ihdr[9] = layout.rgba ? kColourTypeRgba : kColourTypeRgb;
    ihdr[10] = 0;  // deflate
    ihdr[11] = 0;  // per-row filters
    ihdr[12] = 0;  // not interlaced
    return writer.writeRaw(kSignature, sizeof kSignature, error) &&
           writer.writeChunk("IHDR", ihdr, sizeof ihdr, error);
}

// The image data: a zlib header, the strips in order, and the Adler-32 of
// all rows, gathered from the strips' own.
bool writeImageData(ChunkWriter& writer, const Layout& layout, int level, unsigned threads,
                    std::string* error) {
    uint8_t header[2];
    zlibHeader(level, header);
    if (!writer.appendImageData(header, sizeof header, error)) return false;
    StripPipeline pipeline(layout, level, threads);
    uLong adler = adler32_z(0, nullptr, 0);
    for (int strip = 0; strip < layout.stripCount(); ++strip) {
        const EncodedStrip encoded = pipeline.take(strip);
        if (!encoded.error.empty()) return fail(error, encoded.error);
        adler = adler32_combine(adler, encoded.adler, z_off_t(encoded.rowsLength));
        if (!writer.appendImageData(encoded.bytes.data(), encoded.bytes.size(), error))
            return false;
    }
    uint8_t trailer[4];
    putBigEndian32(trailer, uint32_t(adler));
    return writer.appendImageData(trailer, sizeof trailer, error) && writer.flushImageData(error);
}

// The image in one of the three formats read in place, converting it if
// needed; a null image when the conversion runs out of memory.
QImage readableImage(const QImage& image) {
    switch (image.format()) {
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_ARGB32_Premultiplied:
            return image;
        default:
            return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                 : QImage::Format_RGB32);
    }
}

Layout layoutOf(const QImage& image) {
    Layout layout;
    layout.bits = image.constBits();
    layout.bytesPerLine = image.bytesPerLine();
    layout.width = image.width();
    layout.height = image.height();
    layout.rgba = image.format() != QImage::Format_RGB32 && !allOpaque(image);
    layout.premultiplied = image.format() == QImage::Format_ARGB32_Premultiplied;
    layout.pixelBytes = layout.rgba ? 4 : 3;
    layout.rowBytes = size_t(layout.width) * layout.pixelBytes;
    return layout;
}

unsigned threadCount(unsigned asked) {
    if (asked > 0) return asked;
    return std::max(1u, std::thread::hardware_concurrency());
}

bool encode(const QImage& image, QIODevice& out, std::string* error,
            const PngWriteOptions& options) {
    if (image.isNull()) return fail(error, "the image is empty");
    if (options.compressionLevel < 0 || options.compressionLevel > 9)
        return fail(error, "compression level " + std::to_string(options.compressionLevel) +
                               " is outside 0 to 9");
    if (!out.isWritable()) return fail(error, "the device is not open for writing");
    // One row with its filter byte, and a strip of rows, must fit in size_t.
    if (size_t(image.width()) > (SIZE_MAX / kStripRows - 1) / 4)
        return fail(error, "the image is too wide");

    const QImage readable = readableImage(image);
    if (readable.isNull()) return fail(error, "out of memory converting the image");
    const Layout layout = layoutOf(readable);

    ChunkWriter writer(out);
    if (!writeHeader(writer, layout, error)) return false;
    if (!writeImageData(writer, layout, options.compressionLevel, threadCount(options.threads),
                        error))
        return false;
    if (!writer.writeChunk("IEND", nullptr, 0, error)) return false;
    // Bytes a file device still buffers could fail to reach the file later,
    // unseen; flush them now so that a failure is reported here.
    if (auto* file = qobject_cast<QFileDevice*>(&out); file && !file->flush())
        return fail(error, "flushing the file failed: " + file->errorString().toStdString());
    return true;
}

}  // namespace

bool writePng(const QImage& image, QIODevice& out, std::string* error,
              const PngWriteOptions& options) {
    try {
        return encode(image, out, error, options);
    } catch (const std::bad_alloc&) {
        return fail(error, "out of memory while writing the image");
    }
}

bool writePngFile(const QImage& image, const QString& path, std::string* error,
                  const PngWriteOptions& options) {
    if (image.isNull()) return fail(error, "the image is empty");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(
            error, "cannot create " + path.toStdString() + ": " + file.errorString().toStdString());
    std::string reason;
    if (!writePng(image, file, &reason, options)) {
        file.cancelWriting();
        return fail(error, "cannot write " + path.toStdString() + ": " + reason);
    }
    if (!file.commit())
        return fail(error,
                    "cannot save " + path.toStdString() + ": " + file.errorString().toStdString());
    return true;
}

}  // namespace sx
