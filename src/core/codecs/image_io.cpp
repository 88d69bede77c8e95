/*
 * Chooses a format and its codec, then reads and writes images through that codec's load,
 * loadParameters, loadSize and save entries. A read resolves the format from the caller's value,
 * then the extension, then the first bytes of the file. Loading checks for cancellation and that
 * the path names a regular file, decodes into a local Raster and IOParams, reads metadata, and
 * only then replaces the WorkImage's content, so a failed decode leaves the image as it was.
 * Saving encodes into an unnamed NewFile in the target's folder, retries once without a colour
 * profile when the codec refuses it, and writes the metadata into the encoded bytes. Errors are
 * reworded to name the target path, and SaveImage then commits the file.
 */
#include "core/codecs/image_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "core/codecs/codec.h"
#include "core/codecs/metadata.h"
#include "core/common/cancel.h"
#include "core/common/errors.h"
#include "core/common/text.h"

namespace mirovane {

namespace {

// Maps each format to its codec object. Unknown, and any value outside the listed cases, falls out
// of the switch and raises ImageError.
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

// The order in which DetectFormat offers the file's first bytes to the codecs; the first codec
// that claims them wins.
constexpr FileFormat kAllFormats[] = {FileFormat::JPEG, FileFormat::PNG,  FileFormat::TIFF,
                                      FileFormat::GIF,  FileFormat::BMP,  FileFormat::JP2,
                                      FileFormat::WEBP, FileFormat::HEIF, FileFormat::AVIF};

// The format to read `path` with: the caller's, else the extension's, else
// (for names without a known extension) the content's.
FileFormat ReadFormat(const std::string& path, FileFormat format) {
    if (format == FileFormat::Unknown) format = FormatFromExtension(path);
    // Content sniffing runs only when the extension gives nothing. A file named .png that holds
    // JPEG data is therefore handed to the PNG codec.
    if (format == FileFormat::Unknown) format = DetectFormat(path);
    if (format == FileFormat::Unknown) throw ImageError("not an image format this program reads", path);
    return format;
}

void RequireRegularFile(const std::string& path) {
    std::error_code ec;
    // The error_code overload keeps a missing path or a permission failure from throwing
    // filesystem_error; every such failure is reported as "file not found" with ENOENT. status
    // follows symlinks, so a link to a regular file is accepted.
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status))
        throw ImageError("file not found", path, std::make_error_code(std::errc::no_such_file_or_directory));
    // Directories, devices and FIFOs are rejected here, before any codec opens the path.
    if (!std::filesystem::is_regular_file(status)) throw ImageError("not a regular file", path);
}

}  // namespace

FileFormat FormatFromExtension(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // The dot must come after the last slash. "dir.v2/file" has no extension and gives Unknown,
    // instead of treating "v2/file" as one.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return FileFormat::Unknown;
    // Lower-cased, so "PHOTO.JPG" gives JPEG. Only the part after the last dot counts: "a.tar.gz"
    // yields "gz", which is Unknown.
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
    // An unreadable file gives Unknown rather than an error; ReadFormat then raises "not an image
    // format".
    if (!f) return FileFormat::Unknown;
    uint8_t head[16] = {};
    // Reads up to 16 bytes. Only the n bytes actually read are passed on, so a 5-byte file shows
    // each sniffer 5 bytes, not 11 trailing zeros.
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    for (FileFormat format : kAllFormats)
        if (CodecOf(format).sniff({head, n})) return format;
    return FileFormat::Unknown;
}

// The same extensions as the table's outputExtension. Unknown gives an empty string.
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
    // No format given: it is chosen from the extension or the content.
    LoadImage(path, image, FileFormat::Unknown);
}

void LoadImage(const std::string& path, WorkImage& image, FileFormat format) {
    // An empty MinimumSize converts to false, so the file is decoded at full size.
    LoadImage(path, image, format, {});
}

