#include "core/codecs/image_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/codecs/codec.h"
#include "core/codecs/metadata.h"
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
        case FileFormat::Unknown:
            break;
    }
    throw ImageError("Unknown image file format");
}

constexpr FileFormat kAllFormats[] = {FileFormat::JPEG, FileFormat::PNG, FileFormat::TIFF,
                                      FileFormat::GIF,  FileFormat::BMP, FileFormat::JP2};

// The format to read `path` with: the caller's, else the extension's, else
// (for names without a known extension) the content's.
FileFormat ReadFormat(const std::string& path, FileFormat format) {
    if (format == FileFormat::Unknown) format = FormatFromExtension(path);
    if (format == FileFormat::Unknown) format = DetectFormat(path);
    if (format == FileFormat::Unknown) throw ImageError("not an image format this program reads", path);
    return format;
}

// The umask new files get, read without changing it (umask() itself would
// open a window in which other threads create files with the wrong mode).
mode_t ProcessUmask() {
    static const mode_t mask = [] {
        if (FILE* f = std::fopen("/proc/self/status", "r")) {
            char line[256];
            unsigned value = 0;
            bool found = false;
            while (!found && std::fgets(line, sizeof line, f)) found = std::sscanf(line, "Umask: %o", &value) == 1;
            std::fclose(f);
            if (found) return static_cast<mode_t>(value);
        }
        const mode_t m = umask(022);
        umask(m);
        return m;
    }();
    return mask;
}

void RequireRegularFile(const std::string& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) throw ImageError("file not found", path, std::make_error_code(std::errc::no_such_file_or_directory));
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
    RequireRegularFile(path);
    format = ReadFormat(path, format);
    Raster raster;
    IOParams params;
    params.fileFormat = format;
    if (minimumSize && format == FileFormat::JPEG)
        codecs::LoadJpegReduced(path, image.location, raster, params, minimumSize);
    else
        CodecOf(format).load(path, image.location, raster, params);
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

void SaveImage(const std::string& path, const WorkImage& image, FileFormat format) {
    if (image.Empty()) throw ImageError(path + ": no image to save");
    if (format == FileFormat::Unknown) format = FormatFromExtension(path);
    if (format == FileFormat::Unknown) format = image.params.fileFormat;
    if (format == FileFormat::Unknown) format = FileFormat::JPEG;
    const codecs::Codec& codec = CodecOf(format);

    // A temporary file beside the target, renamed over it only when complete.
    namespace fs = std::filesystem;
    const fs::path target(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // The name is cut so that the temporary one fits where the target fits.
    std::string tempName = ".";
    tempName += target.filename().string().substr(0, 200);
    tempName += ".XXXXXX";
    std::string temp = (folder / tempName).string();
    const int fd = mkstemp(temp.data());
    if (fd < 0) throw ImageError(path + ": cannot create a file in " + folder.string() + ": " + std::strerror(errno));
    fchmod(fd, 0666 & ~ProcessUmask());
    close(fd);
    try {
        codec.save(temp, image.raster(), image.params);
        if (codecs::CarriesMetadata(format) && (image.params.exif.present || !image.params.iptc.empty()))
            codecs::WriteMetadata(temp, image.params);
        if (std::rename(temp.c_str(), path.c_str()) != 0)
            throw ImageError(path + ": cannot replace the file: " + std::strerror(errno));
    } catch (...) {
        std::remove(temp.c_str());
        throw;
    }
}

}  // namespace mirovane
