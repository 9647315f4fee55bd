// GIF encoding through giflib: the image is reduced to at most 255 colours
// plus one transparent index and written as one non-interlaced frame.

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

#include "app/foundation/Extension/Image+Exif.h"

namespace sx {
namespace {

// 255 colours plus the clear index make 256, the most that a one-byte index can address.
constexpr int kMaxColors = 255;  // one index stays free for transparency
constexpr int kBins = 1 << 15;   // 5 bits a channel for the median cut

// Filled by exactPalette or, when that gives up, by medianCutPalette. Both leave the index of a
// clear pixel at 0, and gifRepresentation rewrites it once the number of colours is known.
struct Palette {
    std::vector<QRgb> colors;
    std::vector<uint8_t> indices;  // one a pixel, kTransparent for clear ones
    bool hasTransparent = false;
};

// GIF has no partial transparency, so alpha 127 counts as clear and 128 as opaque. The palette
// builders and gifRepresentation must agree on this test, or a clear pixel would end up with a
// real colour.
bool isClear(QRgb p) {
    return qAlpha(p) < 128;
}
// Keeps the top five bits of each channel, red highest. For example (255, 128, 8) gives 31, 16 and
// 1, so bin 31 * 1024 + 16 * 32 + 1 = 32257; channel() with c = 1 takes the 16 back out.
int binOf(QRgb p) {
    return (qRed(p) >> 3) << 10 | (qGreen(p) >> 3) << 5 | (qBlue(p) >> 3);
}
int channel(int bin, int c) {
    return (bin >> (10 - 5 * c)) & 31;
}

// Few colours (screens, drawings) keep their exact values.
bool exactPalette(const QImage& argb, Palette& out) {
    std::unordered_map<QRgb, uint8_t> index;
    out.indices.resize(size_t(argb.width()) * argb.height());
    size_t at = 0;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x, ++at) {
            if (isClear(row[x])) {
                out.hasTransparent = true;
                continue;
            }
            // Forcing the alpha to full lets pixels that differ only in partial transparency share
            // one entry.
            const QRgb c = row[x] | 0xff000000u;
            auto it = index.find(c);
            if (it == index.end()) {
                // The 256th distinct colour ends the attempt. The palette is then half filled,
                // which is why medianCutPalette starts by resetting it.
                if (index.size() == kMaxColors) return false;
                it = index.emplace(c, uint8_t(out.colors.size())).first;
                out.colors.push_back(c);
            }
            out.indices[at] = it->second;
        }
    }
    return true;
}

struct Box {
    size_t begin;
    size_t end;  // into the list of used bins
    int range = 0;
    int axis = 0;
};

// Finds the channel with the widest spread in the box; on a tie the earlier channel wins. Starting
// the range at -1 makes sure an axis is set even when the box holds one bin and its spread is 0.
void measure(Box& box, const std::vector<int>& used) {
    int lo[3] = {31, 31, 31}, hi[3] = {0, 0, 0};
    for (size_t i = box.begin; i < box.end; ++i) {
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], channel(used[i], c));
            hi[c] = std::max(hi[c], channel(used[i], c));
        }
    }
    box.range = -1;
    for (int c = 0; c < 3; ++c) {
        if (hi[c] - lo[c] > box.range) {
            box.range = hi[c] - lo[c];
            box.axis = c;
        }
    }
}

