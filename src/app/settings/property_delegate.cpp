/*
 * Creates the value-column editor that matches the SettingDef kind PropertyModel reports for a
 * cell, and keeps editor and model in step. Each editor's change signal calls Changed, which emits
 * commitData at once, so the view runs setModelData and the store gets the value while editing
 * goes on. setEditorData and setModelData tell editors apart by type, testing combo and spin boxes
 * first, then the local TrackBar and FieldWithButton wrappers, and a plain line edit last. open_
 * holds the editor last created so CommitOpenEditor can push its value without waiting for it to
 * close.
 */
#include "app/settings/property_delegate.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

#include "app/settings/property_model.h"
#include "app/window/dialogs.h"
#include "core/codecs/image_formats.h"
#include "core/settings/settings.h"

namespace mirovane::app {

namespace {

// Every File-kind editor opens the picture dialog with this title and the watermark file filter.
const char* const kWatermarkTitle = "Load Watermark Image";

// A text field with a button beside it: the colour picker or the file dialog.
class FieldWithButton : public QWidget {
public:
    // With readOnly set, as for file paths, the text can only change through the dialog; colour
    // fields stay typable.
    FieldWithButton(QWidget* parent, bool readOnly) : QWidget(parent), line(new QLineEdit(this)) {
        button = new QToolButton(this);
        button->setText(QStringLiteral("…"));
        line->setReadOnly(readOnly);
        line->setFrame(false);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(line, 1);
        layout->addWidget(button);
        // Focus the view gives the editor goes to the text line.
        setFocusProxy(line);
        // Fills its own background so the cell's painted value does not show through around the
        // child widgets.
        setAutoFillBackground(true);
    }
    QLineEdit* line;
    QToolButton* button;
};

// A slider with its value beside it.
class TrackBar : public QWidget {
public:
    TrackBar(QWidget* parent, int minimum, int maximum)
        : QWidget(parent), slider(new QSlider(Qt::Horizontal, this)), value(new QLabel(this)) {
        slider->setRange(minimum, maximum);
        // Room for four digits keeps the slider from shifting as the shown value changes width.
        value->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000")));
        // The label follows the slider; setEditorData also sets it directly, because setValue with
        // an unchanged value emits no signal.
        QObject::connect(slider, &QSlider::valueChanged, value, [this](int v) { value->setNum(v); });
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(2, 0, 2, 0);
        layout->addWidget(slider, 1);
        layout->addWidget(value);
        setFocusProxy(slider);
        setAutoFillBackground(true);
    }
    QSlider* slider;
    QLabel* value;
};

// The cell's SettingDef, or nullptr when the index belongs to another model or to a group or label
// row.
const SettingDef* DefOf(const QModelIndex& index) {
    auto* model = qobject_cast<const PropertyModel*>(index.model());
    return model ? model->Def(index) : nullptr;
}

}  // namespace

QWidget* PropertyDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    const SettingDef* def = DefOf(index);
    // Rows without a catalogue entry get the default editor.
    if (!def) return QStyledItemDelegate::createEditor(parent, option, index);
    // createEditor is const, but the change lambdas must call the non-const Changed and use the
    // delegate as their context, hence the cast.
    auto* self = const_cast<PropertyDelegate*>(this);
    QWidget* editor = nullptr;
    switch (def->kind) {
        case SettingKind::Choice:
        case SettingKind::FontName: {
            auto* box = new QComboBox(parent);
            QStringList items;
            // Font names list every family the font database knows and are always editable, so any
            // family can be typed; choices come from the catalogue.
            if (def->kind == SettingKind::FontName)
                items = QFontDatabase::families();
            else
                for (const std::string& c : def->choices) items << QString::fromStdString(c);
            box->addItems(items);
            box->setEditable(def->typingAllowed || def->kind == SettingKind::FontName);
            // NoInsert keeps typed text out of the list; the text is still committed through
            // currentTextChanged.
            box->setInsertPolicy(QComboBox::NoInsert);
            connect(box, &QComboBox::currentTextChanged, self, [self, box] { self->Changed(box); });
            editor = box;
            break;
        }
        case SettingKind::Number: {
            auto* spin = new QSpinBox(parent);
            spin->setRange(def->minimum, def->maximum);
            // A step of zero or less falls back to 1.
            spin->setSingleStep(def->step > 0 ? def->step : 1);
            spin->setFrame(false);
            connect(spin, &QSpinBox::valueChanged, self, [self, spin] { self->Changed(spin); });
            editor = spin;
            break;
        }
        case SettingKind::TrackBar: {
            auto* bar = new TrackBar(parent, def->minimum, def->maximum);
            connect(bar->slider, &QSlider::valueChanged, self, [self, bar] { self->Changed(bar); });
            editor = bar;
            break;
        }
        case SettingKind::Colour: {
            auto* field = new FieldWithButton(parent, false);
            connect(field->line, &QLineEdit::textEdited, self, [self, field] { self->Changed(field); });
            connect(field->button, &QToolButton::clicked, self, [self, field] {
                const QColor start(field->line->text().isEmpty() ? QStringLiteral("#000000") : field->line->text());
                const QColor chosen = QColorDialog::getColor(start, field, {}, QColorDialog::DontUseNativeDialog);
                // Cancelling the picker gives an invalid colour, so field and store stay
                // unchanged.
                if (!chosen.isValid()) return;
                // Stored as upper-case hex, so picking pure red writes "#FF0000".
                field->line->setText(chosen.name(QColor::HexRgb).toUpper());
                self->Changed(field);
            });
            editor = field;
            break;
        }
        case SettingKind::File: {
            auto* field = new FieldWithButton(parent, true);
            connect(field->button, &QToolButton::clicked, self, [self, field] {
                const QStringList files =
                    AskOpenFiles(field->window(), QString::fromUtf8(kWatermarkTitle),
                                 QString::fromStdString(PictureFileFilter(PictureDialog::Watermark)), false);
                if (files.isEmpty()) return;  // cancelled: the value stays
                field->line->setText(files.first());
                self->Changed(field);
            });
            editor = field;
            break;
        }
        default: {
            auto* line = new QLineEdit(parent);
            line->setFrame(false);
            connect(line, &QLineEdit::textEdited, self, [self, line] { self->Changed(line); });
            editor = line;
            break;
        }
    }
    // Remembered for CommitOpenEditor; QPointer becomes null by itself if the widget is deleted
    // elsewhere.
    open_ = editor;
    return editor;
}

