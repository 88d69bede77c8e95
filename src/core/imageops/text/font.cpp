/*
 * Lays out and draws single-line text as one-bit glyphs, using fontconfig to pick faces and
 * FreeType to render them. A process-wide FontEngine resolves a family and style to a primary face
 * and, per character, finds a fallback face for characters that face lacks. It caches resolved
 * fonts, opened faces and rendered glyphs. MeasureText and DrawText both run Layout while holding
 * the engine's mutex; DrawText then paints its copied glyphs after the lock is released. Faces are
 * never closed, so the FT_Face handles kept in caches stay valid for the life of the process.
 */
#include "core/imageops/text/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "core/common/errors.h"

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps its configuration and caches for the life of the process
// and frees nothing at exit; the leak checker is told so.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
#endif

namespace mirovane {
namespace {

// Glyph faces above this many cached bitmaps start afresh; captions use a
// handful of sizes per run, so this is only a bound for hostile input.
constexpr size_t kMaxCachedGlyphs = 8192;
// Largest cell height honoured; beyond it a glyph bitmap alone could take
// gigabytes, far past anything the font size list offers.
constexpr int kMaxCellHeight = 4096;

// Decodes one UTF-8 character at `i` and advances `i` past it. On a bad lead byte, a truncated
// sequence or a bad continuation byte it returns U+FFFD and advances by one byte only, so decoding
// picks up again at the next byte.
char32_t NextCodepoint(std::string_view s, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    int extra = 0;
    char32_t cp = 0;
    if (c < 0x80) {
        ++i;
        return c;
    } else if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
    } else {
        ++i;
        return 0xFFFD;
    }
    // The last byte of the sequence would lie at or beyond the end of the string.
    if (i + extra >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    i += extra + 1;
    // Minimums per sequence length reject overlong forms: C0 80 decodes to 0, which is below 0x80,
    // so it gives U+FFFD. Such sequences are still consumed whole.
    static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    return cp;
}

// A face file opened once, with the styles that must be synthesised when
// it stands in for a request.
struct FaceSource {
    FT_Face face = nullptr;
    // Set when Render must thicken or slant the outline itself because the face lacks the
    // requested style.
    bool emboldened = false;
    bool oblique = false;
};

struct Glyph {
    int left = 0, top = 0;  // bitmap offset from the pen on the baseline
    int width = 0, rows = 0, pitch = 0;
    int advance = 0;
    // Holds `rows` rows of `pitch` bytes each, packed with no padding.
    std::vector<uint8_t> bits;  // 1 bit per pixel, most significant first
};

// A family and style resolved: its own face first, then fontconfig's sorted
// list for characters that face lacks.
struct ResolvedFont {
    FaceSource primary;
    FcPattern* pattern = nullptr;    // the request, for the fallback sort
    // FcFontSort runs on the first character the primary face lacks and is kept afterwards.
    FcFontSet* fallbacks = nullptr;  // sorted lazily
    FcCharSet* fallbackCoverage = nullptr;
    // Records the chosen face per code point, including the primary face when no fallback has the
    // character, so each search happens once.
    std::unordered_map<char32_t, FaceSource> charSource;
    std::string file;
};

class FontEngine {
public:
    // Made once and never destroyed: faces and fontconfig patterns live until
    // the process ends, and a run on another thread may still draw at exit.
    static FontEngine& Instance() {
        // Allocated on the heap and reached by reference, so no destructor runs at exit.
        static FontEngine& engine = *new FontEngine;
        return engine;
    }

    // Callers lock this mutex; the member functions never lock it themselves.
    std::mutex mutex;

