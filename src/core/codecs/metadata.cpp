#include "core/codecs/metadata.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exiv2/exiv2.hpp>
#include <memory>
#include <mutex>
#include <optional>

#include "core/codecs/exif_salvage.h"
#include "core/common/errors.h"

namespace mirovane::codecs {

namespace {

// The XMP toolkit is not thread-safe by itself: exiv2 takes this lock around
// every use of it once it is given at initialisation.
void LockXmp(void* data, bool lock) {
    auto* mutex = static_cast<std::mutex*>(data);
    if (lock)
        mutex->lock();
    else
        mutex->unlock();
}

// The last error exiv2 logged on this thread: some of its errors carry no
// text of their own, and the XMP toolkit's reason is only logged.
std::string& LastExiv2Message() {
    thread_local std::string message;
    return message;
}

void KeepExiv2Message(int, const char* message) {
    std::string& last = LastExiv2Message();
    last = message ? message : "";
    while (!last.empty() && (last.back() == '\n' || last.back() == ' ')) last.pop_back();
}

void InitExiv2() {
    static std::once_flag once;
    static std::mutex xmp;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::error);
        Exiv2::LogMsg::setHandler(KeepExiv2Message);
        Exiv2::XmpParser::initialize(LockXmp, &xmp);
    });
}

// exiv2 0.27 hands out std::auto_ptr, which C++17 deprecates: each is moved
// into a std::unique_ptr at once.
template <typename LibraryPtr>
std::unique_ptr<typename LibraryPtr::element_type> Owned(LibraryPtr p) {
    return std::unique_ptr<typename LibraryPtr::element_type>(p.release());
}

std::unique_ptr<Exiv2::Image> Open(const std::string& path) {
    InitExiv2();
    std::unique_ptr<Exiv2::Image> image = Owned(Exiv2::ImageFactory::open(path));
    if (!image) throw ImageError("cannot read metadata", path);
    return image;
}

// In a TIFF file the main directory describes the pixels themselves; those
// tags are not EXIF data the picture carries.
Exiv2::ExifData WithoutTiffStructure(const Exiv2::ExifData& exif) {
    static const char* const kStructure[] = {"Exif.Image.NewSubfileType",   "Exif.Image.ImageWidth",
                                             "Exif.Image.ImageLength",      "Exif.Image.BitsPerSample",
                                             "Exif.Image.Compression",      "Exif.Image.PhotometricInterpretation",
                                             "Exif.Image.FillOrder",        "Exif.Image.StripOffsets",
                                             "Exif.Image.SamplesPerPixel",  "Exif.Image.RowsPerStrip",
                                             "Exif.Image.StripByteCounts",  "Exif.Image.XResolution",
                                             "Exif.Image.YResolution",      "Exif.Image.PlanarConfiguration",
                                             "Exif.Image.ResolutionUnit",   "Exif.Image.Predictor",
                                             "Exif.Image.ColorMap",         "Exif.Image.TileWidth",
                                             "Exif.Image.TileLength",       "Exif.Image.TileOffsets",
                                             "Exif.Image.TileByteCounts",   "Exif.Image.ExtraSamples",
                                             "Exif.Image.SampleFormat",     "Exif.Image.JPEGTables",
                                             "Exif.Image.T4Options",        "Exif.Image.T6Options",
                                             "Exif.Image.YCbCrSubSampling", "Exif.Image.InterColorProfile"};
    Exiv2::ExifData out = exif;
    for (const char* key : kStructure) {
        auto it = out.findKey(Exiv2::ExifKey(key));
        if (it != out.end()) out.erase(it);
    }
    return out;
}

// exiv2's reading of a JPEG's EXIF block, or, when a directory's entry count
// runs past the block (exiv2 then drops the whole directory), the block
// read again with the counts cut to the entries that are there.
Exiv2::ExifData SalvagedJpegExif(const std::string& path, const Exiv2::ExifData& read) {
    std::vector<uint8_t> payload = ReadJpegExifPayload(path);
    if (!ClampDirectoryEntryCounts(payload)) return read;
    try {
        Exiv2::ExifData salvaged;
        Exiv2::ExifParser::decode(salvaged, payload.data(), static_cast<uint32_t>(payload.size()));
        return salvaged;
    } catch (const std::exception&) {
        return read;
    }
}

// A PNG's eXIf chunk that exiv2 did not read, read past the "Exif\0\0"
// header some writers put in front of it; nothing when it does not parse.
Exiv2::ExifData SalvagedPngExif(const std::string& path) {
    const std::vector<uint8_t> payload = ReadPngExifPayload(path);
    Exiv2::ExifData exif;
    if (payload.empty()) return exif;
    try {
        Exiv2::ExifParser::decode(exif, payload.data(), static_cast<uint32_t>(payload.size()));
    } catch (const std::exception&) {
        exif.clear();
    }
    return exif;
}

