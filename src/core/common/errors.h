#pragma once
// The typed errors every core operation raises. Stages never show messages:
// they throw, and the caller (run driver, preview, window) reports.
//
// Every error keeps its reason, the path it concerns (empty when none), the
// stage of a run it happened in (set by the run, empty elsewhere) and the
// system error behind it (empty when none). what() is "path: reason", or the
// reason alone when there is no path.

#include <stdexcept>
#include <string>
#include <system_error>

namespace mirovane {

enum class ErrorKind {
    Conversion,  // a text that should have been a number or a colour
    Image,       // an image could not be read, written or processed
    File,        // a file system operation failed
    Missing,     // a source file that is not there
    Cancelled,   // the work was stopped before it ended
};

class CoreError : public std::runtime_error {
public:
    CoreError(ErrorKind kind, const std::string& reason, const std::string& path = {}, std::error_code system = {});

    ErrorKind Kind() const { return kind_; }
    const std::string& Reason() const { return reason_; }
    const std::string& Path() const { return path_; }
    const std::string& Stage() const { return stage_; }
    std::error_code SystemError() const { return system_; }

    // The same error, said to have happened in `stage` of a run.
    CoreError InStage(const std::string& stage) const;
    // The same error about `path`, when it named none.
    CoreError AboutPath(const std::string& path) const;

private:
    ErrorKind kind_;
    std::string reason_, path_, stage_;
    std::error_code system_;
};

// A text that should have been a number or a colour could not be converted.
class ConversionError : public CoreError {
public:
    explicit ConversionError(const std::string& reason, const std::string& path = {})
        : CoreError(ErrorKind::Conversion, reason, path) {}
};

// An image could not be read, written or processed.
class ImageError : public CoreError {
public:
    explicit ImageError(const std::string& reason, const std::string& path = {}, std::error_code system = {})
        : CoreError(ErrorKind::Image, reason, path, system) {}
};

// A file system operation failed (copy, move, create folder, write).
class FileError : public CoreError {
public:
    explicit FileError(const std::string& reason, const std::string& path = {}, std::error_code system = {})
        : CoreError(ErrorKind::File, reason, path, system) {}
};

// A stop request ended an operation before it was done. Whatever it was
// writing has been removed.
class CancelledError : public CoreError {
public:
    explicit CancelledError(const std::string& path = {}) : CoreError(ErrorKind::Cancelled, "stopped", path) {}
};

// Any exception as a CoreError: a CoreError as it is, std::bad_alloc as an
// image error "out of memory", a std::system_error as a file error keeping
// its code, anything else as an image error with its text.
CoreError AsCoreError(const std::exception& error);

// The error in flight (call inside a catch block), as AsCoreError.
CoreError CurrentError();

}  // namespace mirovane