    ResolvedFont& Resolve(const FontSpec& wanted) {
        // The height is not part of the key, so one resolution serves every size of a family and
        // style.
        auto key = std::make_tuple(wanted.family, wanted.bold, wanted.italic);
        auto it = fonts_.find(key);
        if (it != fonts_.end()) return *it->second;

        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(wanted.family.c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT, wanted.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, wanted.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        // Configuration and default substitutions must be applied before matching. The substituted
        // pattern is kept for the later fallback sort.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        if (!match) {
            FcPatternDestroy(pattern);
            throw ImageError("No font found for family \"" + wanted.family + "\"");
        }
        auto font = std::make_unique<ResolvedFont>();
        font->pattern = pattern;
        // On failure both patterns are freed and nothing is cached, so the next request tries
        // again.
        try {
            font->primary = SourceFromPattern(match, wanted);
        } catch (...) {
            FcPatternDestroy(match);
            FcPatternDestroy(pattern);
            throw;
        }
        FcChar8* file = nullptr;
        // The file name lives in `match`'s memory, so it is copied into a std::string before
        // `match` is destroyed.
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) font->file = reinterpret_cast<char*>(file);
        FcPatternDestroy(match);
        return *fonts_.emplace(key, std::move(font)).first->second;
    }

    // The face that draws `cp`, and its glyph index (0 when none has it:
    // the primary face's missing-glyph box).
    std::pair<FaceSource, FT_UInt> FaceFor(ResolvedFont& font, const FontSpec& wanted, char32_t cp) {
        // Index 0 means the face has no glyph for `cp`.
        if (FT_UInt index = FT_Get_Char_Index(font.primary.face, cp)) return {font.primary, index};
        auto known = font.charSource.find(cp);
        if (known == font.charSource.end()) {
            FaceSource found = font.primary;
            if (!font.fallbacks) {
                FcResult result = FcResultNoMatch;
                font.fallbacks = FcFontSort(nullptr, font.pattern, FcTrue, &font.fallbackCoverage, &result);
            }
            // The union of coverage lets a character that no sorted font has skip the scan over
            // candidates.
            if (font.fallbacks && (!font.fallbackCoverage || FcCharSetHasChar(font.fallbackCoverage, cp))) {
                for (int i = 0; i < font.fallbacks->nfont; ++i) {
                    FcPattern* candidate = font.fallbacks->fonts[i];
                    FcCharSet* charset = nullptr;
                    if (FcPatternGetCharSet(candidate, FC_CHARSET, 0, &charset) != FcResultMatch ||
                        !FcCharSetHasChar(charset, cp))
                        continue;
                    // Merges the request with the candidate to get the file and face index that
                    // would actually be rendered.
                    FcPattern* rendered = FcFontRenderPrepare(nullptr, font.pattern, candidate);
                    if (!rendered) continue;
                    try {
                        FaceSource source = SourceFromPattern(rendered, wanted);
                        // A candidate counts only if its own character map in FreeType also has
                        // the character.
                        if (FT_Get_Char_Index(source.face, cp)) found = source;
                    } catch (const ImageError&) {
                    }
                    FcPatternDestroy(rendered);
                    // The scan goes on while candidates only yield the primary face again.
                    if (found.face != font.primary.face) break;
                }
            }
            // Caching the primary face as the answer means that a character no font has is looked
            // up only once.
            known = font.charSource.emplace(cp, found).first;
        }
        return {known->second, FT_Get_Char_Index(known->second.face, cp)};
    }

    const Glyph& GlyphFor(const FaceSource& source, FT_UInt index, int height) {
        // The synthesis flags are part of the key, since the same face drawn plain and drawn
        // emboldened gives different bitmaps.
        GlyphKey key{source.face, index, height, source.emboldened, source.oblique};
        auto it = glyphs_.find(key);
        if (it != glyphs_.end()) return it->second;
        // Insertion into a std::map leaves references to other entries valid; only TrimGlyphCache
        // invalidates them.
        return glyphs_.emplace(key, Render(source, index, height)).first->second;
    }

    // The baseline's distance below the cell top, for `height` in `face`.
    static int Ascent(FT_Face face, int height) {
        const long cell = static_cast<long>(face->ascender) - face->descender;
        if (cell <= 0) return height;
        // Scales the ascender's share of the cell to `height`, rounding to the nearest pixel. With
        // ascender 1638, descender -410 and height 20: (1638·20·2 + 2048) / 4096 = 16.
        return static_cast<int>((static_cast<long long>(face->ascender) * height * 2 + cell) / (2 * cell));
    }