std::optional<ExifRational> RationalTag(const Exiv2::ExifData& exif, const char* key) {
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end() || it->count() < 1) return std::nullopt;
    if (it->typeId() != Exiv2::unsignedRational && it->typeId() != Exiv2::signedRational) return std::nullopt;
    const Exiv2::Rational r = it->toRational(0);
    return ExifRational{r.first, r.second};
}

// Degrees, minutes and seconds with their hemisphere as signed degrees;
// nothing when a part is unreadable or the angle is beyond `limit`.
std::optional<double> GpsDegrees(const Exiv2::ExifData& exif, const char* key, const char* refKey, char negative,
                                 double limit) {
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end() || it->count() < 1 || it->count() > 3) return std::nullopt;
    if (it->typeId() != Exiv2::unsignedRational && it->typeId() != Exiv2::signedRational) return std::nullopt;
    double degrees = 0, unit = 1;
    for (long i = 0; i < it->count(); ++i, unit *= 60) {
        const Exiv2::Rational r = it->toRational(i);
        if (r.second <= 0 || r.first < 0) return std::nullopt;
        degrees += static_cast<double>(r.first) / r.second / unit;
    }
    if (degrees > limit) return std::nullopt;
    const auto ref = exif.findKey(Exiv2::ExifKey(refKey));
    if (ref != exif.end() && ref->toString().starts_with(negative)) degrees = -degrees;
    return degrees;
}

std::string RawBytes(const Exiv2::ExifData& exif, const char* key) {
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end() || it->size() <= 0) return {};
    std::string bytes(static_cast<size_t>(it->size()), '\0');
    it->copy(reinterpret_cast<Exiv2::byte*>(bytes.data()), Exiv2::littleEndian);
    return bytes;
}

ExifCaptionTags ReadCaptionTags(const Exiv2::ExifData& exif) {
    ExifCaptionTags tags;
    tags.fNumber = RationalTag(exif, "Exif.Photo.FNumber");
    tags.focalLength = RationalTag(exif, "Exif.Photo.FocalLength");
    tags.exposureTime = RationalTag(exif, "Exif.Photo.ExposureTime");
    const auto program = exif.findKey(Exiv2::ExifKey("Exif.Photo.ExposureProgram"));
    if (program != exif.end() && program->count() == 1 && program->typeId() == Exiv2::unsignedShort)
        tags.exposureProgram = static_cast<int>(program->toLong());
    tags.latitude = GpsDegrees(exif, "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef", 'S', 90);
    tags.longitude = GpsDegrees(exif, "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef", 'W', 180);
    tags.userComment = RawBytes(exif, "Exif.Photo.UserComment");
    tags.xpComment = RawBytes(exif, "Exif.Image.XPComment");
    return tags;
}

// exiv2 keeps the entries of a damaged block that no reader can use: one
// whose type no TIFF reader knows (stray bytes, e.g. tag 0 of type 0) and one
// emptied because its value lay past the end. Written into a TIFF's own
// directory, libtiff refuses the first and complains of the second.
bool IsUnusable(const Exiv2::Exifdatum& d) {
    return d.typeId() < Exiv2::unsignedByte || d.typeId() > Exiv2::tiffIfd || d.size() == 0;
}

void ReadExif(const Exiv2::ExifData& read, ExifInfo& info) {
    Exiv2::ExifData exif = read;
    for (auto it = exif.begin(); it != exif.end();) it = IsUnusable(*it) ? exif.erase(it) : std::next(it);
    if (exif.empty()) return;
    info.present = true;
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    info.blob.assign(blob.begin(), blob.end());
    const auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (orientation != exif.end() && orientation->count() > 0) {
        const long v = orientation->toLong();
        info.orientation = v >= 1 && v <= 8 ? static_cast<int>(v) : 0;
    }
    const auto taken = exif.findKey(Exiv2::ExifKey("Exif.Photo.DateTimeOriginal"));
    if (taken != exif.end()) info.dateTimeOriginal = taken->toString();
    info.captionTags = ReadCaptionTags(exif);
    Exiv2::ExifThumbC thumb(exif);
    const Exiv2::DataBuf data = thumb.copy();
    if (data.size_ > 0 && std::string(thumb.mimeType()) == "image/jpeg")
        info.thumbnail.assign(data.pData_, data.pData_ + data.size_);
}

