/*
 * Builds the Saving Options box from the catalogue entries of that group: a check box for each
 * WindowCheckBox and an editable drop-down for each other kind, the save folder field also getting
 * a Select Folder button and a context menu. User changes go straight to Settings; Refresh copies
 * store values back under signal blockers so they are not written again. The save folder's
 * suggestions live in box_, whose text is taken from the field before each of its operations and
 * put back on the field afterwards.
 */
#include "app/settings/saving_options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <functional>

#include "app/window/dialogs.h"
#include "core/settings/settings.h"

namespace mirovane::app {

namespace {

const char* const kGroup = "Saving Options";
const char* const kSaveFolder = "savefolder";

// An editable drop-down that tells when its list closes.
class ClosingComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> onClosed;
    void hidePopup() override {
        QComboBox::hidePopup();
        // Runs after every close of the list, whether an item was picked or not.
        if (onClosed) onClosed();
    }
};

}  // namespace

SavingOptions::SavingOptions(Settings& settings, QWidget* parent)
    : QGroupBox(QString::fromUtf8(kGroup), parent), settings_(settings) {
    auto* fieldsRow = new QHBoxLayout;
    auto* checksRow = new QHBoxLayout;
    for (const SettingDef& def : SettingsCatalogue()) {
        if (def.group != kGroup) continue;
        const QString name = QString::fromStdString(def.name);
        const QString caption = QString::fromStdString(def.caption);
        if (def.kind == SettingKind::WindowCheckBox) {
            auto* box = new QCheckBox(caption, this);
            box->setObjectName(name);
            connect(box, &QCheckBox::toggled, this,
                    [this, name](bool on) { settings_.SetSettingChecked(name.toStdString(), on); });
            checks_.insert(name, box);
            checksRow->addWidget(box);
        } else {
            auto* field = new ClosingComboBox(this);
            field->setObjectName(name);
            field->setEditable(true);
            // NoInsert keeps typed text out of the list; the save folder's list is filled from
            // box_ instead.
            field->setInsertPolicy(QComboBox::NoInsert);
            fields_.insert(name, field);
            auto* label = new QLabel(caption, this);
            label->setBuddy(field);
            fieldsRow->addWidget(label);
            if (def.name == kSaveFolder) {
                saveFolder_ = field;
                // Closing the save folder's list hands its text to box_.
                field->onClosed = [this] { SaveFolderClosed(); };
                field->setMinimumWidth(380);
                fieldsRow->addWidget(field, 1);
                selectFolder_ = new QPushButton(tr("Select Folder"), this);
                selectFolder_->setObjectName(QStringLiteral("selectfolder"));
                connect(selectFolder_, &QPushButton::clicked, this, &SavingOptions::SelectFolder);
                fieldsRow->addWidget(selectFolder_);
                // Both the combo and its line edit need the custom policy, since right clicks on
                // the text reach the line edit.
                field->setContextMenuPolicy(Qt::CustomContextMenu);
                field->lineEdit()->setContextMenuPolicy(Qt::CustomContextMenu);
                auto popup = [this](const QPoint&) {
                    QMenu menu(this);
                    menu.addAction(tr("Clear List"), this, &SavingOptions::ClearSuggestions);
                    menu.exec(QCursor::pos());
                };
                connect(field, &QWidget::customContextMenuRequested, this, popup);
                connect(field->lineEdit(), &QWidget::customContextMenuRequested, this, popup);
            } else {
                for (const std::string& choice : def.choices) field->addItem(QString::fromStdString(choice));
                fieldsRow->addWidget(field);
            }
            // Every text change, typed or picked, is stored at once; for the save folder StoreText
            // also keeps box_.text current.
            connect(field, &QComboBox::currentTextChanged, this,
                    [this, name](const QString& text) { StoreText(name, text); });
        }
    }
    checksRow->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fieldsRow);
    layout->addLayout(checksRow);
    ShowSuggestions();
    // Runs last so every control shows the stored value.
    Refresh();
}

// An empty name refreshes every control; otherwise only the control with that name.
void SavingOptions::Refresh(const QString& name) {
    for (auto it = checks_.begin(); it != checks_.end(); ++it) {
        if (!name.isEmpty() && it.key() != name) continue;
        // Blocked so that restoring the value does not fire toggled and store it again.
        const QSignalBlocker block(it.value());
        it.value()->setChecked(settings_.SettingChecked(it.key().toStdString()));
    }
    for (auto it = fields_.begin(); it != fields_.end(); ++it) {
        if (!name.isEmpty() && it.key() != name) continue;
        const QString text = QString::fromStdString(settings_.SettingText(it.key().toStdString()));
        // An equal text is skipped so a field being typed in keeps its cursor.
        if (it.value()->currentText() == text) continue;
        const QSignalBlocker block(it.value());
        it.value()->setEditText(text);
    }
}

void SavingOptions::StoreText(const QString& name, const QString& text) {
    if (name == kSaveFolder) box_.text = text.toStdString();
    settings_.SetSettingText(name.toStdString(), text.toStdString());
}

void SavingOptions::ShowSuggestions() {
    // Blocked because clear() empties the current text, which would otherwise be stored as an
    // empty save folder.
    const QSignalBlocker block(saveFolder_);
    const QString text = saveFolder_->currentText();
    saveFolder_->clear();
    for (const std::string& item : box_.items) saveFolder_->addItem(QString::fromStdString(item));
    // Puts back the text saved before the list was refilled.
    saveFolder_->setEditText(text);
}

void SavingOptions::SelectFolder() {
    const QString folder = AskFolder(this, tr("Save In Folder"), tr("Save In"), true);
    // An empty result means the dialog was cancelled.
    if (!folder.isEmpty()) FolderChosen(folder);
}

void SavingOptions::FolderChosen(const QString& folder) {
    box_.text = saveFolder_->currentText().toStdString();
    box_.FolderChosen(folder.toStdString());
    ShowSuggestions();
    // Not blocked: when box_ leaves a different text, currentTextChanged carries it to the store.
    saveFolder_->setEditText(QString::fromStdString(box_.text));
}

void SavingOptions::SaveFolderClosed() {
    box_.text = saveFolder_->currentText().toStdString();
    box_.ListClosed();
    // box_ may change the text after the list closes; when it does, the new text is shown and
    // stored.
    saveFolder_->setEditText(QString::fromStdString(box_.text));
}

void SavingOptions::ClearSuggestions() {
    box_.text = saveFolder_->currentText().toStdString();
    box_.ClearList();
    // Only the list is refilled; the field's text stays as it was.
    ShowSuggestions();
}

}  // namespace mirovane::app
