#include "core/codecs/image_io.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "core/codecs/codec.h"
#include "core/codecs/metadata.h"
#include "core/common/cancel.h"
#include "core/common/errors.h"
#include "core/common/text.h"

namespace mirovane {

namespace {

const codecs::Codec& CodecOf(FileFormat format) {
    switch (format) {
        case FileFormat::JPEG:
            return codecs::JpegCodec();
        case FileFormat::PNG:
            return codecs::PngCodec();
        case FileFormat::TIFF:
            return codecs::TiffCodec();
        case FileFormat::GIF:
            return codecs::GifCodec();
        case FileFormat::BMP:
            return codecs::BmpCodec();
        case FileFormat::JP2:
            return codecs::Jp2Codec();
        case FileFormat::WEBP:
            return codecs::WebpCodec();
        case FileFormat::HEIF:
            return codecs::HeifCodec();
        case FileFormat::AVIF:
            return codecs::AvifCodec();
        case FileFormat::Unknown:
            break;
    }
    throw ImageError("Unknown image file format");
}

constexpr FileFormat kAllFormats[] = {FileFormat::JPEG, FileFormat::PNG,  FileFormat::TIFF,
                                      FileFormat::GIF,  FileFormat::BMP,  FileFormat::JP2,
                                      FileFormat::WEBP, FileFormat::HEIF, FileFormat::AVIF};

// The format to read `path` with: the caller's, else the extension's, else
// (for names without a known extension) the content's.
FileFormat ReadFormat(const std::string& path, FileFormat format) {
    if (format == FileFormat::Unknown) format = FormatFromExtension(path);
    if (format == FileFormat::Unknown) format = DetectFormat(path);
    if (format == FileFormat::Unknown) throw ImageError("not an image format this program reads", path);
    return format;
}

void RequireRegularFile(const std::string& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status))
        throw ImageError("file not found", path, std::make_error_code(std::errc::no_such_file_or_directory));
    if (!std::filesystem::is_regular_file(status)) throw ImageError("not a regular file", path);
}

}  // namespace

FileFormat FormatFromExtension(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return FileFormat::Unknown;
    const std::string ext = AsciiLower(path.substr(dot + 1));
    if (ext == "jpg" || ext == "jpeg" || ext == "jpe") return FileFormat::JPEG;
    if (ext == "png") return FileFormat::PNG;
    if (ext == "tif" || ext == "tiff") return FileFormat::TIFF;
    if (ext == "gif") return FileFormat::GIF;
    if (ext == "bmp") return FileFormat::BMP;
    if (ext == "jp2") return FileFormat::JP2;
    if (ext == "webp") return FileFormat::WEBP;
    if (ext == "heic" || ext == "heif") return FileFormat::HEIF;
    if (ext == "avif") return FileFormat::AVIF;
    return FileFormat::Unknown;
}

FileFormat DetectFormat(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return FileFormat::Unknown;
    uint8_t head[16] = {};
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    for (FileFormat format : kAllFormats)
        if (CodecOf(format).sniff({head, n})) return format;
    return FileFormat::Unknown;
}

std::string ExtensionOf(FileFormat format) {
    switch (format) {
        case FileFormat::JPEG:
            return ".jpg";
        case FileFormat::PNG:
            return ".png";
        case FileFormat::TIFF:
            return ".tif";
        case FileFormat::GIF:
            return ".gif";
        case FileFormat::BMP:
            return ".bmp";
        case FileFormat::JP2:
            return ".jp2";
        case FileFormat::WEBP:
            return ".webp";
        case FileFormat::HEIF:
            return ".heic";
        case FileFormat::AVIF:
            return ".avif";
        case FileFormat::Unknown:
            break;
    }
    return "";
}

void LoadImage(const std::string& path, WorkImage& image) {
    LoadImage(path, image, FileFormat::Unknown);
}

void LoadImage(const std::string& path, WorkImage& image, FileFormat format) {
    LoadImage(path, image, format, {});
}

