#pragma once
// The "Saving Options" group below the list: the save-folder box with its
// "Select Folder" button and suggestion list, the window check boxes and the
// "Memory Usage" field, all built from the settings catalogue's group of
// that name. Edits reach the store as they are made; Refresh() shows the
// store's values.

#include <QGroupBox>
#include <QMap>

#include "core/naming/naming.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace mirovane {
class Settings;
}

namespace mirovane::app {

class SavingOptions : public QGroupBox {
    Q_OBJECT
public:
    SavingOptions(Settings& settings, QWidget* parent = nullptr);

    // Shows the value of `name` (every setting of the group when empty).
    void Refresh(const QString& name = {});

    QPushButton* SelectFolderButton() const { return selectFolder_; }
    QComboBox* SaveFolderBox() const { return saveFolder_; }
    QCheckBox* CheckBox(const QString& name) const { return checks_.value(name); }
    QComboBox* ListField(const QString& name) const { return fields_.value(name); }

    // "Select Folder" answered with `folder`.
    void FolderChosen(const QString& folder);
    // The save-folder box's pop-up "Clear List".
    void ClearSuggestions();

private:
    void SelectFolder();
    void ShowSuggestions();
    void SaveFolderClosed();
    void StoreText(const QString& name, const QString& text);

    Settings& settings_;
    mirovane::SaveFolderBox box_;
    QComboBox* saveFolder_ = nullptr;
    QPushButton* selectFolder_ = nullptr;
    QMap<QString, QCheckBox*> checks_;
    QMap<QString, QComboBox*> fields_;
};

}  // namespace mirovane::app
