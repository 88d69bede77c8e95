/*
 * Builds a tree of Nodes from the settings catalogue once, in the constructor, and serves it to Qt
 * views as a two-column model. Each QModelIndex carries its Node pointer, so index, parent and
 * data walk the tree without lookups. Column 1 values are read from Settings on every data call
 * and written back by setData. SettingChanged lets changes made elsewhere in the store reach views
 * by emitting dataChanged for the setting's row. Nodes are only added in the constructor, so the
 * pointers held by indexes stay valid for the model's life.
 */
#include "app/settings/property_model.h"

#include <QColor>
#include <QFont>
#include <stdexcept>

#include "core/settings/settings.h"

namespace mirovane::app {

// One row: a group, a label or a setting. Children are owned here; parent is a plain back-pointer.
struct PropertyModel::Node {
    QString caption;
    const SettingDef* def = nullptr;  // nullptr for groups and labels
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;

    Node* Add(const QString& caption, const SettingDef* def) {
        children.push_back(std::make_unique<Node>());
        Node* n = children.back().get();
        n->caption = caption;
        n->def = def;
        n->parent = this;
        return n;
    }
    // The position among the parent's children, found by a linear scan; the root, with no parent,
    // is row 0.
    int Row() const {
        if (!parent) return 0;
        for (size_t i = 0; i < parent->children.size(); ++i)
            if (parent->children[i].get() == this) return static_cast<int>(i);
        return 0;
    }
    // Depth-first search of this node and everything below it; the first row with that setting
    // name wins.
    Node* Find(const QString& settingName) {
        if (def && QString::fromStdString(def->name) == settingName) return this;
        for (auto& c : children)
            if (Node* n = c->Find(settingName)) return n;
        return nullptr;
    }
    // Checks only direct children, and only rows without a def, so a setting with the same caption
    // does not match.
    Node* FindLabel(const QString& label) {
        for (auto& c : children)
            if (!c->def && c->caption == label) return c.get();
        return nullptr;
    }
};

PropertyModel::PropertyModel(Settings& settings, const QStringList& groups, QObject* parent)
    : QAbstractItemModel(parent), settings_(settings), root_(std::make_unique<Node>()) {
    // Group rows follow the order of `groups`; a name with no catalogue entries still gets an
    // empty group row.
    for (const QString& group : groups) {
        Node* groupNode = root_->Add(group, nullptr);
        for (const SettingDef& def : SettingsCatalogue()) {
            if (QString::fromStdString(def.group) != group) continue;
            Node* under = groupNode;
            // Find sees only rows already added, so a parent setting must come earlier in the
            // catalogue than the entries shown under it.
            if (!def.shownUnder.empty()) {
                const QString parentName = QString::fromStdString(def.shownUnder);
                under = groupNode->Find(parentName);
                // Not a setting: a plain label the entry is shown under.
                if (!under) under = groupNode->FindLabel(parentName);
                // Two entries shown under the same label share one label row: the first creates
                // it, the second finds it with FindLabel.
                if (!under) under = groupNode->Add(parentName, nullptr);
            }
            under->Add(QString::fromStdString(def.caption), &def);
        }
    }
}

PropertyModel::~PropertyModel() = default;

// An invalid index stands for the root, so top-level rowCount and index read the root's children.
PropertyModel::Node* PropertyModel::NodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : root_.get();
}

QModelIndex PropertyModel::IndexOf(const Node* node, int column) const {
    // Both the root and a null node map to the invalid index, which is what parent() must return
    // for top-level rows.
    if (!node || node == root_.get()) return {};
    return createIndex(node->Row(), column, const_cast<Node*>(node));
}

const SettingDef* PropertyModel::Def(const QModelIndex& index) const {
    return index.isValid() ? NodeOf(index)->def : nullptr;
}

QModelIndex PropertyModel::ValueIndex(const QString& name) const {
    return IndexOf(root_->Find(name), 1);
}

void PropertyModel::SettingChanged(const QString& name) {
    if (name.isEmpty()) {
        // Several settings changed in one step (a profile loaded).
        for (const SettingDef& def : SettingsCatalogue()) SettingChanged(QString::fromStdString(def.name));
        return;
    }
    const QModelIndex value = ValueIndex(name);
    // Repaints the whole row, from caption to value.
    if (value.isValid()) emit dataChanged(value.siblingAtColumn(0), value);
}

QModelIndex PropertyModel::index(int row, int column, const QModelIndex& parent) const {
    const Node* p = NodeOf(parent);
    // Only columns 0 and 1 exist; a row past the last child gives an invalid index.
    if (row < 0 || column < 0 || column > 1 || row >= static_cast<int>(p->children.size())) return {};
    return createIndex(row, column, p->children[row].get());
}

QModelIndex PropertyModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) return {};
    return IndexOf(NodeOf(child)->parent, 0);
}

int PropertyModel::rowCount(const QModelIndex& parent) const {
    // Only column 0 cells have children.
    if (parent.isValid() && parent.column() != 0) return 0;
    return static_cast<int>(NodeOf(parent)->children.size());
}

int PropertyModel::columnCount(const QModelIndex&) const {
    return 2;
}

QVariant PropertyModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const Node* node = NodeOf(index);
    if (index.column() == 0) {
        if (role == Qt::DisplayRole) return node->caption;
        // Group rows are bold: their parent is the root, which has no parent.
        if (role == Qt::FontRole && !node->parent->parent) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    }
    // Groups and labels have no value.
    if (!node->def) return {};
    const std::string& name = node->def->name;
    switch (node->def->kind) {
        case SettingKind::SheetCheckBox:
        case SettingKind::WindowCheckBox:
            if (role == Qt::CheckStateRole) return settings_.SettingChecked(name) ? Qt::Checked : Qt::Unchecked;
            return {};
        case SettingKind::Colour:
            if (role == Qt::DecorationRole) {
                const QString text = QString::fromStdString(settings_.SettingText(name));
                // An empty colour text shows a black swatch; text QColor cannot parse shows no
                // swatch, while the text itself still shows through the fall-through to the
                // default branch.
                const QColor colour(text.isEmpty() ? QStringLiteral("#000000") : text);
                return colour.isValid() ? QVariant(colour) : QVariant();
            }
            [[fallthrough]];
        default:
            if (role == Qt::DisplayRole || role == Qt::EditRole)
                return QString::fromStdString(settings_.SettingText(name));
            return {};
    }
}

bool PropertyModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const SettingDef* def = Def(index);
    // Only the value cells of settings accept edits.
    if (!def || index.column() != 1) return false;
    try {
        if (role == Qt::CheckStateRole)
            settings_.SetSettingChecked(def->name, value.toInt() == Qt::Checked);
        else if (role == Qt::EditRole)
            settings_.SetSettingText(def->name, value.toString().toStdString());
        else
            return false;
    } catch (const std::exception&) {
        return false;  // a text the setting cannot take: the old value stays
    }
    // Views repaint the row, and an editor open in it gets the stored text back through
    // setEditorData.
    emit dataChanged(index.siblingAtColumn(0), index);
    return true;
}

Qt::ItemFlags PropertyModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const SettingDef* def = Def(index);
    if (def && index.column() == 1) {
        // Check-box settings toggle in place through CheckStateRole and never open an editor;
        // every other kind is editable.
        if (def->kind == SettingKind::SheetCheckBox || def->kind == SettingKind::WindowCheckBox)
            f |= Qt::ItemIsUserCheckable;
        else
            f |= Qt::ItemIsEditable;
    }
    return f;
}

QVariant PropertyModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section == 0 ? tr("Property") : tr("Value");
}

}  // namespace mirovane::app
