/*
 * Queues message texts and shows them one at a time as information or error boxes over the window.
 * Show appends a message and tries to show it. ShowPending retries every 50 ms while any modal
 * widget is open. The showing_ flag makes calls made during its loop return at once, leaving their
 * messages for that same loop.
 */
#include "app/window/message_queue.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "app/window/dialogs.h"

namespace mirovane::app {

namespace {

// How often a waiting message looks whether the box in its way has gone.
constexpr int kRetryMs = 50;

}  // namespace

MessageQueue::MessageQueue(QWidget* window) : QObject(window), window_(window) {}

void MessageQueue::Show(const QString& text, bool error) {
    if (closed_) return;
    pending_.push_back({text, error});
    ShowPending();
}

void MessageQueue::Close() {
    closed_ = true;
    pending_.clear();
}

void MessageQueue::ShowPending() {
    if (showing_) return;
    if (QApplication::activeModalWidget()) {
        QTimer::singleShot(kRetryMs, this, &MessageQueue::ShowPending);
        return;
    }
    showing_ = true;
    // Messages added while a box is open are shown by this loop in turn; Close during a box
    // empties the queue and ends the loop.
    while (!pending_.isEmpty() && !closed_) {
        const auto [message, isError] = pending_.takeFirst();
        isError ? ShowError(window_, message) : Inform(window_, message);
    }
    showing_ = false;
}

}  // namespace mirovane::app