void ReadIptc(const Exiv2::IptcData& iptc, std::vector<IptcRecord>& records) {
    for (const Exiv2::Iptcdatum& d : iptc) {
        IptcRecord r;
        r.record = static_cast<uint8_t>(d.record());
        r.dataset = static_cast<uint8_t>(d.tag());
        std::vector<uint8_t> bytes(static_cast<size_t>(d.size()));
        if (!bytes.empty()) d.copy(bytes.data(), Exiv2::bigEndian);
        r.value.assign(bytes.begin(), bytes.end());
        records.push_back(std::move(r));
    }
}

}  // namespace

void ReadMetadata(const std::string& path, IOParams& params) {
    try {
        const std::unique_ptr<Exiv2::Image> image = Open(path);
        try {
            image->readMetadata();
        } catch (const Exiv2::AnyError&) {
            // exiv2 gives up on a PNG whose eXIf chunk it cannot parse; the
            // chunk may still be read past a header in front of it.
            if (image->imageType() != Exiv2::ImageType::png) throw;
            ExifInfo exif;
            ReadExif(SalvagedPngExif(path), exif);
            params.exif = std::move(exif);
            return;
        }
        ExifInfo exif;
        if (image->imageType() == Exiv2::ImageType::tiff)
            ReadExif(WithoutTiffStructure(image->exifData()), exif);
        else if (image->imageType() == Exiv2::ImageType::jpeg)
            ReadExif(SalvagedJpegExif(path, image->exifData()), exif);
        else if (image->imageType() == Exiv2::ImageType::png && image->exifData().empty())
            ReadExif(SalvagedPngExif(path), exif);
        else
            ReadExif(image->exifData(), exif);
        std::vector<IptcRecord> iptc;
        ReadIptc(image->iptcData(), iptc);
        params.exif = std::move(exif);
        params.iptc = std::move(iptc);
        if (image->imageType() == Exiv2::ImageType::jpeg) params.comment = image->comment();
        params.xmp = image->xmpPacket();
    } catch (const std::exception&) {
        // Unreadable metadata is dropped; the image itself stays usable.
    }
}

bool CarriesMetadata(FileFormat format) {
    return format == FileFormat::JPEG || format == FileFormat::PNG || format == FileFormat::TIFF ||
           format == FileFormat::WEBP;
}

bool ReadsMetadata(FileFormat format) {
    return CarriesMetadata(format) || format == FileFormat::TIFF || format == FileFormat::JP2;
}

namespace {

Exiv2::ExifData ComposedExifData(const IOParams& params, int width, int height, bool withThumbnail) {
    Exiv2::ExifData exif;
    if (!params.exif.blob.empty())
        Exiv2::ExifParser::decode(exif, params.exif.blob.data(), static_cast<uint32_t>(params.exif.blob.size()));
    if (params.exif.orientation > 0) exif["Exif.Image.Orientation"] = static_cast<uint16_t>(params.exif.orientation);
    if (!params.exif.dateTimeOriginal.empty()) exif["Exif.Photo.DateTimeOriginal"] = params.exif.dateTimeOriginal;
    // The source's dimensions no longer describe a resized picture.
    exif["Exif.Photo.PixelXDimension"] = static_cast<uint32_t>(width);
    exif["Exif.Photo.PixelYDimension"] = static_cast<uint32_t>(height);
    Exiv2::ExifThumb thumb(exif);
    thumb.erase();
    if (withThumbnail && !params.exif.thumbnail.empty())
        thumb.setJpegThumbnail(params.exif.thumbnail.data(), static_cast<long>(params.exif.thumbnail.size()),
                               Exiv2::URational(72, 1), Exiv2::URational(72, 1), 2);
    if (params.dpiX > 0 && params.dpiY > 0) {
        exif["Exif.Image.XResolution"] = Exiv2::URational(static_cast<uint32_t>(params.dpiX), 1);
        exif["Exif.Image.YResolution"] = Exiv2::URational(static_cast<uint32_t>(params.dpiY), 1);
        exif["Exif.Image.ResolutionUnit"] = static_cast<uint16_t>(2);  // inch
    }
    return exif;
}

}  // namespace

std::vector<uint8_t> ComposeExif(const IOParams& params, int width, int height) {
    InitExiv2();
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, ComposedExifData(params, width, height, true));
    return {blob.begin(), blob.end()};
}

void ReadExifBlock(std::span<const uint8_t> tiffData, ExifInfo& info) {
    try {
        InitExiv2();
        Exiv2::ExifData exif;
        Exiv2::ExifParser::decode(exif, tiffData.data(), static_cast<uint32_t>(tiffData.size()));
        ExifInfo read;
        ReadExif(exif, read);
        info = std::move(read);
    } catch (const std::exception&) {
    }
}

