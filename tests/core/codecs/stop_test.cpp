// A stop request ends reads and writes in the middle: every decoder and
// encoder sees it between rows, a stopped save leaves no file and no
// temporary behind (and an existing file as it was), and a decode stopped
// from another thread ends with CancelledError, not a half picture.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stop_token>
#include <thread>

#include "core/codecs/codec.h"
#include "core/codecs/codec_fixture.h"
#include "core/common/cancel.h"
#include "core/common/errors.h"

namespace mirovane {
namespace {

using namespace mirovane::testing;

struct FormatCase {
    const char* name;
    const codecs::Codec& (*codec)();
    bool progressive = false;  // JPEG: the stop is seen by libjpeg's progress monitor
};

class StoppedCodec : public ::testing::TestWithParam<FormatCase> {
protected:
    StoppedCodec() { stop_.request_stop(); }
    std::stop_source stop_;
};

// The codec itself, past the file layer's check before a load: its own
// loop must see the stop.
TEST_P(StoppedCodec, DecodeEndsWithCancelledError) {
    TempFolder tmp;
    const std::string path = tmp.Path(GetParam().name);
    IOParams params;
    params.jpegProgressive = GetParam().progressive;
    Save(path, Gradient(96, 80), params);

    const StopScope scope(stop_.get_token());
    Raster raster;
    IOParams read;
    EXPECT_THROW(GetParam().codec().load(path, Location::ieMemory, raster, read), CancelledError);
    EXPECT_TRUE(raster.Empty());
}

TEST_P(StoppedCodec, SaveLeavesNothingBehind) {
    TempFolder tmp;
    const std::string path = tmp.Path(GetParam().name);
    WorkImage image;
    image.raster() = Gradient(96, 80);
    image.params.jpegProgressive = GetParam().progressive;
    {
        const StopScope scope(stop_.get_token());
        EXPECT_THROW(SaveImage(path, image, FileFormat::Unknown), CancelledError);
    }
    EXPECT_TRUE(tmp.Entries().empty());

    // Replacing: the old file stays whole and alone.
    WriteBytes(path, "the old file");
    {
        const StopScope scope(stop_.get_token());
        EXPECT_THROW(SaveImage(path, image, FileFormat::Unknown), CancelledError);
    }
    EXPECT_EQ(tmp.Entries(), std::vector<std::string>{GetParam().name});
    EXPECT_EQ(ReadBytes(path), "the old file");
}

INSTANTIATE_TEST_SUITE_P(
    Formats, StoppedCodec,
    ::testing::Values(FormatCase{"a.jpg", codecs::JpegCodec}, FormatCase{"progressive.jpg", codecs::JpegCodec, true},
                      FormatCase{"a.png", codecs::PngCodec}, FormatCase{"a.tif", codecs::TiffCodec},
                      FormatCase{"a.gif", codecs::GifCodec}, FormatCase{"a.bmp", codecs::BmpCodec},
                      FormatCase{"a.jp2", codecs::Jp2Codec}, FormatCase{"a.webp", codecs::WebpCodec},
                      FormatCase{"a.heic", codecs::HeifCodec}),
    [](const auto& info) {
        std::string name = info.param.name;
        return name.replace(name.find('.'), 1, "_");
    });

TEST(StoppedCodec, WithoutAStopNothingChanges) {
    TempFolder tmp;
    const std::string path = tmp.Path("a.png");
    Save(path, Gradient(96, 80));
    const std::stop_source idle;
    const StopScope scope(idle.get_token());
    ExpectSamePixels(Load(path).raster(), Gradient(96, 80));
}

// Large pictures made here, decoded while another thread asks for the stop.
class StopFromAnotherThread : public ::testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite() {
        folder_ = new TempFolder;
        IOParams params;
        params.pngCompression = 1;
        params.jpegQuality = 80;
        const Raster big = Smooth(6000, 6000);
        for (const char* name : {"big.jpg", "big.png"}) Save(folder_->Path(name), big, params);
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    static TempFolder* folder_;
};
TempFolder* StopFromAnotherThread::folder_ = nullptr;

TEST_P(StopFromAnotherThread, EndsALargeDecodeWithCancelledError) {
    std::stop_source stop;
    std::atomic<bool> started{false};
    std::jthread requester([&] {
        while (!started) std::this_thread::yield();
        stop.request_stop();
    });
    const StopScope scope(stop.get_token());
    WorkImage image;
    started = true;
    EXPECT_THROW(LoadImage(folder_->Path(GetParam()), image), CancelledError);
    EXPECT_TRUE(image.Empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, StopFromAnotherThread, ::testing::Values("big.jpg", "big.png"),
                         [](const auto& info) { return std::string(info.param).substr(4); });

// The header has been read when libjpeg asks for the reduced size; the
// stop requested then, from another thread, ends the pixel decode.
TEST_F(StopFromAnotherThread, EndsAJpegDecodeAfterItsHeader) {
    std::stop_source stop;
    const StopScope scope(stop.get_token());
    WorkImage image;
    EXPECT_THROW(LoadImage(folder_->Path("big.jpg"), image, FileFormat::JPEG,
                           [&](int, int) {
                               std::jthread([&] { stop.request_stop(); }).join();
                               return std::pair<int, int>{0, 0};
                           }),
                 CancelledError);
    EXPECT_TRUE(image.Empty());
}

// EXIF thumbnails and contact-sheet tiles are encoded into memory; a stop
// arriving at any moment ends the encode with CancelledError or lets it
// finish whole, and never frees the growing buffer twice.
TEST(StoppedCodec, AnEncodeIntoMemoryStopsCleanlyAtAnyMoment) {
    const Raster picture = Gradient(1200, 900);  // about 1 MB of JPEG: the buffer grows many times
    const auto start = std::chrono::steady_clock::now();
    const size_t whole = EncodeJpegToMemory(picture, 95).size();
    const auto encodeTime = std::chrono::steady_clock::now() - start;
    ASSERT_GT(whole, 256u * 1024);
    int stopped = 0;
    for (int step = 0; step <= 40; ++step) {
        std::stop_source stop;
        std::jthread requester([&] {
            std::this_thread::sleep_for(encodeTime * step / 40);
            stop.request_stop();
        });
        const StopScope scope(stop.get_token());
        try {
            EXPECT_EQ(EncodeJpegToMemory(picture, 95).size(), whole);
        } catch (const CancelledError&) {
            ++stopped;
        }
    }
    EXPECT_GT(stopped, 0);
}

}  // namespace
}  // namespace mirovane