void LoadImage(const std::string& path, WorkImage& image, FileFormat format, const MinimumSize& minimumSize) {
    ThrowIfStopped(path);
    RequireRegularFile(path);
    format = ReadFormat(path, format);
    Raster raster;
    IOParams params;
    params.fileFormat = format;
    if (minimumSize && format == FileFormat::JPEG)
        codecs::LoadJpegReduced(path, image.location, raster, params, minimumSize);
    else
        CodecOf(format).load(path, image.location, raster, params);
    // Some libraries decode in one call that cannot be interrupted.
    ThrowIfStopped(path);
    if (codecs::ReadsMetadata(format)) codecs::ReadMetadata(path, params);
    image.Clear();
    image.raster() = std::move(raster);
    image.params = std::move(params);
}

IOParams LoadParameters(const std::string& path) {
    RequireRegularFile(path);
    const FileFormat format = ReadFormat(path, FileFormat::Unknown);
    IOParams params;
    params.fileFormat = format;
    CodecOf(format).loadParameters(path, params);
    if (codecs::ReadsMetadata(format)) codecs::ReadMetadata(path, params);
    return params;
}

uint64_t DecodedBytes(const std::string& path) {
    try {
        RequireRegularFile(path);
        int64_t width = 0, height = 0;
        CodecOf(ReadFormat(path, FileFormat::Unknown)).loadSize(path, width, height);
        if (width <= 0 || height <= 0) return 0;
        return static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
    } catch (const CoreError&) {
        return 0;
    }
}

Raster LoadThumbnail(const std::string& path, int maxWidth, int maxHeight) {
    RequireRegularFile(path);
    const FileFormat format = ReadFormat(path, FileFormat::Unknown);
    if (format == FileFormat::JPEG) {
        const std::vector<uint8_t> thumb = codecs::ReadExifThumbnail(path);
        if (!thumb.empty()) {
            try {
                return codecs::DecodeJpegFromMemory(thumb, path + " (EXIF thumbnail)");
            } catch (const ImageError&) {
                // A broken embedded thumbnail: fall back to the image itself.
            }
        }
        return codecs::LoadJpegScaled(path, maxWidth, maxHeight);
    }
    WorkImage image;
    LoadImage(path, image, format);
    return std::move(image.raster());
}

NewFile EncodeImageFile(const std::string& path, const WorkImage& image, FileFormat format) {
    if (image.Empty()) throw ImageError(path + ": no image to save");
    if (format == FileFormat::Unknown) format = FormatFromExtension(path);
    if (format == FileFormat::Unknown) format = image.params.fileFormat;
    if (format == FileFormat::Unknown) format = FileFormat::JPEG;
    const codecs::Codec& codec = CodecOf(format);

    const std::filesystem::path target(path);
    std::optional<NewFile> file;
    try {
        file.emplace(target.has_parent_path() ? target.parent_path() : std::filesystem::path("."));
    } catch (const FileError& e) {
        throw ImageError(path + ": " + e.what());
    }
    try {
        codec.save(file->WritePath(), image.raster(), image.params);
        if (codecs::CarriesMetadata(format) &&
            (image.params.exif.present || !image.params.iptc.empty() || !image.params.xmp.empty()))
            codecs::WriteMetadata(file->WritePath(), image.params, image.Width(), image.Height());
    } catch (const ImageError& e) {
        // The writers name the file they wrote; the user knows it by its target.
        std::string what = e.what();
        if (const size_t at = what.find(file->WritePath()); at != std::string::npos)
            what.replace(at, file->WritePath().size(), path);
        throw ImageError(what);
    }
    return std::move(*file);
}

void SaveImage(const std::string& path, const WorkImage& image, FileFormat format) {
    NewFile file = EncodeImageFile(path, image, format);
    try {
        file.Commit(path, true);
    } catch (const FileError& e) {
        throw ImageError(path + ": " + e.what());
    }
}

}  // namespace mirovane
