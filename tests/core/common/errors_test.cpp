/*
 * Checks how CoreError builds its message from path and reason, how InStage and AboutPath add
 * context without replacing a path, and how CurrentError turns whatever exception is being handled
 * into a CoreError with a kind, path and reason.
 */
#include "core/common/errors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <new>

namespace mirovane {
namespace {

TEST(CoreError, WhatNamesThePathBeforeTheReason) {
    EXPECT_STREQ(ImageError("bad header", "/in/a.png").what(), "/in/a.png: bad header");
    EXPECT_STREQ(ImageError("bad header").what(), "bad header");
    // The stage is kept apart from the message: what() still shows only path and reason.
    const CoreError staged = FileError("disk full", "/out/a.jpg").InStage("Error Saving a.jpg");
    EXPECT_EQ(staged.Stage(), "Error Saving a.jpg");
    EXPECT_STREQ(staged.what(), "/out/a.jpg: disk full");
    // A path is only added to an error that names none.
    EXPECT_EQ(staged.AboutPath("/elsewhere").Path(), "/out/a.jpg");
    const CoreError placed = ImageError("bad header").InStage("Error Loading Image").AboutPath("/in/b.png");
    EXPECT_STREQ(placed.what(), "/in/b.png: bad header");
    EXPECT_EQ(placed.Stage(), "Error Loading Image");
}

TEST(CoreError, AnyExceptionKeepsItsReason) {
    struct Case {
        const char* what;
        std::function<void()> raise;
        ErrorKind kind;
        const char* path;
        const char* reason;
    };
    const std::error_code denied = std::make_error_code(std::errc::permission_denied);
    // Kinds follow the thrown type: bad_alloc, other standard exceptions and non-exceptions become
    // image errors, while filesystem_error and system_error become file errors, and a
    // filesystem_error gives up its first path.
    const Case cases[] = {
        {"core error", [] { throw ConversionError("not a number: x"); }, ErrorKind::Conversion, "", "not a number: x"},
        {"out of memory", [] { throw std::bad_alloc(); }, ErrorKind::Image, "", "out of memory"},
        {"file system", [&] { throw std::filesystem::filesystem_error("cannot open", "/p/q", denied); },
         ErrorKind::File, "/p/q", "Permission denied"},
        {"system", [&] { throw std::system_error(denied); }, ErrorKind::File, "", "Permission denied"},
        {"other", [] { throw std::runtime_error("odd"); }, ErrorKind::Image, "", "odd"},
        {"not an exception", [] { throw 3; }, ErrorKind::Image, "", "unknown error"},
    };
    for (const Case& c : cases) {
        try {
            c.raise();
            ADD_FAILURE() << c.what;
        } catch (...) {
            // CurrentError is called inside catch (...), so it reads the exception being handled.
            const CoreError e = CurrentError();
            EXPECT_EQ(e.Kind(), c.kind) << c.what;
            EXPECT_EQ(e.Path(), c.path) << c.what;
            EXPECT_EQ(e.Reason(), c.reason) << c.what;
        }
    }
}

}  // namespace
}  // namespace mirovane