    std::string FileOf(const FontSpec& wanted) { return Resolve(wanted).file; }

    // Called before a layout starts, never during one: placed glyphs point into the cache.
    void TrimGlyphCache() {
        // The whole cache is dropped at once; no single entries are evicted.
        if (glyphs_.size() >= kMaxCachedGlyphs) glyphs_.clear();
    }

private:
    FontEngine() {
        // A failed FreeType start leaves library_ null, and the error appears at the first
        // SourceFromPattern.
        if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
        FcInit();
    }

    struct GlyphKey {
        FT_Face face;
        FT_UInt index;
        int height;
        bool bold, oblique;
        bool operator<(const GlyphKey& o) const {
            return std::tie(face, index, height, bold, oblique) <
                   std::tie(o.face, o.index, o.height, o.bold, o.oblique);
        }
    };

    FaceSource SourceFromPattern(FcPattern* pattern, const FontSpec& wanted) {
        if (!library_) throw ImageError("The font engine could not be started");
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch)
            throw ImageError("No font file found for family \"" + wanted.family + "\"");
        // Without FC_INDEX the index stays 0, the first face in the file.
        FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
        const std::string path = reinterpret_cast<const char*>(file);
        // Faces are keyed by path and face index, so one opened file serves every resolved font
        // and fallback that uses it.
        auto key = std::make_pair(path, index);
        auto it = faces_.find(key);
        if (it == faces_.end()) {
            FT_Face face = nullptr;
            if (FT_New_Face(library_, path.c_str(), index, &face) != 0)
                throw ImageError("The font file \"" + path + "\" cannot be loaded");
            // Bitmap-only faces are rejected because Render requests cell sizes and loads with
            // FT_LOAD_NO_BITMAP.
            if (!FT_IS_SCALABLE(face)) {
                FT_Done_Face(face);
                throw ImageError("The font file \"" + path + "\" holds no outlines");
            }
            it = faces_.emplace(key, face).first;
        }
        // The face's own style decides: fontconfig reports the requested
        // style for a face it merely marks for synthesis.
        FaceSource source;
        source.face = it->second;
        // Example: bold requested from a family whose matched face is regular gives emboldened
        // true, and Render then thickens the outline.
        source.emboldened = wanted.bold && !(source.face->style_flags & FT_STYLE_FLAG_BOLD);
        source.oblique = wanted.italic && !(source.face->style_flags & FT_STYLE_FLAG_ITALIC);
        return source;
    }

