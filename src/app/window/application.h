#pragma once
// What the program sets on the application before its first window opens.

namespace mirovane::app {

// The application's name (the caption of plain message boxes) and its
// desktop entry. No display name is set: Qt would append it to every window
// title, and each window's title is exactly its own.
void SetUpApplication();

}  // namespace mirovane::app
