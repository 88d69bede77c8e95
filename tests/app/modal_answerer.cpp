/*
 * Answers modal widgets by polling for them every 10 ms rather than hooking their creation. Each
 * fluent call queues one answer, and each newly seen modal takes the front one, after its
 * message-box text or, otherwise, its window title is recorded. A modal that is still the last one
 * answered is skipped, so one opening never uses up two answers. When the queue is empty, the
 * modal is counted as unexpected and refused with No, or rejected if it has no No button.
 */
#include "app/modal_answerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>

namespace mirovane::testing {

namespace {

// Clicks the requested button only when the modal is a message box that has it; any other dialog,
// or a box lacking that button, is rejected, so a Yes that meets a file dialog cancels it.
void Press(QWidget* modal, QMessageBox::StandardButton which) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        if (QAbstractButton* b = box->button(which)) {
            b->click();
            return;
        }
    }
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
}

}  // namespace

ModalAnswerer::ModalAnswerer() {
    connect(&timer_, &QTimer::timeout, this, &ModalAnswerer::Poll);
    timer_.start(10);
}

ModalAnswerer& ModalAnswerer::Then(Answer answer) {
    answers_.push_back(std::move(answer));
    return *this;
}

ModalAnswerer& ModalAnswerer::Yes() {
    return Then([](QWidget* m) { Press(m, QMessageBox::Yes); });
}
ModalAnswerer& ModalAnswerer::No() {
    return Then([](QWidget* m) { Press(m, QMessageBox::No); });
}
ModalAnswerer& ModalAnswerer::Ok() {
    return Then([](QWidget* m) { Press(m, QMessageBox::Ok); });
}

ModalAnswerer& ModalAnswerer::ChooseFiles(const QStringList& files) {
    return Then([files](QWidget* m) {
        auto* dialog = qobject_cast<QFileDialog*>(m);
        // A file choice that meets something other than a file dialog is refused instead of
        // guessing at it.
        if (!dialog) return Press(m, QMessageBox::Cancel);
        QStringList names;
        // Names are quoted and joined by spaces, the form a file dialog's name field takes for
        // several files; only bare names are typed, so the folder comes from the first file.
        for (const QString& f : files) names << QLatin1Char('"') + QFileInfo(f).fileName() + QLatin1Char('"');
        dialog->setDirectory(QFileInfo(files.first()).absolutePath());
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(names.join(QLatin1Char(' ')));
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

ModalAnswerer& ModalAnswerer::ChooseFolder(const QString& folder) {
    return Then([folder](QWidget* m) {
        auto* dialog = qobject_cast<QFileDialog*>(m);
        if (!dialog) return Press(m, QMessageBox::Cancel);
        dialog->setDirectory(folder);
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(folder);
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

ModalAnswerer& ModalAnswerer::Cancel() {
    return Then([](QWidget* m) {
        if (auto* dialog = qobject_cast<QDialog*>(m)) dialog->reject();
    });
}

void ModalAnswerer::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    // Null, already-answered and hidden modals are ignored, so the timer can fire many times while
    // one box stays open.
    if (!modal || modal == last_ || !modal->isVisible()) return;
    last_ = modal;
    if (auto* box = qobject_cast<QMessageBox*>(modal))
        seen_ << box->text();
    else
        seen_ << modal->windowTitle();
    if (answers_.empty()) {
        ++unexpected_;
        Press(modal, QMessageBox::No);
        return;
    }
    Answer answer = std::move(answers_.front());
    answers_.pop_front();
    // Answer once the box's own event loop runs.
    QTimer::singleShot(0, modal, [answer, modal] { answer(modal); });
}

}  // namespace mirovane::testing
