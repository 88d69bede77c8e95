#pragma once
// The typed errors every core operation raises. Stages never show messages:
// they throw, and the caller (run driver, preview, window) reports.

#include <stdexcept>
#include <string>

namespace mirovane {

// A text that should have been a number or a colour could not be converted.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An image could not be read, written or processed.
class ImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file system operation failed (copy, move, create folder, write).
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace mirovane