namespace {

// The parts of the metadata in the order they are left out when exiv2 will
// not write them all: the XMP packet is the part most often refused (editors
// write packets the XMP toolkit does not parse), the EXIF block the one most
// worth keeping.
enum Part { kXmp, kMakerNotes, kIptc, kExif, kParts };
const char* const kPartNames[kParts] = {"XMP packet", "maker notes", "IPTC data", "EXIF data"};
using Kept = std::array<bool, kParts>;

bool IsMakerNote(const Exiv2::Exifdatum& d) {
    return d.key() == "Exif.Photo.MakerNote" || d.groupName() == "MakerNote" ||
           Exiv2::ExifTags::isMakerGroup(d.groupName());
}

bool HasMakerNotes(const IOParams& params) {
    if (params.exif.blob.empty()) return false;
    try {
        Exiv2::ExifData exif;
        Exiv2::ExifParser::decode(exif, params.exif.blob.data(), static_cast<uint32_t>(params.exif.blob.size()));
        return std::any_of(exif.begin(), exif.end(), IsMakerNote);
    } catch (const std::exception&) {
        return false;
    }
}

Exiv2::IptcData ComposedIptc(const IOParams& params) {
    Exiv2::IptcData iptc;
    for (const IptcRecord& r : params.iptc) {
        std::unique_ptr<Exiv2::Value> value =
            Owned(Exiv2::Value::create(Exiv2::IptcDataSets::dataSetType(r.dataset, r.record)));
        if (value->read(reinterpret_cast<const Exiv2::byte*>(r.value.data()), static_cast<long>(r.value.size()),
                        Exiv2::bigEndian) != 0) {
            value = Owned(Exiv2::Value::create(Exiv2::undefined));
            value->read(reinterpret_cast<const Exiv2::byte*>(r.value.data()), static_cast<long>(r.value.size()),
                        Exiv2::bigEndian);
        }
        iptc.add(Exiv2::IptcKey(r.dataset, r.record), value.get());
    }
    return iptc;
}

// What exiv2 said: the error's own text, else what it logged on the way,
// else its error code.
std::string Exiv2Words(const char* what, int code) {
    std::string words = what ? what : "";
    const std::string& logged = LastExiv2Message();
    if (!logged.empty() && words.find(logged) == std::string::npos)
        words += words.empty() ? logged : " (" + logged + ")";
    return words.empty() ? "error code " + std::to_string(code) : words;
}

// The encoded file with the kept parts written into it by exiv2, working in
// memory; nothing when exiv2 refuses, with `error` naming the call and its
// words. Raises ProfileRefused when the colour profile is what exiv2
// refuses: no part can be written into the file while it holds it.
std::optional<std::vector<uint8_t>> TryWrite(std::span<const uint8_t> file, const IOParams& params, int width,
                                             int height, const Kept& kept, std::string& error) {
    const char* call = "ImageFactory::open";
    auto fail = [&](const char* what, int code) {
        error = std::string("exiv2 ") + call + ": " + Exiv2Words(what, code);
        return std::nullopt;
    };
    try {
        LastExiv2Message().clear();
        const std::unique_ptr<Exiv2::Image> image =
            Owned(Exiv2::ImageFactory::open(file.data(), static_cast<long>(file.size())));
        if (!image) return fail("not a file it can write into", 0);
        call = "readMetadata";
        image->readMetadata();
        Exiv2::ExifData exif;
        if (kept[kExif]) {
            call = "ExifParser::decode";
            // In a TIFF, exiv2 would put the thumbnail in a second directory
            // without the tags every TIFF directory needs, and readers refuse
            // the file; the TIFF's own picture serves as its preview.
            exif = ComposedExifData(params, width, height, image->imageType() != Exiv2::ImageType::tiff);
            if (!kept[kMakerNotes])
                for (auto it = exif.begin(); it != exif.end();) it = IsMakerNote(*it) ? exif.erase(it) : std::next(it);
        }
        call = "setExifData";
        image->setExifData(exif);
        call = "setIptcData";
        image->setIptcData(kept[kIptc] ? ComposedIptc(params) : Exiv2::IptcData());
        image->clearXmpPacket();
        image->clearXmpData();
        if (kept[kXmp]) {
            // Written as read, not re-serialised from exiv2's parse of it;
            // setXmpPacket refuses a packet the XMP toolkit cannot parse.
            call = "setXmpPacket";
            image->setXmpPacket(params.xmp);
            image->writeXmpFromPacket(true);
        }
        call = "writeMetadata";
        image->writeMetadata();
        Exiv2::BasicIo& io = image->io();
        if (io.open() != 0) return fail("cannot read back what it wrote", 0);
        const long size = io.size();
        const Exiv2::DataBuf written = io.read(size);
        io.close();
        if (written.size_ != size) return fail("cannot read back what it wrote", 0);
        return std::vector<uint8_t>(written.pData_, written.pData_ + written.size_);
    } catch (const Exiv2::AnyError& e) {
        if (e.code() == Exiv2::kerInvalidIccProfile)
            throw ProfileRefused(std::string("exiv2 ") + call + ": " + Exiv2Words(e.what(), e.code()));
        return fail(e.what(), e.code());
    } catch (const std::bad_alloc&) {
        return fail("out of memory", 0);
    } catch (const std::exception& e) {
        return fail(e.what(), 0);
    }
}

}  // namespace

