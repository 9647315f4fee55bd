// Movie thumbnails of movies made at test time with the ffmpeg tool.

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include "app/foundation/Extension/Image+Exif.h"
#include "tests/app/foundation/ImageTestSupport.h"
#include "tests/support/TestSupport.h"

namespace sx {
namespace {

// Each test works in its own temporary folder. SetUp skips the test when ffmpeg is absent, and a
// skip in SetUp keeps the test body from running, so the helpers can use ffmpeg_ without checking
// it.
class MovieThumbnail : public ::testing::Test {
protected:
    void SetUp() override {
        ffmpeg_ = QStandardPaths::findExecutable("ffmpeg");
        if (ffmpeg_.isEmpty()) GTEST_SKIP() << "needs the ffmpeg tool to make test movies";
    }

    // Runs ffmpeg with the arguments; true when it succeeded.
    bool run(QStringList args) {
        // Prepending builds the front in reverse: the command starts with -y -loglevel error, then
        // the caller's arguments. Without -y, ffmpeg would ask before replacing an existing output
        // file.
        args.prepend("error");
        args.prepend("-loglevel");
        args.prepend("-y");
        QProcess process;
        process.start(ffmpeg_, args);
        // Also false when the program could not start. After 60 seconds the test gives up, and the
        // QProcess destructor kills what still runs.
        if (!process.waitForFinished(60000)) return false;
        // The exit code means something only after a normal exit, so a crash has to be ruled out
        // first.
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    QString path(const std::string& name) const {
        return QString::fromStdString((dir_ / name).string());
    }

    // A two-second test pattern, 64 by 48, ten frames a second.
    QString makeMovie(const std::string& name) {
        const QString out = path(name);
        const bool ok = run({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-t", "2", "-c:v",
                             "mpeg4", "-q:v", "2", "-pix_fmt", "yuv420p", out});
        // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and this
        // function returns a QString. The path comes back even after a failure.
        EXPECT_TRUE(ok) << "ffmpeg could not make " << name;
        return out;
    }

    // The frame ffmpeg itself shows at the time, display matrix applied.
    QImage frameAt(const QString& movie, const char* seconds, const std::string& name) {
        const QString out = path(name);
        // With -ss before -i, ffmpeg seeks in the input before decoding. A failed run gives a null
        // image, so callers check for null or for the size before comparing.
        if (!run({"-ss", seconds, "-i", movie, "-frames:v", "1", out})) return {};
        return QImage(out);
    }

    // Mean absolute difference per colour channel, from 0 to 255: pixels that differ by 30 in red
    // alone give 10. Images of different size give 1e9, which fails any upper bound used here.
    static double meanDiff(const QImage& a, const QImage& b) {
        if (a.size() != b.size()) return 1e9;
        double total = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y);
                const QRgb q = b.pixel(x, y);
                total += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                         std::abs(qBlue(p) - qBlue(q));
            }
        }
        return total / (a.width() * a.height() * 3);
    }

    QString ffmpeg_;
    test::TempDir dir_;
};

TEST_F(MovieThumbnail, TakesTheFirstFrame) {
    const QString movie = makeMovie("plain.mp4");
    Error error;
    const QImage thumb = thumbnailImageFromUrl(movie.toStdString(), &error);
    ASSERT_EQ(thumb.size(), QSize(64, 48));
    EXPECT_EQ(thumb.devicePixelRatio(), 1);
    const QImage first = frameAt(movie, "0", "first.png");
    const QImage later = frameAt(movie, "1", "later.png");
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(later.isNull());
    // The bound of 6 leaves room for differences in decoding and colour conversion. The comparison
    // with the frame at one second shows that the thumbnail comes from the start of the movie.
    const double toFirst = meanDiff(thumb, first);
    EXPECT_LT(toFirst, 6);
    EXPECT_LT(toFirst, meanDiff(thumb, later));
}

TEST_F(MovieThumbnail, AppliesTheDisplayRotation) {
    const QString plain = makeMovie("plain.mp4");
    const QString turned = path("turned.mp4");
    // The stream is copied, not encoded again, so the stored pixels stay 64 by 48 and the quarter
    // turn is metadata. A thumbnail that ignored it would keep the wrong size.
    ASSERT_TRUE(run({"-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=90", turned}));
    const QImage thumb = thumbnailImageFromUrl(turned.toStdString());
    ASSERT_EQ(thumb.size(), QSize(48, 64));
    const QImage shown = frameAt(turned, "0", "shown.png");
    ASSERT_EQ(shown.size(), QSize(48, 64));
    EXPECT_LT(meanDiff(thumb, shown), 6);
}

TEST_F(MovieThumbnail, BrokenOrMissingMoviesGiveNoImageAndAnError) {
    const QString movie = makeMovie("plain.mp4");
    const std::string bytes = test::readFile(movie.toStdString());
    test::writeFile(dir_ / "truncated.mp4", bytes.substr(0, std::min<size_t>(bytes.size(), 600)));
    std::string noise(4096, '\0');
    // A fixed pattern, so each run tests the same bytes: index 1 gives 2654435761 >> 13 = 324027,
    // whose low byte is 187.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = char((i * 2654435761u) >> 13);
    test::writeFile(dir_ / "noise.mp4", noise);
    test::writeFile(dir_ / "empty.mp4", "");
    // A valid file that opens but has no picture stream, which separates the no-video code from
    // the cannot-open code.
    ASSERT_TRUE(run({"-f", "lavfi", "-i", "sine=duration=1", path("sound.wav")}));

    struct Case {
        std::string name;
        int64_t code;
    };
    const Case cases[] = {
        {"noise.mp4", kImageExifErrorCannotOpen},   {"empty.mp4", kImageExifErrorCannotOpen},
        {"missing.mp4", kImageExifErrorCannotOpen}, {".", kImageExifErrorCannotOpen},  // a folder
        {"sound.wav", kImageExifErrorNoVideo},
    };
    for (const Case& c : cases) {
        Error error;
        EXPECT_TRUE(thumbnailImageFromUrl(dir_ / c.name, &error).isNull()) << c.name;
        EXPECT_EQ(error.domain, kImageExifErrorDomain) << c.name;
        EXPECT_EQ(error.code, c.code) << c.name;
    }
    // Cut off: an error of some kind, never a crash.
    Error error;
    // The code is left open here, because the cut may be noticed at opening or later; the domain
    // must be set either way.
    EXPECT_TRUE(thumbnailImageFromUrl(dir_ / "truncated.mp4", &error).isNull());
    EXPECT_EQ(error.domain, kImageExifErrorDomain);
    // Without a slot the failure is only the null image.
    EXPECT_TRUE(thumbnailImageFromUrl(dir_ / "noise.mp4").isNull());
}

TEST_F(MovieThumbnail, NoPathIsNoImageAndNoError) {
    // Filled beforehand, so that any write to the slot would show. An empty path counts as nothing
    // to do, not as a failure.
    Error error("untouched", 7);
    EXPECT_TRUE(thumbnailImageFromUrl({}, &error).isNull());
    EXPECT_EQ(error.domain, "untouched");
}

}  // namespace
}  // namespace sx
