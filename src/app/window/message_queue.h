#pragma once
// The run's information and error boxes, shown one after the other and never
// one inside another; a question the user has not answered yet comes first,
// as it would if the run had waited for it.

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

class QWidget;

namespace mirovane::app {

class MessageQueue : public QObject {
    Q_OBJECT
public:
    explicit MessageQueue(QWidget* window);

    void Show(const QString& text, bool error);
    // The program ends: what waits is dropped and nothing more is shown.
    void Close();

private:
    void ShowPending();

    QWidget* window_;
    QList<QPair<QString, bool>> pending_;
    bool showing_ = false;
    bool closed_ = false;
};

}  // namespace mirovane::app
