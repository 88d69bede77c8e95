// The resampler on a 24-megapixel camera picture, against the time the same
// picture takes to decode from JPEG: a 50 % Lanczos3 resize should cost less
// than reading the file did. The web-export cases time the shape a fit into
// 1600 x 1600 meets after a half-size decode, on one core, whole and one
// pass at a time.

#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "core/imageops/geometry/resample.h"
#include "core/imageops/geometry/resample_contributors.h"
#include "core/imageops/geometry/resample_engine.h"
#include "synthetic_photo.h"

namespace mirovane {
namespace {

constexpr int kWidth = 6000, kHeight = 4000;

const Raster& Photo() {
    static const Raster photo = SyntheticPhoto(kWidth, kHeight);
    return photo;
}

// The picture as a quality-90 JPEG file in memory, made once.
const std::vector<unsigned char>& PhotoJpeg() {
    static const std::vector<unsigned char> bytes = [] {
        const Raster& photo = Photo();
        jpeg_compress_struct cinfo;
        jpeg_error_mgr jerr;
        cinfo.err = jpeg_std_error(&jerr);
        jpeg_create_compress(&cinfo);
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&cinfo, &buffer, &size);
        cinfo.image_width = kWidth;
        cinfo.image_height = kHeight;
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_EXT_BGR;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, 90, TRUE);
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < cinfo.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(photo.Row(static_cast<int>(cinfo.next_scanline)));
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        std::vector<unsigned char> out(buffer, buffer + size);
        std::free(buffer);
        return out;
    }();
    return bytes;
}

void BM_DecodeJpeg24Megapixels(benchmark::State& state) {
    const auto& jpeg = PhotoJpeg();
    for (auto _ : state) {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr jerr;
        cinfo.err = jpeg_std_error(&jerr);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, jpeg.data(), jpeg.size());
        jpeg_read_header(&cinfo, TRUE);
        cinfo.out_color_space = JCS_EXT_BGR;
        jpeg_start_decompress(&cinfo);
        Raster r(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height), PixelFormat::ie24RGB);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = r.Row(static_cast<int>(cinfo.output_scanline));
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(r.Data());
    }
    state.counters["bytes"] = static_cast<double>(jpeg.size());
}
BENCHMARK(BM_DecodeJpeg24Megapixels)->Unit(benchmark::kMillisecond)->UseRealTime();

void ResampleBench(benchmark::State& state, int width, int height) {
    const Raster& photo = Photo();
    for (auto _ : state) {
        state.PauseTiming();
        Raster r = photo;
        state.ResumeTiming();
        Resample(r, width, height, TResampleFilter::rfLanczos3, false);
        benchmark::DoNotOptimize(r.Data());
    }
}

void BM_Lanczos3Half24Megapixels(benchmark::State& state) {
    ResampleBench(state, kWidth / 2, kHeight / 2);
}
BENCHMARK(BM_Lanczos3Half24Megapixels)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Lanczos3To1920Wide24Megapixels(benchmark::State& state) {
    ResampleBench(state, 1920, -1);
}
BENCHMARK(BM_Lanczos3To1920Wide24Megapixels)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 5656 x 4242 camera picture decoded at 1/2 and fitted into 1600 x 1600.
constexpr int kFullWidth = 5656, kFullHeight = 4242;
constexpr int kHalfWidth = kFullWidth / 2, kHalfHeight = kFullHeight / 2;
constexpr int kWebWidth = 1600, kWebHeight = 1200;

enum class Passes { both, horizontal, vertical };

// One thread, so CPU time is the cost on one core. A pass timed alone has a
// copy for its other pass (a Lanczos3 list at scale 1 is one tap of weight
// 256); the vertical pass alone reads a source already 1600 wide.
void WebExportBench(benchmark::State& state, Passes passes) {
    const auto f = TResampleFilter::rfLanczos3;
    const int sw = passes == Passes::vertical ? kWebWidth : kHalfWidth;
    const int dh = passes == Passes::horizontal ? kHalfHeight : kWebHeight;
    const Raster half = SyntheticPhoto(sw, kHalfHeight);
    const Contributors cx = passes == Passes::vertical
                                ? BuildFilterContributors(kWebWidth, kWebWidth, f)
                                : BuildReducedFilterContributors(kHalfWidth, kFullWidth, 2.0, kWebWidth, f);
    const Contributors cy = passes == Passes::horizontal
                                ? BuildFilterContributors(kHalfHeight, kHalfHeight, f)
                                : BuildReducedFilterContributors(kHalfHeight, kFullHeight, 2.0, kWebHeight, f);
    Raster out(kWebWidth, dh, PixelFormat::ie24RGB);
    for (auto _ : state) {
        SeparableFilter8(half, out, 3, cx, cy, 1);
        benchmark::DoNotOptimize(out.Data());
    }
}

void BM_WebExportLanczos3OneCore(benchmark::State& state) {
    WebExportBench(state, Passes::both);
}
BENCHMARK(BM_WebExportLanczos3OneCore)->Unit(benchmark::kMillisecond);

void BM_WebExportHorizontalPassOneCore(benchmark::State& state) {
    WebExportBench(state, Passes::horizontal);
}
BENCHMARK(BM_WebExportHorizontalPassOneCore)->Unit(benchmark::kMillisecond);

void BM_WebExportVerticalPassOneCore(benchmark::State& state) {
    WebExportBench(state, Passes::vertical);
}
BENCHMARK(BM_WebExportVerticalPassOneCore)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mirovane

BENCHMARK_MAIN();
