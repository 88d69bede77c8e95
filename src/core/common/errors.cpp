/*
 * Builds CoreError values, whose message carries the path when there is one, and turns any caught
 * exception into a CoreError with a kind, reason, path and system code. InStage and AboutPath
 * return changed copies and leave the original as it is.
 */
#include "core/common/errors.h"

#include <exception>
#include <filesystem>
#include <new>

namespace mirovane {

namespace {

// With no path, the message is the bare reason; otherwise it reads "path: reason".
std::string Described(const std::string& reason, const std::string& path) {
    return path.empty() ? reason : path + ": " + reason;
}

}  // namespace

CoreError::CoreError(ErrorKind kind, const std::string& reason, const std::string& path, std::error_code system)
    : std::runtime_error(Described(reason, path)), kind_(kind), reason_(reason), path_(path), system_(system) {}

CoreError CoreError::InStage(const std::string& stage) const {
    CoreError copy(*this);
    copy.stage_ = stage;
    return copy;
}

CoreError CoreError::AboutPath(const std::string& path) const {
    // An existing path wins. Otherwise the error is rebuilt so the message includes the new path,
    // and the stage is copied over by hand.
    if (!path_.empty()) return *this;
    CoreError copy(kind_, reason_, path, system_);
    copy.stage_ = stage_;
    return copy;
}

// A CoreError is returned as it is, and bad_alloc becomes an Image error. filesystem_error is
// checked before system_error because it derives from it, which keeps its path.
CoreError AsCoreError(const std::exception& error) {
    if (const auto* core = dynamic_cast<const CoreError*>(&error)) return *core;
    if (dynamic_cast<const std::bad_alloc*>(&error)) return CoreError(ErrorKind::Image, "out of memory");
    if (const auto* fs = dynamic_cast<const std::filesystem::filesystem_error*>(&error))
        return CoreError(ErrorKind::File, fs->code().message(), fs->path1().string(), fs->code());
    if (const auto* system = dynamic_cast<const std::system_error*>(&error))
        return CoreError(ErrorKind::File, system->code().message(), {}, system->code());
    return CoreError(ErrorKind::Image, error.what());
}

// Only meaningful inside a catch handler: it rethrows the active exception to sort it. Exceptions
// not derived from std::exception become "unknown error".
CoreError CurrentError() {
    try {
        throw;
    } catch (const std::exception& e) {
        return AsCoreError(e);
    } catch (...) {
        return CoreError(ErrorKind::Image, "unknown error");
    }
}

}  // namespace mirovane