void LoadImage(const std::string& path, WorkImage& image, FileFormat format, const MinimumSize& minimumSize) {
    // Cancellation is checked before any file access.
    ThrowIfStopped(path);
    RequireRegularFile(path);
    format = ReadFormat(path, format);
    Raster raster;
    IOParams params;
    params.fileFormat = format;
    // Only JPEG has a reduced decode. Other formats ignore minimumSize and load in full.
    if (minimumSize && format == FileFormat::JPEG)
        codecs::LoadJpegReduced(path, image.location, raster, params, minimumSize);
    else
        CodecOf(format).load(path, image.location, raster, params);
    // Some libraries decode in one call that cannot be interrupted.
    ThrowIfStopped(path);
    // Metadata is read after the pixels, and only for formats whose metadata reader applies.
    if (codecs::ReadsMetadata(format)) codecs::ReadMetadata(path, params);
    // The old content is discarded only here, after every step that can throw has succeeded.
    image.Clear();
    image.raster() = std::move(raster);
    image.params = std::move(params);
}

IOParams LoadParameters(const std::string& path) {
    RequireRegularFile(path);
    const FileFormat format = ReadFormat(path, FileFormat::Unknown);
    IOParams params;
    params.fileFormat = format;
    // The codec reads the header only; no pixels are decoded and no cancellation check is made.
    CodecOf(format).loadParameters(path, params);
    if (codecs::ReadsMetadata(format)) codecs::ReadMetadata(path, params);
    return params;
}

uint64_t DecodedBytes(const std::string& path) {
    try {
        RequireRegularFile(path);
        int64_t width = 0, height = 0;
        CodecOf(ReadFormat(path, FileFormat::Unknown)).loadSize(path, width, height);
        // A zero or negative dimension gives 0, the same as an unreadable header.
        if (width <= 0 || height <= 0) return 0;
        // The product is taken in uint64_t; 6000 x 4000 gives 96,000,000 bytes.
        return static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
    } catch (const CoreError&) {
        // Any CoreError, the unknown format included, gives 0 here; the actual load will raise it.
        return 0;
    }
}

Raster LoadThumbnail(const std::string& path, int maxWidth, int maxHeight) {
    RequireRegularFile(path);
    const FileFormat format = ReadFormat(path, FileFormat::Unknown);
    if (format == FileFormat::JPEG) {
        // An empty result means there is no EXIF thumbnail; a broken one is caught below. Either
        // way the JPEG falls back to a DCT-scaled decode.
        const std::vector<uint8_t> thumb = codecs::ReadExifThumbnail(path);
        if (!thumb.empty()) {
            try {
                // The embedded thumbnail is returned at its own size; the caller resamples.
                return codecs::DecodeJpegFromMemory(thumb, path + " (EXIF thumbnail)");
            } catch (const ImageError&) {
                // A broken embedded thumbnail: fall back to the image itself.
            }
        }
        return codecs::LoadJpegScaled(path, maxWidth, maxHeight);
    }
    // Other formats have no cheap path and are loaded in full.
    WorkImage image;
    LoadImage(path, image, format);
    return std::move(image.raster());
}

namespace {

// Larger profiles are device links or damaged: they would outweigh most
// pictures they came with.
constexpr size_t kLargestProfile = 4u << 20;

// Raises again an error met while writing `written` (the file's temporary
// path, or its folder), told about the target path the user knows.
[[noreturn]] void ThrowAboutTarget(const CoreError& e, const std::string& written, const std::string& target) {
    std::string reason = e.Reason();
    // An empty `written` would match at every position and loop forever, so the replacement is
    // skipped for it. Otherwise every occurrence of the temporary path becomes the target path.
    if (!written.empty())
        for (size_t at; (at = reason.find(written)) != std::string::npos;) reason.replace(at, written.size(), target);
    // The system error code survives the rewording.
    throw ImageError(reason, target, e.SystemError());
}

// errno values only a write into a file leaves.
bool IsWriteError(int error) {
    // Full disk, exceeded quota, file too large, I/O error and read-only file system.
    return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO || error == EROFS;
}

}  // namespace