    Glyph Render(const FaceSource& source, FT_UInt index, int height) {
        FT_Face face = source.face;
        FT_Size_RequestRec request{};
        // A cell request sizes ascender plus descender to `height` pixels, given in 26.6 units. A
        // width of 0 scales the width like the height.
        request.type = FT_SIZE_REQUEST_TYPE_CELL;
        request.width = 0;
        request.height = static_cast<FT_Long>(height) * 64;
        Glyph glyph;
        // A failed size or load gives an empty glyph with zero advance, so the character takes no
        // space.
        if (FT_Request_Size(face, &request) != 0) return glyph;
        if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) != 0) return glyph;
        FT_GlyphSlot slot = face->glyph;
        int extraAdvance = 0;
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            if (source.emboldened) {
                // About a 24th of the em, in whole pixels so the advance grows by the same.
                const long em = FT_MulFix(face->units_per_EM, face->size->metrics.y_scale);
                // `em` is in 26.6 pixels. The strength is em/24 rounded to a whole pixel and never
                // below one: a 48-pixel em gives 3072/24 + 32 = 160, masked to 128, which is 2
                // pixels.
                const long strength = std::max<long>(64, ((em / 24) + 32) & ~63L);
                FT_Outline_Embolden(&slot->outline, strength);
                extraAdvance = static_cast<int>(strength >> 6);
            }
            if (source.oblique) {
                // A 16.16 matrix whose only non-identity entry shifts x in proportion to y, which
                // slants the outline.
                FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};
                FT_Outline_Transform(&slot->outline, &shear);
            }
        }
        // Rounds the advance from 26.6 units to the nearest pixel: 650 becomes (650 + 32) >> 6 =
        // 10.
        glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6) + extraAdvance;
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        // A glyph with no ink, such as a space, keeps its advance but gets no bitmap.
        if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO || bitmap.rows == 0 || bitmap.width == 0) return glyph;
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        glyph.width = static_cast<int>(bitmap.width);
        glyph.rows = static_cast<int>(bitmap.rows);
        // FreeType's rows may be padded, so the pitch is recomputed as the smallest byte count
        // that holds `width` bits.
        glyph.pitch = (glyph.width + 7) / 8;
        glyph.bits.resize(static_cast<size_t>(glyph.pitch) * glyph.rows);
        const int sourcePitch = bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch;
        for (int r = 0; r < glyph.rows; ++r) {
            // A negative pitch means FreeType stores the rows bottom-up; they are flipped so that
            // row 0 is the top.
            const int sourceRow = bitmap.pitch < 0 ? glyph.rows - 1 - r : r;
            std::memcpy(&glyph.bits[static_cast<size_t>(r) * glyph.pitch],
                        bitmap.buffer + static_cast<size_t>(sourceRow) * sourcePitch, glyph.pitch);
        }
        return glyph;
    }

    FT_Library library_ = nullptr;
    std::map<std::tuple<std::string, bool, bool>, std::unique_ptr<ResolvedFont>> fonts_;
    std::map<std::pair<std::string, int>, FT_Face> faces_;
    std::map<GlyphKey, Glyph> glyphs_;
};

void CheckHeight(const FontSpec& font) {
    // Accepted cell heights run from 1 to 4096 pixels.
    if (font.height <= 0 || font.height > kMaxCellHeight)
        throw ImageError("Font height " + std::to_string(font.height) + " is out of range");
}

// A copy of the glyph: drawing happens after the engine's lock is released,
// when another thread may already have trimmed the glyph cache.
struct PlacedGlyph {
    Glyph glyph;
    int penX;
    int baseline;
};

// Lays the text out along one line; returns the total advance.
int Layout(FontEngine& engine, const FontSpec& wanted, std::string_view text, std::vector<PlacedGlyph>* placed) {
    // Trimming happens before any glyph reference of this layout is taken, so the references stay
    // valid until the layout ends.
    engine.TrimGlyphCache();
    ResolvedFont& font = engine.Resolve(wanted);
    // The primary face's ascent serves every glyph, so fallback glyphs sit on the same baseline.
    const int baseline = FontEngine::Ascent(font.primary.face, wanted.height);
    int pen = 0;
    for (size_t i = 0; i < text.size();) {
        const char32_t cp = NextCodepoint(text, i);
        auto [source, index] = engine.FaceFor(font, wanted, cp);
        // Each code point is placed by its own advance alone, with no kerning or shaping between
        // characters.
        const Glyph& glyph = engine.GlyphFor(source, index, wanted.height);
        if (placed) placed->push_back({glyph, pen, baseline});
        pen += glyph.advance;
    }
    return pen;
}

void PutPixel(Raster& raster, int x, int y, TColor color) {
    switch (raster.Format()) {
        case PixelFormat::ie24RGB: {
            // Pixels in 24-bit and 32-bit rows are stored blue, green, red. In 32-bit rows the
            // fourth byte is left as it was.
            uint8_t* p = raster.Row(y) + static_cast<size_t>(x) * 3;
            p[0] = ColorBlue(color);
            p[1] = ColorGreen(color);
            p[2] = ColorRed(color);
            break;
        }
        case PixelFormat::ie32RGB: {
            uint8_t* p = raster.Row(y) + static_cast<size_t>(x) * 4;
            p[0] = ColorBlue(color);
            p[1] = ColorGreen(color);
            p[2] = ColorRed(color);
            break;
        }
        default:
            raster.SetPixelRGB(x, y, RGB{ColorRed(color), ColorGreen(color), ColorBlue(color)});
    }
}

