#pragma once
// Answers the modal boxes and dialogs a window command opens, in the order
// they open, so that a test can run the command as a user would. A box that
// opens with no answer left is refused (No / Cancel) and recorded, so a
// surprise never hangs the test.

#include <QDir>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>

class QWidget;

namespace mirovane::testing {

class ModalAnswerer : public QObject {
    Q_OBJECT
public:
    using Answer = std::function<void(QWidget* modal)>;

    ModalAnswerer();

    ModalAnswerer& Then(Answer answer);
    // Message boxes: press Yes, No or OK.
    ModalAnswerer& Yes();
    ModalAnswerer& No();
    ModalAnswerer& Ok();
    // File dialogs: choose these files (all in one folder), or this folder; or cancel.
    ModalAnswerer& ChooseFiles(const QStringList& files);
    ModalAnswerer& ChooseFolder(const QString& folder);
    ModalAnswerer& Cancel();

    // The texts of the message boxes seen and the titles of the dialogs, in order.
    const QStringList& Seen() const { return seen_; }
    // Boxes that opened with no answer left.
    int Unexpected() const { return unexpected_; }
    bool AllAnswered() const { return answers_.empty(); }

private:
    void Poll();

    QTimer timer_;
    std::deque<Answer> answers_;
    QPointer<QWidget> last_;
    QStringList seen_;
    int unexpected_ = 0;
};

}  // namespace mirovane::testing
