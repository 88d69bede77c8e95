#pragma once
// The tree a property sheet shows: its groups at the top, each group's
// settings below, a setting shown under another one nested beneath it (or
// beneath a plain label such as "Resize To"). Column 0 holds the caption,
// column 1 the value, read from the store whenever it is shown; edits go
// straight into the store. Everything comes from the settings catalogue.

#include <QAbstractItemModel>
#include <QStringList>
#include <memory>
#include <vector>

namespace mirovane {
class Settings;
struct SettingDef;
}  // namespace mirovane

namespace mirovane::app {

class PropertyModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // The catalogue's settings of `groups`, in catalogue order.
    PropertyModel(Settings& settings, const QStringList& groups, QObject* parent = nullptr);
    ~PropertyModel() override;

    // The catalogue row shown at `index`, or nullptr for a group or a label.
    const SettingDef* Def(const QModelIndex& index) const;
    // The value cell of setting `name`; invalid when this sheet lacks it.
    QModelIndex ValueIndex(const QString& name) const;
    // The store changed `name`: show it.
    void SettingChanged(const QString& name);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    Settings& settings() const { return settings_; }

private:
    struct Node;
    Node* NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOf(const Node* node, int column) const;

    Settings& settings_;
    std::unique_ptr<Node> root_;
};

}  // namespace mirovane::app
