// The MPEG-4 copy: streams copied as they are with the index first, a
// stream MPEG-4 cannot hold encoded again, and failures that leave nothing.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <vector>

#include "platform/recording/MovieConversion.h"
#include "platform/recording/MovieWriter.h"
#include "tests/platform/recording/MovieProbe.h"
#include "tests/support/WarningCapture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace sx {
namespace {

using test::MovieFacts;
using test::probeMovie;

// A recording as the engine writes it: H.264 and AAC, `seconds` long.
void writeRecording(const std::string& path, double seconds) {
    Error error;
    auto writer = MovieWriter::open(path, 320, 240, 1, &error);
    // A failed ASSERT in a helper leaves only the helper; the calling test runs on and then fails
    // on the incomplete movie.
    ASSERT_TRUE(writer) << error.failureReason();
    const int frames = int(seconds * MovieWriter::kFrameRate);
    for (int i = 0; i < frames; ++i) {
        AVFrame* f = av_frame_alloc();
        f->format = AV_PIX_FMT_YUV420P;
        f->width = 320;
        f->height = 240;
        ASSERT_GE(av_frame_get_buffer(f, 0), 0);
        // Fills row by row because linesize may exceed the visible width. The chroma planes are
        // half as wide and half as high as luma. The value changes with each picture and wraps at
        // 256, so luma is back at 0 in picture 64.
        for (int p = 0; p < 3; ++p)
            for (int y = 0; y < (p ? 120 : 240); ++y)
                std::fill_n(f->data[p] + y * f->linesize[p], p ? 160 : 320,
                            uint8_t(i * 4 + p * 50));
        ASSERT_TRUE(writer->writeVideo(f, i));
        av_frame_free(&f);
    }
    // A tenth of a second of sound, the same in both channels and written ten times per second of
    // movie, so a length of 0.5 makes five writes.
    std::vector<float> l(MovieWriter::kSampleRate / 10), r(l.size());
    for (size_t i = 0; i < l.size(); ++i) l[i] = r[i] = float(0.3 * std::sin(i * 0.06));
    const float* planes[2] = {l.data(), r.data()};
    for (int i = 0; i < int(seconds * 10); ++i)
        ASSERT_TRUE(writer->writeAudio(0, planes, int(l.size())));
    // An error returned here would mean the file is not complete, so the helper checks it before a
    // test reads the movie.
    ASSERT_FALSE(writer->finish());
}

// A QuickTime file with sound MPEG-4 cannot hold: 16-bit PCM, one second.
void writePcmMovie(const std::string& path) {
    AVFormatContext* oc = nullptr;
    ASSERT_GE(avformat_alloc_output_context2(&oc, nullptr, "mov", path.c_str()), 0);
    AVStream* st = avformat_new_stream(oc, nullptr);
    st->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    st->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
    st->codecpar->sample_rate = 48000;
    av_channel_layout_default(&st->codecpar->ch_layout, 2);
    st->codecpar->bits_per_coded_sample = 16;
    st->time_base = AVRational{1, 48000};
    ASSERT_GE(avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
    ASSERT_GE(avformat_write_header(oc, nullptr), 0);
    // 4800 samples for each of two channels, interleaved: 0.1 s, or 19200 bytes per packet. Ten
    // packets make the one second.
    std::vector<int16_t> samples(2 * 4800);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(8000 * std::sin(i * 0.03));
    for (int chunk = 0; chunk < 10; ++chunk) {
        AVPacket* pkt = av_packet_alloc();
        ASSERT_GE(av_new_packet(pkt, int(samples.size() * 2)), 0);
        std::memcpy(pkt->data, samples.data(), samples.size() * 2);
        pkt->pts = pkt->dts = chunk * 4800;
        pkt->duration = 4800;
        // Writing the header may change the stream's time base, so the times counted in samples
        // are converted to whatever it is now.
        av_packet_rescale_ts(pkt, AVRational{1, 48000}, st->time_base);
        ASSERT_GE(av_write_frame(oc, pkt), 0);
        // av_write_frame leaves the packet with its caller, so each one is freed here.
        av_packet_free(&pkt);
    }
    // The trailer writes the index that makes the file readable, so it must come before the output
    // is closed.
    ASSERT_GE(av_write_trailer(oc), 0);
    avio_closep(&oc->pb);
    avformat_free_context(oc);
}

class MovieConversion : public ::testing::Test {
protected:
    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }
    // Each test gets its own fixture and so its own folder, removed with its contents at the end;
    // file names can repeat between tests.
    QTemporaryDir dir;
};

TEST_F(MovieConversion, CopiesTheStreamsUnchangedWithTheIndexFirst) {
    writeRecording(path("r.mov"), 2);
    // The conversion returns an optional error, so false means success here and in the tests
    // below.
    ASSERT_FALSE(remuxToMp4(path("r.mov"), path("r.mp4")));

    const auto mov = probeMovie(path("r.mov"));
    const auto mp4 = probeMovie(path("r.mp4"));
    ASSERT_TRUE(mov && mp4);
    ASSERT_EQ(mp4->streams.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        // Equal codecs and equal frame counts show that nothing was dropped or turned into another
        // format; the durations get 50 ms of slack, as the two containers may round or trim
        // differently.
        EXPECT_EQ(mp4->streams[i].codec, mov->streams[i].codec);
        EXPECT_EQ(mp4->streams[i].frames, mov->streams[i].frames);
        EXPECT_NEAR(mp4->streams[i].seconds, mov->streams[i].seconds, 0.05);
    }
    EXPECT_EQ(mp4->first("video")->width, 320);
    EXPECT_NEAR(mp4->seconds, 2.0, 0.1);
    EXPECT_TRUE(test::indexComesFirst(path("r.mp4")));
    // The working name beside the target must be gone once the copy is complete.
    EXPECT_FALSE(QFile::exists(dir.filePath("r.mp4.partial")));
}

TEST_F(MovieConversion, TheCheckTakesOnlyACopyThatHoldsTheRecording) {
    writeRecording(path("r.mov"), 2);
    ASSERT_FALSE(remuxToMp4(path("r.mov"), path("r.mp4")));
    writeRecording(path("short.mov"), 1);
    ASSERT_FALSE(remuxToMp4(path("short.mov"), path("short.mp4")));
    writePcmMovie(path("pcm.mov"));
    struct Case {
        const char* name;
        const char* copy;
        const char* why;  // empty: taken
    };
    // The reference is the 2 s recording with picture and sound. The PCM movie has a sound stream
    // only and lasts just 1 s, so it differs in both ways, yet the reason must name the streams.
    const Case cases[] = {
        {"the copy", "r.mp4", ""},
        {"a shorter movie", "short.mp4", "lasts"},
        {"a movie with other streams", "pcm.mov", "lacks streams"},
        {"no file", "missing.mp4", "cannot be opened"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = checkMp4Copy(path("r.mov"), path(c.copy));
        if (*c.why == '\0') {
            EXPECT_FALSE(error) << error->failureReason();
        } else {
            ASSERT_TRUE(error);
            // Looks for a fragment of the reason, so the rest of the wording can change without
            // breaking the test.
            EXPECT_NE(error->failureReason().find(c.why), std::string::npos)
                << error->failureReason();
        }
    }
}

TEST_F(MovieConversion, EncodesAgainOnlyWhatMpeg4CannotHold) {
    writePcmMovie(path("pcm.mov"));
    ASSERT_FALSE(remuxToMp4(path("pcm.mov"), path("pcm.mp4")));
    const auto mp4 = probeMovie(path("pcm.mp4"));
    ASSERT_TRUE(mp4);
    ASSERT_EQ(mp4->streams.size(), 1u);
    // PCM went in, so AAC in the result proves the sound was encoded; rate and channel count must
    // survive that.
    EXPECT_EQ(mp4->streams[0].codec, "aac");
    EXPECT_EQ(mp4->streams[0].sampleRate, 48000);
    EXPECT_EQ(mp4->streams[0].channels, 2);
    // AAC works in frames of 1024 samples, about 21 ms at this rate, so the length need not come
    // out at exactly one second.
    EXPECT_NEAR(mp4->seconds, 1.0, 0.05);
}

TEST_F(MovieConversion, FailuresSayWhyAndLeaveNoFile) {
    writeRecording(path("ok.mov"), 0.5);
    QFile text(dir.filePath("notes.mov"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a movie at all");
    text.close();

    struct Case {
        std::string from, to;
    };
    // The source is absent, then present but not a movie, then good with a target folder that does
    // not exist, so the last case can fail only on the output side.
    const std::vector<Case> cases = {
        {path("missing.mov"), path("a.mp4")},
        {path("notes.mov"), path("b.mp4")},
        {path("ok.mov"), path("no-such-folder/c.mp4")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from + " -> " + c.to);
        // Made anew for each case, so a warning logged by an earlier case cannot satisfy this one.
        test::WarningCapture warnings;
        const std::optional<Error> error = remuxToMp4(c.from, c.to);
        ASSERT_TRUE(error);
        EXPECT_FALSE(error->failureReason().empty());
        EXPECT_TRUE(warnings.contains("MovieConversion"));
        EXPECT_FALSE(QFile::exists(QString::fromStdString(c.to)));
        EXPECT_FALSE(QFile::exists(QString::fromStdString(c.to + ".partial")));
    }
}

TEST_F(MovieConversion, AFailedCopyKeepsTheOlderOne) {
    QFile old(dir.filePath("keep.mp4"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("older copy");
    old.close();
    // The failure has to be real for the check below to mean something: the source was never
    // written, while the target already exists.
    ASSERT_TRUE(remuxToMp4(path("missing.mov"), path("keep.mp4")));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    // Compares the content and not mere existence, which an emptied or rewritten file would also
    // pass.
    EXPECT_EQ(old.readAll(), QByteArray("older copy"));
}

}  // namespace
}  // namespace sx