// Median cut over a 15-bit histogram; each colour is the mean of the pixels
// its box holds.
void medianCutPalette(const QImage& argb, Palette& out) {
    // The sums need 64 bits: a large picture of one colour can add up to far more than 32 bits
    // hold.
    struct Bin {
        uint64_t count = 0, r = 0, g = 0, b = 0;
    };
    std::vector<Bin> bins(kBins);
    out.colors.clear();
    out.hasTransparent = false;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (isClear(row[x])) {
                out.hasTransparent = true;
                continue;
            }
            Bin& bin = bins[size_t(binOf(row[x]))];
            ++bin.count;
            bin.r += qRed(row[x]);
            bin.g += qGreen(row[x]);
            bin.b += qBlue(row[x]);
        }
    }
    // Boxes are ranges of this list, so splitting a box only reorders its own slice and leaves the
    // other boxes valid.
    std::vector<int> used;
    for (int i = 0; i < kBins; ++i)
        if (bins[size_t(i)].count) used.push_back(i);

    std::vector<Box> boxes;
    if (!used.empty()) {
        boxes.push_back({0, used.size()});
        measure(boxes.back(), used);
    }
    while (int(boxes.size()) < kMaxColors) {
        auto widest = std::max_element(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) {
            return a.range < b.range;
        });
        // Bins in the list are distinct, so a widest range of 0 means that each box is down to a
        // single bin and nothing is left to split.
        if (widest == boxes.end() || widest->range <= 0) break;
        Box box = *widest;
        const int axis = box.axis;
        std::sort(used.begin() + long(box.begin), used.begin() + long(box.end),
                  [axis](int a, int b) { return channel(a, axis) < channel(b, axis); });
        // The cut falls where half of the pixels, not half of the bins, have been passed. With
        // counts 5, 1, 1, 1 the total is 8 and the first bin already gives 5 * 2 >= 8, so it
        // stands alone. The loop stops one short of the end, so both halves keep at least one bin
        // and the mean below never divides by zero.
        uint64_t total = 0;
        for (size_t i = box.begin; i < box.end; ++i) total += bins[size_t(used[i])].count;
        uint64_t seen = 0;
        size_t cut = box.begin + 1;
        for (size_t i = box.begin; i + 1 < box.end; ++i) {
            seen += bins[size_t(used[i])].count;
            cut = i + 1;
            if (seen * 2 >= total) break;
        }
        Box low{box.begin, cut}, high{cut, box.end};
        measure(low, used);
        measure(high, used);
        *widest = low;
        // This comes after the write through the iterator, because growing the vector may
        // invalidate it.
        boxes.push_back(high);
    }

    std::vector<uint8_t> binIndex(kBins, 0);
    for (const Box& box : boxes) {
        Bin sum;
        for (size_t i = box.begin; i < box.end; ++i) {
            const Bin& bin = bins[size_t(used[i])];
            sum.count += bin.count;
            sum.r += bin.r;
            sum.g += bin.g;
            sum.b += bin.b;
            binIndex[size_t(used[i])] = uint8_t(out.colors.size());
        }
        out.colors.push_back(
            qRgb(int(sum.r / sum.count), int(sum.g / sum.count), int(sum.b / sum.count)));
    }
    out.indices.assign(size_t(argb.width()) * argb.height(), 0);
    size_t at = 0;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x, ++at)
            if (!isClear(row[x])) out.indices[at] = binIndex[size_t(binOf(row[x]))];
    }
}

// giflib calls this for its output; UserData is the buffer given to EGifOpen. Returning the full
// length reports that the write succeeded.
int writeToBytes(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

struct MapDeleter {
    void operator()(ColorMapObject* m) const { GifFreeMapObject(m); }
};

}  // namespace

Bytes gifRepresentation(const QImage& image) {
    // GIF stores its width and height in 16 bits.
    if (image.isNull() || image.width() > 65535 || image.height() > 65535) return {};
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    if (argb.isNull()) return {};

    Palette palette;
    if (!exactPalette(argb, palette)) medianCutPalette(argb, palette);
    // Clear pixels take the index after the last colour.
    const int transparent = int(palette.colors.size());
    if (palette.hasTransparent) {
        size_t at = 0;
        for (int y = 0; y < argb.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            for (int x = 0; x < argb.width(); ++x, ++at)
                if (isClear(row[x])) palette.indices[at] = uint8_t(transparent);
        }
    }
    const int used = transparent + (palette.hasTransparent ? 1 : 0);
    // giflib accepts only colour maps whose size is a power of two: 5 used entries give 8, and 255
    // colours plus the clear index give 256. The spare entries stay black.
    int mapSize = 2;
    while (mapSize < used) mapSize *= 2;

    std::vector<GifColorType> colors(size_t(mapSize), GifColorType{0, 0, 0});
    for (size_t i = 0; i < palette.colors.size(); ++i) {
        colors[i] = {GifByteType(qRed(palette.colors[i])), GifByteType(qGreen(palette.colors[i])),
                     GifByteType(qBlue(palette.colors[i]))};
    }
    std::unique_ptr<ColorMapObject, MapDeleter> map(GifMakeMapObject(mapSize, colors.data()));
    if (!map) return {};

    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, writeToBytes, &error);
    if (!gif) return {};
    bool ok = true;
    // The version has to be chosen before the screen descriptor, since that call writes the file
    // header. Transparency needs the GIF89 form.
    EGifSetGifVersion(gif, palette.hasTransparent);
    ok = ok && EGifPutScreenDesc(gif, argb.width(), argb.height(), 8, 0, map.get()) == GIF_OK;
    // The control block applies to the image that follows it, so it goes out before the image
    // descriptor.
    if (ok && palette.hasTransparent) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.UserInputFlag = false;
        gcb.DelayTime = 0;
        gcb.TransparentColor = transparent;
        GifByteType extension[4];
        EGifGCBToExtension(&gcb, extension);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK;
    }
    // No local colour map is given, so the frame uses the one written with the screen.
    ok = ok && EGifPutImageDesc(gif, 0, 0, argb.width(), argb.height(), false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < argb.height(); ++y) {
        ok = EGifPutLine(gif, palette.indices.data() + size_t(y) * argb.width(), argb.width()) ==
             GIF_OK;
    }
    // Runs even after a failed step, because it also releases the encoder. It writes the end of
    // the file too, so the output is complete only after it succeeds.
    if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
    return ok ? out : Bytes();
}

}  // namespace sx