EncodedFile EncodeImageFile(const std::string& path, const WorkImage& image, FileFormat format) {
    // An empty image is refused before any file is created.
    if (image.Empty()) throw ImageError("no image to save", path);
    if (format == FileFormat::Unknown) format = FormatFromExtension(path);
    if (format == FileFormat::Unknown) format = image.params.fileFormat;
    // The format is chosen in order: the caller's, the path's extension, the format the image was
    // loaded from, then JPEG. For "out" with no extension and an image loaded from PNG, the result
    // is PNG.
    if (format == FileFormat::Unknown) format = FileFormat::JPEG;
    const codecs::Codec& codec = CodecOf(format);

    const std::filesystem::path target(path);
    std::optional<NewFile> file;
    try {
        // The unnamed file is made in the target's own folder, "." for a bare name. A failure
        // there is reworded to name the target; `{}` means there is no temporary path to replace.
        file.emplace(target.has_parent_path() ? target.parent_path() : std::filesystem::path("."));
    } catch (const CoreError& e) {
        ThrowAboutTarget(e, {}, path);
    }
    std::vector<DroppedPart> dropped;
    // Cleared so that an errno found after a failure was set by this encode, not left over from
    // earlier.
    errno = 0;
    // The parameters as given, or a copy without the colour profile once it
    // has to be left out.
    const IOParams* params = &image.params;
    std::optional<IOParams> withoutProfile;
    // Copies the parameters once, clears the copy's profile and points `params` at it. Every later
    // use then sees the version without a profile, and the reason is recorded in `dropped`.
    auto dropProfile = [&](const std::string& reason) {
        dropped.push_back({"colour profile", reason});
        withoutProfile = *params;
        withoutProfile->iccProfile.clear();
        params = &*withoutProfile;
    };
    if (params->iccProfile.size() > kLargestProfile)
        dropProfile("it is " + std::to_string(params->iccProfile.size() >> 20) + " MB, more than the " +
                    std::to_string(kLargestProfile >> 20) + " MB kept");
    // Metadata is written only when the format can carry it and the image has EXIF, IPTC or XMP.
    const bool metadata =
        codecs::CarriesMetadata(format) && (params->exif.present || !params->iptc.empty() || !params->xmp.empty());
    try {
        // At most two passes. A refusal with a profile drops it and retries; a second refusal
        // finds the profile empty and rethrows.
        for (;;) {
            try {
                // Writes the encoded image to the temporary path; a retry writes it again from the
                // start.
                codec.save(file->WritePath(), image.raster(), *params);
                // The metadata goes into the encoded bytes before the file
                // has a name: a failure at any point leaves no file behind.
                if (metadata)
                    file->SetContent(
                        codecs::WriteMetadata(file->Content(), *params, image.Width(), image.Height(), dropped));
                break;
            } catch (const ProfileRefused& e) {
                if (params->iccProfile.empty()) throw;
                dropProfile(e.Reason());
            }
        }
    } catch (const CancelledError&) {
        // A cancellation passes through as it is, not reworded as a write error.
        throw;
    } catch (const CoreError& e) {
        // A library that met a failed write says so in its own words, or
        // guesses; the system's reason is still in errno.
        const int error = errno;
        if (!e.SystemError() && IsWriteError(error))
            ThrowAboutTarget(ImageError(std::string("cannot write the file: ") + std::strerror(error), {},
                                        std::error_code(error, std::generic_category())),
                             {}, path);
        // Any other error keeps its reason, with the temporary path replaced by the target path.
        ThrowAboutTarget(e, file->WritePath(), path);
    }
    // The file is handed over without a name; nothing is visible at `path` until it is committed.
    return {std::move(*file), std::move(dropped)};
}

std::vector<DroppedPart> SaveImage(const std::string& path, const WorkImage& image, FileFormat format) {
    // Encoding failures already name the target path, so only the commit needs rewording here.
    EncodedFile encoded = EncodeImageFile(path, image, format);
    try {
        // Turns the encoded file into `path`; a failure is reworded to name the target, not the
        // temporary path.
        encoded.file.Commit(path, true);
    } catch (const CoreError& e) {
        ThrowAboutTarget(e, encoded.file.WritePath(), path);
    }
    return std::move(encoded.dropped);
}

}  // namespace mirovane
