#include "core/batch/zip_originals.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "core/common/cancel.h"
#include "core/common/errors.h"
#include "core/common/new_file.h"
#include "core/common/parallel.h"
#include "core/imagelist/image_list.h"

namespace mirovane {

const char* const kNoPhotos = "There is No Photos";

namespace fs = std::filesystem;

namespace {

constexpr int kLevel = 9;
constexpr int kMemLevel = 9;  // as the zip writer deflates

// Whether deflating the file at the archive's level makes it smaller; the
// compressed bytes are only counted. An unreadable file answers true so that
// the writer reports it when it reads it.
bool DeflatesSmaller(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return true;
    z_stream z{};
    if (deflateInit2(&z, kLevel, Z_DEFLATED, -MAX_WBITS, kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK) return true;
    std::vector<char> input(1 << 16);
    std::vector<unsigned char> output(1 << 16);
    uint64_t read = 0, written = 0;
    int flush = Z_NO_FLUSH;
    do {
        in.read(input.data(), static_cast<std::streamsize>(input.size()));
        const auto got = static_cast<uInt>(in.gcount());
        read += got;
        flush = in ? Z_NO_FLUSH : Z_FINISH;
        z.next_in = reinterpret_cast<Bytef*>(input.data());
        z.avail_in = got;
        do {
            z.next_out = output.data();
            z.avail_out = static_cast<uInt>(output.size());
            deflate(&z, flush);
            written += output.size() - z.avail_out;
        } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&z);
    return written < read;
}

std::string ZipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// Flushes the archive and its folder entry to the disk, so that a crash
// right after the command cannot leave a renamed but empty archive.
void SyncToDisk(const std::string& archivePath) {
    for (const fs::path& p : {fs::path(archivePath), fs::absolute(archivePath).parent_path()}) {
        const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ::fsync(fd);
        ::close(fd);
    }
}

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

void CloseProgress(zip_t*, double fraction, void* state) {
    (*static_cast<const ZipProgress*>(state))(fraction);
}

int CloseCancelled(zip_t*, void*) {
    return StopRequested() ? 1 : 0;
}

}  // namespace

std::string SuggestedBackupName(const std::tm& t) {
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "%02d%02d%02d%02d%02d", (t.tm_mon + 1) % 100, t.tm_mday % 100,
                  (t.tm_year + 1900) % 100, t.tm_hour % 100, t.tm_min % 100);
    return std::string("photo_backup_") + stamp;
}

std::string ZipEntryName(const std::string& sourcePath) {
    std::error_code ec;
    fs::path full = fs::absolute(fs::path(sourcePath), ec);
    if (ec) full = fs::path(sourcePath);
    std::string name;
    for (const fs::path& part : full.lexically_normal().relative_path()) {
        const std::string step = part.string();
        if (step.empty() || step == "." || step == "..") continue;
        if (!name.empty()) name += '/';
        name += step;
    }
    return name;
}

ZipOutcome ZipFiles(const std::vector<std::string>& sources, const std::string& archivePath,
                    const ZipProgress& progress) {
    std::vector<std::string> present;
    for (const std::string& source : sources) {
        std::error_code ec;
        if (fs::is_regular_file(source, ec)) present.push_back(source);
    }

    // The zip writer builds the new archive beside the name it opens, under
    // that name with a random suffix, and renames it onto that name when it
    // is complete. It opens a hidden name of ours (a second link to an
    // existing archive), so that what a process killed while zipping leaves
    // is known as a leftover and removed by the next; the finished archive
    // then takes the archive's name in one step.
    const fs::path folder = fs::path(archivePath).has_parent_path() ? fs::path(archivePath).parent_path() : ".";
    RemoveLeftovers(folder);
    std::optional<TemporaryName> working;
    try {
        working.emplace(folder, [&](const fs::path& name) {
            if (::link(archivePath.c_str(), name.c_str()) == 0) return true;
            std::error_code ec;
            if (errno == ENOENT) {
                if (!fs::exists(fs::symlink_status(name, ec))) return true;  // no archive yet: the name is free
                errno = EEXIST;
                return false;
            }
            if (errno == EEXIST) return false;
            // A file system without hard links: a copy of the archive.
            if (fs::copy_file(archivePath, name, ec)) return true;
            errno = ec.value();
            return false;
        });
    } catch (const std::exception& e) {
        throw FileError("Cannot open the archive " + archivePath + ": " + AsCoreError(e).Reason());
    }
    int code = 0;
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open(working->Path().c_str(), ZIP_CREATE, &code));
    if (!archive) throw FileError("Cannot open the archive " + archivePath + ": " + ZipErrorText(code));
    auto fail = [&](const std::string& what) {
        throw FileError(what + " " + archivePath + ": " + zip_strerror(archive.get()));
    };