void FillRect(Raster& raster, int x, int y, int w, int h, TColor color) {
    // The rectangle is clipped to the raster. The sum is formed in long long so that x + w cannot
    // overflow int; a zero or negative size draws nothing.
    const int x0 = std::max(x, 0), x1 = std::min<long long>(static_cast<long long>(x) + w, raster.Width());
    const int y0 = std::max(y, 0), y1 = std::min<long long>(static_cast<long long>(y) + h, raster.Height());
    for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx) PutPixel(raster, xx, yy, color);
}

}  // namespace

TextMeasure MeasureText(const FontSpec& font, std::string_view text) {
    CheckHeight(font);
    FontEngine& engine = FontEngine::Instance();
    std::lock_guard lock(engine.mutex);
    // The width is the sum of the advances; the height reported is the cell height, not the height
    // of the ink.
    return {Layout(engine, font, text, nullptr), font.height};
}

void DrawText(Raster& raster, const FontSpec& font, TColor color, int x, int y, std::string_view text,
              std::optional<TColor> background) {
    CheckHeight(font);
    FontEngine& engine = FontEngine::Instance();
    std::vector<PlacedGlyph> placed;
    int width = 0;
    {
        // The engine is shared; only the layout needs it.
        std::lock_guard lock(engine.mutex);
        width = Layout(engine, font, text, &placed);
    }
    // Layout runs first, so an unusable font throws even when the raster is empty.
    if (raster.Empty()) return;
    // The box covers the cell: the text's advance wide and the font's height tall, drawn before
    // the glyphs.
    if (background) FillRect(raster, x, y, width, font.height, *background);
    for (const PlacedGlyph& p : placed) {
        const Glyph& g = p.glyph;
        // Computed in long long so that positions far off the raster cannot overflow; pixels
        // outside it are skipped one by one.
        const long long left = static_cast<long long>(x) + p.penX + g.left;
        const long long top = static_cast<long long>(y) + p.baseline - g.top;
        for (int r = 0; r < g.rows; ++r) {
            const long long py = top + r;
            if (py < 0 || py >= raster.Height()) continue;
            const uint8_t* bits = &g.bits[static_cast<size_t>(r) * g.pitch];
            for (int c = 0; c < g.width; ++c) {
                // Column c sits in byte c >> 3 under mask 0x80 >> (c & 7): column 10 is byte 1,
                // mask 0x20.
                if (!(bits[c >> 3] & (0x80 >> (c & 7)))) continue;
                const long long px = left + c;
                if (px < 0 || px >= raster.Width()) continue;
                PutPixel(raster, static_cast<int>(px), static_cast<int>(py), color);
            }
        }
    }
}

// Resolves the font and caches it if it is not yet known; it throws ImageError as Resolve does.
std::string ResolvedFontFile(const FontSpec& font) {
    FontEngine& engine = FontEngine::Instance();
    std::lock_guard lock(engine.mutex);
    return engine.FileOf(font);
}

// Returns an empty string when the family is installed, the matched font's first family name when
// it stands in for the family, and "none" when nothing matches.
std::string FontFamilyStandIn(const std::string& family) {
    FontEngine& engine = FontEngine::Instance();
    std::lock_guard lock(engine.mutex);
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return "none";
    std::string first;
    bool installed = false;
    FcChar8* name = nullptr;
    // A font may list several family names; if any of them equals the request, ignoring case, the
    // family counts as installed.
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
        const std::string text = reinterpret_cast<const char*>(name);
        if (i == 0) first = text;
        installed = installed || FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family.c_str())) == 0;
    }
    FcPatternDestroy(match);
    return installed ? std::string() : first;
}

}  // namespace mirovane
