#pragma once
// Decoding of settings profile files into the program's UTF-8 text.

#include <string>
#include <string_view>

namespace mirovane {

// Whether `bytes` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// Windows-1252 bytes to UTF-8. The five bytes the code page leaves
// undefined map to the control characters of the same number.
std::string Windows1252ToUtf8(std::string_view bytes);

// UTF-16 code units (little- or big-endian bytes) to UTF-8. An odd last byte
// is dropped; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian);

// A profile file's bytes as UTF-8 text: a byte-order mark selects UTF-8,
// UTF-16 LE or UTF-16 BE (and is removed); without one, valid UTF-8 is taken
// as it is and anything else is read as Windows-1252.
std::string DecodeProfileBytes(std::string_view bytes);

}  // namespace mirovane
