#pragma once
// Where errors from C libraries become C++ exceptions.
//
// libjpeg and libpng report fatal errors through a callback that must not
// return. Throwing from it would unwind through the library's C frames, so
// the callback jumps (longjmp) back to a JumpTarget armed by Guarded around
// the one library call in progress, and Guarded, our own frame, throws.
// Only what Guarded runs is skipped by the jump: it must make library calls
// and hold no object that needs destroying.
//
// Internal to the image file layer.

#include <csetjmp>
#include <cstdio>

#include "core/common/errors.h"

namespace mirovane::codecs {

struct JumpTarget {
    enum Why : int { kError = 1, kStopped = 2 };
    std::jmp_buf jump;
    char message[256];
    char warning[256] = "";  // the library's last warning, for callers that ask

    // From inside a library's warning callback.
    void Warn(const char* text) { std::snprintf(warning, sizeof warning, "%s", text ? text : ""); }

    // From inside a library callback: back to Guarded, which throws the
    // library error with `text`.
    [[noreturn]] void Fail(const char* text) {
        std::snprintf(message, sizeof message, "%s", text ? text : "error");
        std::longjmp(jump, kError);
    }
    // From inside a library callback: back to Guarded, which throws
    // CancelledError.
    [[noreturn]] void Stop() { std::longjmp(jump, kStopped); }
};

// Runs `call` with `target` armed. A library error inside it leaves as
// LibraryError{message}, a stop as CancelledError.
template <typename LibraryError, typename Call>
auto Guarded(JumpTarget& target, const Call& call) -> decltype(call()) {
    switch (setjmp(target.jump)) {
        case 0:
            break;
        case JumpTarget::kStopped:
            throw CancelledError();
        default:
            throw LibraryError{target.message};
    }
    return call();
}

}  // namespace mirovane::codecs
