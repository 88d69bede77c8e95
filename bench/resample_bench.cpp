// The resampler on a 24-megapixel camera picture, against the time the same
// picture takes to decode from JPEG: a 50 % Lanczos3 resize should cost less
// than reading the file did.

#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "core/imageops/geometry/resample.h"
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

}  // namespace
}  // namespace mirovane

BENCHMARK_MAIN();
