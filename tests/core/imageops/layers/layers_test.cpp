/*
 * Checks the layer functions on WorkImage holders built from solid or coordinate-coded rasters.
 * LayersAdd and LayersAddImage put a layer on top and make it current, and LayersMergeAll flattens
 * all layers into layer 0. The merge tests fix the canvas size as the union of the layers, with
 * uncovered area white, and fix the blend: expected values fit d + (s - d) * w / 256 floored.
 * SetLayerRotate, SetTransparentColors and FlattenOnWhite are checked on their own.
 */
#include "core/imageops/layers/layers.h"

#include <gtest/gtest.h>

#include <optional>

#include "core/imageops/geometry_fixtures.h"

namespace mirovane {
namespace {

using testing::CoordinateImage;
using testing::SolidImage;

const RGB kWhiteRGB{255, 255, 255};

// Builds a holder whose raster is a solid w x h image, which the merge tests use as the ground
// layer 0.
WorkImage Holder(int w, int h, RGB colour) {
    WorkImage holder;
    holder.raster() = SolidImage(w, h, colour);
    return holder;
}

// Merging a lone layer is expected to keep its 8-bit grey format and its alpha plane, unlike the
// multi-layer cases below, which end in ie24RGB without alpha.
TEST(LayersMergeAll, SingleLayerIsLeftAlone) {
    WorkImage holder;
    holder.raster() = SolidImage(5, 4, {9, 9, 9}, PixelFormat::ie8g);
    holder.raster().CreateAlpha(7);
    LayersMergeAll(holder);
    EXPECT_EQ(holder.raster().Format(), PixelFormat::ie8g);
    EXPECT_TRUE(holder.raster().HasAlpha());
}

TEST(LayersMergeAll, EmptyHolderIsNotAnError) {
    WorkImage holder;
    // An added layer on a holder with no pixels: the merge must not throw, and it still leaves one
    // layer and an empty raster.
    LayersAdd(holder);
    EXPECT_NO_THROW(LayersMergeAll(holder));
    EXPECT_EQ(holder.layers.size(), 1u);
    EXPECT_TRUE(holder.Empty());
}

TEST(LayersMergeAll, ResultCoversTheUnionOfTheLayers) {
    struct Case {
        int posX, posY, width, height, left, top;
    } cases[] = {{90, 90, 110, 110, 0, 0}, {-10, 0, 110, 100, -10, 0}, {30, 30, 100, 100, 0, 0}};
    const RGB ground{10, 20, 30}, layerColour{200, 100, 50};
    for (const auto& c : cases) {
        WorkImage holder = Holder(100, 100, ground);
        const int index = LayersAddImage(holder, SolidImage(20, 20, layerColour), c.posX, c.posY);
        // LayersAddImage returns the new layer's index and makes it current; after the merge the
        // current index goes back to 0.
        EXPECT_EQ(holder.currentLayer, index);
        LayersMergeAll(holder);
        ASSERT_EQ(holder.layers.size(), 1u);
        EXPECT_EQ(holder.currentLayer, 0);
        const Raster& r = holder.raster();
        ASSERT_EQ(r.Width(), c.width);
        ASSERT_EQ(r.Height(), c.height);
        EXPECT_FALSE(r.HasAlpha());
        EXPECT_EQ(holder.layers[0].posX, c.left);
        EXPECT_EQ(holder.layers[0].posY, c.top);
        // Canvas coordinates of holder point (x, y) are (x - left, y - top).
        auto at = [&](int x, int y) { return r.PixelRGB(x - c.left, y - c.top); };
        EXPECT_EQ(at(c.posX + 5, c.posY + 5), layerColour);
        EXPECT_EQ(at(c.posX + 19, c.posY + 19), layerColour);
        EXPECT_EQ(at(c.posX == 0 ? 50 : 0, 50), ground);
        for (int y = 0; y < r.Height(); ++y)
            for (int x = 0; x < r.Width(); ++x) {
                const int hx = x + c.left, hy = y + c.top;
                const bool inGround = hx >= 0 && hx < 100 && hy >= 0 && hy < 100;
                const bool inLayer = hx >= c.posX && hx < c.posX + 20 && hy >= c.posY && hy < c.posY + 20;
                // Any canvas pixel covered by neither the ground nor the layer must hold the white
                // fill.
                ASSERT_TRUE(inGround || inLayer || r.PixelRGB(x, y) == kWhiteRGB) << hx << "," << hy;
            }
    }
}

// One layer pixel s drawn over one ground pixel d.
TEST(LayersMergeAll, PixelRule) {
    // Without alpha the weight w is opacity squared times 255; with alpha it is alpha times
    // opacity, held at 255 and bounded by transparency. Full weight without alpha copies s.
    // Example: 0.5 * 0.5 * 255 = 63.75 gives w 63, and 255 * 63 / 256 = 62.8 floors to 62;
    // downwards, 255 - 62.8 = 192.2 floors to 192; alpha 200 at opacity 0.5 gives w 100 and 99.
    struct Case {
        const char* what;
        uint8_t s, d;
        std::optional<uint8_t> alpha;  // the layer's alpha plane, not flagged opaque
        double opacity;
        int transparency;
        bool enableAlpha;
        uint8_t result;
    } cases[] = {
        {"opaque white over black falls one short", 255, 0, 255, 1.0, 255, true, 254},
        {"opaque black over white reaches it", 0, 255, 255, 1.0, 255, true, 0},
        {"opacity enters twice without alpha", 255, 0, std::nullopt, 0.5, 255, true, 62},
        {"opacity 0.93 without alpha gives weight 220", 255, 0, std::nullopt, 0.93, 255, true, 219},
        {"downwards the floor goes further", 0, 255, std::nullopt, 0.5, 255, true, 192},
        {"half alpha", 255, 0, 128, 1.0, 255, true, 127},
        {"opacity enters once with alpha", 255, 0, 200, 0.5, 255, true, 99},
        {"transparency bounds the coverage", 255, 0, std::nullopt, 1.0, 100, true, 99},
        {"transparency bounds alpha too", 255, 0, 255, 1.0, 100, true, 99},
        {"full coverage copies", 255, 0, std::nullopt, 1.0, 255, true, 255},
        {"alpha ignored when the holder disables it", 77, 0, 0, 1.0, 255, false, 77},
        {"weight above 255 is held at 255", 255, 0, 200, 1.5, 255, true, 254},
        {"transparent pixel leaves the ground", 255, 40, 0, 1.0, 255, true, 40},
    };
    for (const auto& c : cases) {
        WorkImage holder = Holder(4, 4, {c.d, c.d, c.d});
        // With enableAlphaChannel off, the layer's plane is ignored even at alpha 0, so s is
        // copied whole.
        holder.enableAlphaChannel = c.enableAlpha;
        Raster bitmap = SolidImage(4, 4, {c.s, c.s, c.s});
        if (c.alpha) {
            bitmap.CreateAlpha(*c.alpha);
            bitmap.AlphaRow(3)[3] = 0;  // a plane that is not fully opaque
            // Recomputes the opaque flag after the edit, so the layer carries a plane that is not
            // flagged opaque.
            bitmap.UpdateAlphaOpaqueFlag();
        }
        const int index = LayersAddImage(holder, std::move(bitmap));
        holder.layers[index].opacity = c.opacity;
        holder.layers[index].transparency = c.transparency;
        LayersMergeAll(holder);
        EXPECT_EQ(holder.raster().PixelRGB(0, 0).r, c.result) << c.what;
    }
}

TEST(LayersMergeAll, SkipsTinyAndInvisibleLayers) {
    struct Case {
        int w, h;
        bool visible, drawn;
    } cases[] = {{1, 1, true, false}, {2, 1, true, true}, {1, 2, true, true}, {5, 5, false, false}};
    for (const auto& c : cases) {
        WorkImage holder = Holder(6, 6, {0, 0, 0});
        const int index = LayersAddImage(holder, SolidImage(c.w, c.h, {255, 0, 0}), 1, 1);
        holder.layers[index].visible = c.visible;
        LayersMergeAll(holder);
        EXPECT_EQ(holder.raster().PixelRGB(1, 1) == (RGB{255, 0, 0}), c.drawn) << c.w << "x" << c.h;
    }
}

TEST(LayersMergeAll, LayersInOtherFormatsAreDrawnAsColour) {
    WorkImage holder = Holder(4, 4, {0, 0, 0});
    Raster grey = SolidImage(4, 4, {100, 100, 100}, PixelFormat::ie8g);
    // One transparent pixel keeps the plane partial, so (0, 0) keeps the black ground and the rest
    // is blended rather than copied.
    grey.CreateAlpha(255);
    grey.AlphaRow(0)[0] = 0;
    grey.UpdateAlphaOpaqueFlag();
    LayersAddImage(holder, std::move(grey));
    LayersMergeAll(holder);
    EXPECT_EQ(holder.raster().Format(), PixelFormat::ie24RGB);
    EXPECT_EQ(holder.raster().PixelRGB(0, 0), (RGB{0, 0, 0}));
    EXPECT_EQ(holder.raster().PixelRGB(1, 0), (RGB{99, 99, 99}));  // 100 * 255 / 256, floored
}

TEST(SetLayerRotate, NormalisesTheAngle) {
    // Angles are reduced modulo 360 and keep the sign they were given: 1085 becomes 5, -450
    // becomes -90, and -300 stays -300 rather than becoming 60.
    const std::pair<double, double> cases[] = {{720, 0},  {405, 45}, {-450, -90},  {360, 0}, {-360, 0},
                                               {370, 10}, {90, 90},  {-300, -300}, {1085, 5}};
    for (auto [given, stored] : cases) {
        Layer layer;
        SetLayerRotate(layer, given);
        EXPECT_DOUBLE_EQ(layer.rotate, stored) << given;
    }
}

TEST(LayersMergeAll, RotatedLayerIsCutAtTheUnrotatedRectangle) {
    // The turned copy carries alpha, so its opaque red lands one step short.
    const RGB ground{0, 0, 255}, layerColour{255, 0, 0}, drawn{254, 0, 0};
    WorkImage holder = Holder(100, 100, ground);
    const int index = LayersAddImage(holder, SolidImage(100, 100, layerColour));
    SetLayerRotate(holder.layers[index], 45);
    LayersMergeAll(holder);
    const Raster& r = holder.raster();
    // The canvas stays 100 x 100: the turned corners are cut at the layer's own rectangle instead
    // of widening the union.
    EXPECT_EQ(r.Width(), 100);
    EXPECT_EQ(r.Height(), 100);
    EXPECT_EQ(r.PixelRGB(50, 50), drawn);
    EXPECT_EQ(r.PixelRGB(50, 1), drawn);  // a turned corner reaches the edge
    EXPECT_EQ(r.PixelRGB(0, 0), ground);  // outside the turned square: transparent
    EXPECT_EQ(r.PixelRGB(99, 99), ground);
}

TEST(LayersMergeAll, QuarterTurnedLayerTurnsCounterClockwise) {
    // On a 5 x 5 layer a turn of 90 degrees takes the top row to the left
    // column; the corner placement lifts the copy by one row.
    WorkImage holder = Holder(5, 5, {255, 255, 255});
    const int index = LayersAddImage(holder, CoordinateImage(5, 5));
    SetLayerRotate(holder.layers[index], 90);
    LayersMergeAll(holder);
    const Raster& r = holder.raster();
    // Only rows 0..3 are checked: with the one-row lift, pixel (x, y) comes from source column 3 -
    // y and row x.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            const RGB p = r.PixelRGB(x, y);
            EXPECT_EQ(p.r, 3 - y) << x << "," << y;
            EXPECT_EQ(p.g, x) << x << "," << y;
        }
}

TEST(SetTransparentColors, OnlyColoursInsideTheBounds) {
    Raster r = SolidImage(3, 1, {255, 255, 255});
    r.SetPixelRGB(1, 0, {255, 255, 254});
    r.SetPixelRGB(2, 0, {0, 0, 0});
    // Only pixels whose colour lies between the bounds get the given alpha, 0 here; the rest get
    // 255, so a blue channel one short keeps (1, 0) opaque.
    SetTransparentColors(r, kWhite, kWhite, 0);
    ASSERT_TRUE(r.HasAlpha());
    EXPECT_EQ(r.AlphaRow(0)[0], 0);
    EXPECT_EQ(r.AlphaRow(0)[1], 255);
    EXPECT_EQ(r.AlphaRow(0)[2], 255);
    EXPECT_FALSE(r.AlphaFullyOpaque());

    Raster none = SolidImage(2, 2, {1, 2, 3});
    // Even when nothing matches, a plane is created and flagged fully opaque.
    SetTransparentColors(none, kWhite, kWhite, 0);
    EXPECT_TRUE(none.HasAlpha());
    EXPECT_TRUE(none.AlphaFullyOpaque());

    Raster range = SolidImage(1, 1, {100, 150, 200});
    SetTransparentColors(range, RGBToColor(100, 100, 100), RGBToColor(200, 150, 200), 9);
    EXPECT_EQ(range.AlphaRow(0)[0], 9);  // bounds included
}

TEST(LayersAdd, NewLayerLikeTheCurrentRaster) {
    WorkImage holder;
    holder.raster() = SolidImage(7, 3, {0, 0, 0}, PixelFormat::ie8g);
    holder.background = RGBToColor(200, 200, 200);
    // The index is 1 because the holder starts with one layer; the new layer is filled with the
    // holder's background.
    const int index = LayersAdd(holder);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(holder.currentLayer, 1);
    const Layer& layer = holder.layers[1];
    EXPECT_EQ(layer.bitmap.Width(), 7);
    EXPECT_EQ(layer.bitmap.Height(), 3);
    EXPECT_EQ(layer.bitmap.Format(), PixelFormat::ie8g);
    EXPECT_FALSE(layer.bitmap.HasAlpha());
    EXPECT_EQ(layer.bitmap.PixelRGB(6, 2), (RGB{200, 200, 200}));
    EXPECT_EQ(layer.posX, 0);
    EXPECT_EQ(layer.opacity, 1.0);
}

TEST(FlattenOnWhite, BlendsTransparencyWithWhite) {
    for (bool enabled : {true, false}) {
        WorkImage image;
        image.raster() = SolidImage(3, 1, {0, 0, 0});
        image.raster().CreateAlpha(0);
        image.raster().AlphaRow(0)[1] = 128;
        image.raster().AlphaRow(0)[2] = 255;
        // Clearing the flag makes the plane count. Against white, alpha 0 gives 255, alpha 128
        // gives 255 - 255 * 128 / 256 = 127.5, floored to 127, and alpha 255 keeps 0.
        image.raster().SetAlphaFullyOpaque(false);
        WorkImage borderpic;
        // The second holder's enableAlphaChannel decides whether alpha is blended; when it is
        // disabled, the pixels stay black but the plane is still dropped.
        borderpic.enableAlphaChannel = enabled;
        FlattenOnWhite(image, borderpic);
        const Raster& r = image.raster();
        ASSERT_EQ(r.Width(), 3);
        ASSERT_EQ(r.Height(), 1);
        EXPECT_FALSE(r.HasAlpha());
        // With the flag cleared (by an earlier watermark) the pixels count as opaque.
        EXPECT_EQ(r.PixelRGB(0, 0).r, enabled ? 255 : 0);
        EXPECT_EQ(r.PixelRGB(1, 0).r, enabled ? 127 : 0);
        EXPECT_EQ(r.PixelRGB(2, 0).r, 0);
    }
}

}  // namespace
}  // namespace mirovane