// Runs when an editor opens and again when the view reports the cell changed, which each commit
// causes through setData. Every branch skips an equal value, so an editor being typed in is not
// reset and does not fire another commit.
void PropertyDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const QString text = index.data(Qt::EditRole).toString();
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        if (box->currentText() == text) return;
        const int i = box->findText(text);
        // An editable box selects the matching item if there is one, then sets the edit text so a
        // value outside the list still shows.
        if (box->isEditable()) {
            if (i >= 0) box->setCurrentIndex(i);
            box->setEditText(text);
        } else {
            // A restored value outside the list is shown as it is, with no
            // choice picked, until the user picks one.
            box->setPlaceholderText(text);
            // findText gives -1 for a value not in the list, so this clears the pick and the
            // placeholder shows.
            box->setCurrentIndex(i);
        }
    } else if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
        bool ok = false;
        // Text that is not a whole number leaves the spin box as it is.
        const int v = text.toInt(&ok);
        if (ok && spin->value() != v) spin->setValue(v);
    } else if (auto* bar = dynamic_cast<TrackBar*>(editor)) {
        // Here a non-number reads as 0, which setValue clamps into the slider's range.
        const int v = text.toInt();
        if (bar->slider->value() != v) bar->slider->setValue(v);
        // Set directly for the case where no signal fired: a stored value equal to the slider's
        // starting minimum would otherwise leave the label empty.
        bar->value->setNum(bar->slider->value());
    } else if (auto* field = dynamic_cast<FieldWithButton*>(editor)) {
        if (field->line->text() != text) field->line->setText(text);
    } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        if (line->text() != text) line->setText(text);
    }
}

// Reads the editor's text in the same type order as setEditorData and writes it only when it
// differs from the model's text, so a commit that changes nothing never reaches the store.
void PropertyDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    QString text;
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        // A fixed list still showing a placeholder has no pick, and the stored value outside the
        // list is kept rather than replaced by an empty text.
        if (!box->isEditable() && box->currentIndex() < 0) return;  // nothing picked
        text = box->currentText();
    } else if (auto* spin = qobject_cast<QSpinBox*>(editor))
        text = QString::number(spin->value());
    else if (auto* bar = dynamic_cast<TrackBar*>(editor))
        text = QString::number(bar->slider->value());
    else if (auto* field = dynamic_cast<FieldWithButton*>(editor))
        text = field->line->text();
    else if (auto* line = qobject_cast<QLineEdit*>(editor))
        text = line->text();
    else
        return;
    // setData can refuse the text, leaving the store's old value.
    if (model->data(index, Qt::EditRole).toString() != text) model->setData(index, text, Qt::EditRole);
}

void PropertyDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
    // Forgets the editor so CommitOpenEditor never commits a widget on its way out.
    if (open_ == editor) open_ = nullptr;
    QStyledItemDelegate::destroyEditor(editor, index);
}

void PropertyDelegate::CommitOpenEditor() {
    // The view answers commitData by calling setModelData with the editor's current contents.
    if (open_) emit commitData(open_);
}

void PropertyDelegate::Changed(QWidget* editor) {
    // Every editor's changes go through here, so each edit reaches the store as it is made rather
    // than when the editor closes.
    emit commitData(editor);
}

}  // namespace mirovane::app