std::vector<uint8_t> WriteMetadata(std::span<const uint8_t> file, const IOParams& params, int width, int height,
                                   std::vector<DroppedPart>& dropped) {
    InitExiv2();
    Kept kept{!params.xmp.empty(), params.exif.present && HasMakerNotes(params), !params.iptc.empty(),
              params.exif.present};
    std::string error;
    std::optional<std::vector<uint8_t>> written = TryWrite(file, params, width, height, kept, error);
    if (written) return std::move(*written);

    // Parts are left out in order until exiv2 writes the rest; each keeps
    // the error of the last attempt that held it.
    std::vector<std::pair<Part, std::string>> left;
    for (const Part part : {kXmp, kMakerNotes, kIptc, kExif}) {
        if (!kept[part]) continue;
        kept[part] = false;
        left.emplace_back(part, error);
        if ((written = TryWrite(file, params, width, height, kept, error))) break;
    }
    if (written) {
        // The last part left out made the difference; those before it may not
        // be to blame and go back in one by one. Maker notes live in the
        // EXIF block and go with it.
        for (size_t i = 0; i + 1 < left.size();) {
            const Part part = left[i].first;
            if (part == kMakerNotes && !kept[kExif]) {
                left.erase(left.begin() + static_cast<long>(i));
                continue;
            }
            kept[part] = true;
            std::string again;
            if (auto more = TryWrite(file, params, width, height, kept, again)) {
                written = std::move(more);
                left.erase(left.begin() + static_cast<long>(i));
            } else {
                kept[part] = false;
                left[i].second = again;
                ++i;
            }
        }
    }
    for (const auto& [part, reason] : left) dropped.push_back({kPartNames[part], reason});
    // exiv2 cannot write into the file at all: it goes as the encoder made it.
    if (!written) return {file.begin(), file.end()};
    return std::move(*written);
}

bool ExifResolution(std::span<const uint8_t> tiffData, int& dpiX, int& dpiY) {
    try {
        InitExiv2();
        Exiv2::ExifData exif;
        Exiv2::ExifParser::decode(exif, tiffData.data(), static_cast<uint32_t>(tiffData.size()));
        // Without a unit tag EXIF means inches.
        long unit = 2;
        const auto unitTag = exif.findKey(Exiv2::ExifKey("Exif.Image.ResolutionUnit"));
        if (unitTag != exif.end() && unitTag->count() > 0) unit = unitTag->toLong();
        if (unit != 2 && unit != 3) return false;
        const double factor = unit == 3 ? 2.54 : 1.0;
        int dpi[2] = {0, 0};
        const char* const keys[2] = {"Exif.Image.XResolution", "Exif.Image.YResolution"};
        for (int i = 0; i < 2; ++i) {
            const auto tag = exif.findKey(Exiv2::ExifKey(keys[i]));
            if (tag == exif.end() || tag->count() == 0) return false;
            const Exiv2::Rational r = tag->toRational(0);
            if (r.first <= 0 || r.second <= 0) return false;
            const double value = std::round(static_cast<double>(r.first) / r.second * factor);
            // More than a JFIF header can hold is taken for a damaged tag.
            if (value < 1 || value > 65535) return false;
            dpi[i] = static_cast<int>(value);
        }
        dpiX = dpi[0];
        dpiY = dpi[1];
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<uint8_t> ReadExifThumbnail(const std::string& path) {
    try {
        const std::unique_ptr<Exiv2::Image> image = Open(path);
        image->readMetadata();
        Exiv2::ExifThumbC thumb(image->exifData());
        const Exiv2::DataBuf data = thumb.copy();
        if (data.size_ > 0 && std::string(thumb.mimeType()) == "image/jpeg")
            return {data.pData_, data.pData_ + data.size_};
    } catch (const std::exception&) {
    }
    return {};
}

}  // namespace mirovane::codecs
