// The contact sheet of a long run: adding a processed 24-megapixel image to
// the gallery (reduced to fit 1920 x 1080 and kept compressed in its
// temporary file), with the bytes one entry keeps next to the 6 MB of an
// uncompressed copy; and composing one 5 x 6 page at 300 dpi.

#include <benchmark/benchmark.h>

#include "core/batch/contact_sheet.h"
#include "synthetic_photo.h"

namespace mirovane {
namespace {

void BM_GalleryAdd(benchmark::State& state) {
    const Raster photo = SyntheticPhoto(5656, 4242);
    ContactSheetGallery gallery;
    for (auto _ : state) gallery.Add(photo, "photo.jpg");
    const ContactSheetEntry entry = gallery.Entry(gallery.Count() - 1);
    state.counters["kept_bytes"] = static_cast<double>(entry.jpeg.size() + entry.alpha.size());
    state.counters["raw_bytes"] = 3.0 * entry.width * entry.height;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GalleryAdd)->Unit(benchmark::kMillisecond);

void BM_ComposePage(benchmark::State& state) {
    ContactSheetGallery gallery;
    for (int i = 0; i < 30; ++i) gallery.Add(SyntheticPhoto(1920, 1080, i + 1), "photo" + std::to_string(i) + ".jpg");
    ContactSheetLayout layout;
    layout.filename = layout.border = layout.shadow = true;
    Raster page(2550, 3300, PixelFormat::ie24RGB);  // Letter at 300 dpi
    for (auto _ : state) DrawContactSheetPage(gallery, layout, 0, page, 300);
}
BENCHMARK(BM_ComposePage)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mirovane

BENCHMARK_MAIN();