    // Deciding deflate or store reads every file once; that runs on the
    // worker pool, the archive itself is written on this thread.
    std::vector<char> deflate(present.size(), 1);
    const int batch = std::max(1, WorkerCount()) * 2;
    for (size_t first = 0; first < present.size(); first += batch) {
        ThrowIfStopped(archivePath);
        const int count = static_cast<int>(std::min(present.size() - first, size_t(batch)));
        ParallelFor(count, [&](int begin, int end) {
            for (int i = begin; i < end; ++i) deflate[first + i] = DeflatesSmaller(present[first + i]);
        });
        if (progress) progress(0.5 * double(first + count) / double(present.size()));
    }

    ZipOutcome outcome;
    for (size_t i = 0; i < present.size(); ++i) {
        const std::string name = ZipEntryName(present[i]);
        zip_source_t* data = zip_source_file(archive.get(), present[i].c_str(), 0, 0);
        if (!data) fail("Cannot read " + present[i] + " for the archive");
        // Replacing an entry of the same name refreshes it: a second row of
        // one file, or a file zipped before, never gives two entries.
        const zip_int64_t index = zip_file_add(archive.get(), name.c_str(), data, ZIP_FL_OVERWRITE | ZIP_FL_ENC_GUESS);
        if (index < 0) {
            zip_source_free(data);
            fail("Cannot add " + present[i] + " to the archive");
        }
        const zip_int32_t method = deflate[i] ? ZIP_CM_DEFLATE : ZIP_CM_STORE;
        if (zip_set_file_compression(archive.get(), index, method, deflate[i] ? kLevel : 0) != 0)
            fail("Cannot set the compression in the archive");
        ++outcome.added;
    }
    if (outcome.added == 0) return outcome;  // the closer discards: nothing written

    const ZipProgress closing = [&](double fraction) { progress(0.5 + 0.5 * fraction); };
    if (progress)
        zip_register_progress_callback_with_state(archive.get(), 0.01, CloseProgress, nullptr,
                                                  const_cast<ZipProgress*>(&closing));
    // A stop makes the writer give up and remove its temporary archive.
    zip_register_cancel_callback_with_state(archive.get(), CloseCancelled, nullptr, nullptr);
    if (zip_close(archive.get()) != 0) {
        ThrowIfStopped(archivePath);
        fail("Cannot write the archive");
    }
    archive.release();
    if (::rename(working->Path().c_str(), archivePath.c_str()) != 0)
        throw FileError("Cannot write the archive " + archivePath + ": " + std::strerror(errno));
    working->Release();
    SyncToDisk(archivePath);
    outcome.written = true;
    return outcome;
}

ZipOutcome ZipOriginals(const ImageList& list, const std::string& archivePath, const ZipProgress& progress) {
    std::vector<std::string> sources;
    for (int i = 0; i < list.Count(); ++i) sources.push_back(list.Row(i).SourcePath());
    return ZipFiles(sources, archivePath, progress);
}

}  // namespace mirovane
