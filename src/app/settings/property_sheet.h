#pragma once
// One property sheet: a tree of the catalogue's settings of some groups,
// captions on the left and values on the right.

#include <QTreeView>

namespace mirovane {
class Settings;
}

namespace mirovane::app {

class PropertyDelegate;
class PropertyModel;

class PropertySheet : public QTreeView {
    Q_OBJECT
public:
    PropertySheet(Settings& settings, const QStringList& groups, QWidget* parent = nullptr);

    PropertyModel* Model() const { return model_; }
    PropertyDelegate* Delegate() const { return delegate_; }
    // Hands a value still being edited to the store.
    void CommitEdits();

private:
    PropertyModel* model_;
    PropertyDelegate* delegate_;
};

}  // namespace mirovane::app
