/*
 * Carries values between a dialog's controls and the current record of a dataset. load writes
 * fields into controls; controlValue reads a control back as a variant whose type tells
 * pendingValue how to compare it with the field. store and firstUnstorable both go through
 * pendingValue, so the check and the save look at the same values. load has to run first, because
 * it marks the date boxes that stand for an empty field. The label methods find the name by which
 * messages call a binding.
 */
#include "MainFrm/Common/FieldBindings.h"

#include "MainFrm/Common/EditDialogLogic.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetError.h"
#include "platform/dataset/FieldValue.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace aq {

namespace {

bool bindingsDataEditing(const ClientDataSet& ds) {
    return ds.state() == ClientDataSet::State::Edit || ds.state() == ClientDataSet::State::Insert;
}

// The item whose data is the text (codes compare without regard to case and
// trailing blanks, as the database compares them); -1 when none is.
int itemOfText(const QComboBox& cb, const QString& text) {
    // Both sides are trimmed and case is ignored, so the field text "a1 " finds the item with data
    // "A1".
    const QString wanted = text.trimmed();
    for (int i = 0; i < cb.count(); ++i)
        if (cb.itemData(i).toString().trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    // As a combo box index, -1 shows no selection.
    return -1;
}

} // namespace

void FieldBindings::bind(QWidget* control, const QString& fieldName, const QString& label) {
    control->setProperty("dataField", fieldName);
    // The control is held through a QPointer, which becomes null when the widget is deleted; load,
    // store and the checks skip such bindings.
    m_bindings.append({control, fieldName, label});
}

// The pointer refers to an element of m_bindings, so a later bind() can invalidate it.
const FieldBindings::Binding* FieldBindings::bindingOf(const QWidget* control) const {
    for (const Binding& b : m_bindings)
        if (b.control == control)
            return &b;
    return nullptr;
}

// The variant's type is part of the result: text for line edits and combo boxes storing item data,
// int for spin boxes and index combo boxes, bool for check boxes, QDate for date edits.
// pendingValue branches on it.
QVariant FieldBindings::controlValue(const QWidget* w) {
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text();
    if (auto* s = qobject_cast<const QSpinBox*>(w))
        return s->value();
    if (auto* c = qobject_cast<const QCheckBox*>(w))
        return c->isChecked();
    if (auto* cb = qobject_cast<const QComboBox*>(w)) {
        // No selection gives an empty text, which pendingValue turns into null.
        if (cb->property(kStoresItemData).toBool())
            return cb->currentIndex() < 0 ? QString() : cb->currentData().toString();
        return cb->currentIndex();
    }
    // An empty box gives an invalid date, but the variant still has the type QDate, so
    // pendingValue takes its date branch and can store null.
    if (auto* d = qobject_cast<const QDateEdit*>(w))
        return showsNoDate(*d) ? QVariant(QDate()) : QVariant(d->date());
    // A control of another kind gives an invalid variant, which pendingValue reports as unchanged,
    // so it is not stored.
    return QVariant();
}

// An empty date field is shown as an empty box (the box's lowest date under
// a blank special text): reading it back gives no date, never that lowest one.
bool FieldBindings::showsNoDate(const QDateEdit& box) {
    // Both conditions are needed. A field that really holds the lowest date is loaded with the
    // mark off and keeps its date; once the operator picks another day in a marked box, that day
    // counts.
    return box.property(kNoDate).toBool() && box.date() == box.minimumDate();
}

void FieldBindings::load(bool readOnly) {
    if (!m_ds.isActive())
        return;
    for (const Binding& b : std::as_const(m_bindings)) {
        if (!b.control || m_ds.fieldIndex(b.field) < 0)
            continue;
        const Field f = m_ds.fieldByName(b.field);
        // Keeps the setters below from emitting change signals, which would look like input from
        // the operator.
        const QSignalBlocker block(b.control);
        if (auto* e = qobject_cast<QLineEdit*>(b.control)) {
            e->setText(EditDialogLogic::valueText(f.value()));
            if (readOnly)
                e->setReadOnly(true);
        } else if (auto* s = qobject_cast<QSpinBox*>(b.control)) {
            // A null number is shown as 0. pendingValue therefore treats 0 in a spin box over a
            // null field as untouched.
            s->setValue(f.isNull() ? 0 : f.asInteger());
        } else if (auto* c = qobject_cast<QCheckBox*>(b.control)) {
            c->setChecked(!f.isNull() && f.asBoolean());
        } else if (auto* cb = qobject_cast<QComboBox*>(b.control)) {
            if (cb->property(kStoresItemData).toBool())
                cb->setCurrentIndex(f.isNull() ? -1 : itemOfText(*cb, f.asString()));
            else
                cb->setCurrentIndex(f.isNull() ? -1 : f.asInteger());
        } else if (auto* d = qobject_cast<QDateEdit*>(b.control)) {
            const bool none = !f.asDate().isValid();
            // Set on each load, true or false, so a box reused for another record does not keep
            // the mark of the previous one.
            d->setProperty(kNoDate, none);
            if (none) {
                // Qt shows the special text when the box is at its minimum, and an empty special
                // text switches that off; a single blank makes the box look empty.
                if (d->specialValueText().isEmpty())
                    d->setSpecialValueText(QStringLiteral(" "));
                d->setDate(d->minimumDate());
            } else {
                d->setDate(f.asDate());
            }
        }
        // Line edits are locked instead of disabled, so their text can still be selected and
        // copied.
        if (readOnly && !qobject_cast<QLineEdit*>(b.control))
            b.control->setEnabled(false);
    }
}

// The field must exist in the dataset; callers check fieldIndex first. An empty or unselected
// control leaves value invalid, which stands for null.
bool FieldBindings::pendingValue(const Binding& b, QVariant* value) const {
    const Field f = m_ds.fieldByName(b.field);
    const QVariant v = controlValue(b.control);
    *value = QVariant();
    if (v.typeId() == QMetaType::QString) {
        const QString text = v.toString();
        if (!text.isEmpty()) {
            // Numbers travel as their text; the field parses and checks them.
            const bool numeric = f.type() == FieldType::SmallInt || f.type() == FieldType::Integer ||
                                 f.type() == FieldType::LargeInt || f.type() == FieldType::AutoInc ||
                                 f.type() == FieldType::Decimal || f.type() == FieldType::Float;
            *value = numeric ? text.trimmed() : text;
        }
        // Texts are compared, not numbers: over a field holding 5, "05" counts as changed and is
        // passed on for the field to parse.
        return text != EditDialogLogic::valueText(f.value());
    }
    if (v.typeId() == QMetaType::Bool) {
        *value = v;
        // Over a null field either state counts as changed, so store writes False for a box left
        // unchecked.
        return f.isNull() || f.asBoolean() != v.toBool();
    }
    if (v.typeId() == QMetaType::QDate) {
        *value = v.toDate().isValid() ? v : QVariant();
        // Just the day is compared, so a date and time field keeps its time as long as the day
        // shown is not changed.
        return f.asDate() != v.toDate();
    }
    if (v.isValid()) {
        *value = v.toInt() < 0 ? QVariant() : v;
        // Over a null field, index -1 of a combo box and 0 of a spin box are what load showed, so
        // they are no change. Index 0 of a combo box is one, because an item was chosen.
        return f.isNull() ? v.toInt() != -1 && !(qobject_cast<QSpinBox*>(b.control) && v.toInt() == 0)
                          : f.asInteger() != v.toInt();
    }
    return false;
}

bool FieldBindings::store() {
    if (!m_ds.isActive())
        return false;
    bool changed = false;
    for (const Binding& b : std::as_const(m_bindings)) {
        if (!b.control || m_ds.fieldIndex(b.field) < 0)
            continue;
        QVariant value;
        if (!pendingValue(b, &value))
            continue;
        // Edit state begins with the first changed value, so a record without changes is left as
        // it was. An appended record is already in Insert state and needs no edit().
        if (!bindingsDataEditing(m_ds))
            m_ds.edit();
        // When the field refuses the value this throws, and the values of earlier bindings stay
        // written in the record. firstUnstorable finds such a value beforehand without changing
        // the record.
        m_ds.fieldByName(b.field).setValue(value);
        changed = true;
    }
    return changed;
}

QString FieldBindings::visibleLabel(const QWidget* control) {
    if (!control || !control->parentWidget())
        return QString();
    QString text;
    // A label set beside it in a form, or pointing to it as its buddy.
    for (QWidget* p = control->parentWidget(); p && text.isEmpty(); p = p->parentWidget()) {
        // The search climbs from the parent to the window, as the form layout may belong to an
        // outer widget. A form that does not hold the control yields no label.
        const auto forms = p->findChildren<QFormLayout*>();
        for (QFormLayout* form : forms)
            if (auto* l = qobject_cast<QLabel*>(form->labelForField(const_cast<QWidget*>(control)))) {
                text = l->text();
                break;
            }
        if (!text.isEmpty() || p->isWindow())
            break;
    }
    if (text.isEmpty()) {
        const auto labels = control->window()->findChildren<QLabel*>();
        for (const QLabel* l : labels)
            if (l->buddy() == control) {
                text = l->text();
                break;
            }
    }
    if (text.isEmpty())
        if (const auto* box = qobject_cast<const QCheckBox*>(control))
            text = box->text();
    // Strips the mnemonic mark and then the colons: "名称(&N)：" becomes "名称(N)".
    text.remove(u'&');
    text = text.trimmed();
    while (text.endsWith(u'：') || text.endsWith(u':'))
        text.chop(1);
    // Trimmed again, because a blank may have stood before the colon.
    return text.trimmed();
}

QString FieldBindings::labelOf(const Binding& b) const {
    if (!b.label.isEmpty())
        return b.label;
    // What the operator reads beside the control, else the field's label.
    const QString shown = visibleLabel(b.control);
    if (!shown.isEmpty())
        return shown;
    const int i = m_ds.fieldIndex(b.field);
    return i >= 0 ? m_ds.fieldInfo(i).label() : b.field;
}

QString FieldBindings::labelFor(const QString& field) const {
    for (const Binding& b : m_bindings)
        if (b.field.compare(field, Qt::CaseInsensitive) == 0)
            return labelOf(b);
    return QString();
}

const FieldBindings::Binding* FieldBindings::firstUnstorable(QString* message) const {
    if (!m_ds.isActive())
        return nullptr;
    for (const Binding& b : m_bindings) {
        if (!b.control || m_ds.fieldIndex(b.field) < 0)
            continue;
        QVariant value;
        if (!pendingValue(b, &value))
            continue;
        const FieldInfo& info = m_ds.fieldInfo(m_ds.fieldIndex(b.field));
        // coerce is called just for its exception and its result is dropped, so the record stays
        // untouched. Values equal to the field's were skipped above and are not checked.
        try {
            fieldvalue::coerce(info.def.type, info.def.size, value, b.field);
            continue;
        } catch (const DataSetError&) {
        }
        const QString label = labelOf(b);
        // The message follows from the field's type, not from the exception's text.
        switch (info.def.type) {
        case FieldType::String:
        case FieldType::WideString:
            *message = QStringLiteral("“%1”最多只能有 %2 个字符，现在有 %3 个，无法保存，请修改。")
                           .arg(label)
                           .arg(info.def.size)
                           .arg(value.toString().size());
            break;
        case FieldType::SmallInt:
            *message = QStringLiteral("“%1”必须是 -32768 到 32767 之间的整数，请修改。").arg(label);
            break;
        case FieldType::Integer:
            *message = QStringLiteral("“%1”必须是 -2147483648 到 2147483647 之间的整数，请修改。").arg(label);
            break;
        case FieldType::LargeInt:
        case FieldType::AutoInc:
            *message = QStringLiteral("“%1”必须是整数，请修改。").arg(label);
            break;
        case FieldType::Decimal:
        case FieldType::Float:
            *message = QStringLiteral("“%1”不是可以保存的数值，请修改。").arg(label);
            break;
        default:
            *message = QStringLiteral("“%1”的值无法保存，请修改。").arg(label);
        }
        // message is written just in this case. The pointer refers into m_bindings, so it holds
        // until the next bind().
        return &b;
    }
    return nullptr;
}

// Compares what is shown and writes nothing, so the dataset does not enter edit state.
bool FieldBindings::differs() const {
    if (!m_ds.isActive())
        return false;
    for (const Binding& b : std::as_const(m_bindings)) {
        if (!b.control || m_ds.fieldIndex(b.field) < 0)
            continue;
        const Field f = m_ds.fieldByName(b.field);
        const QVariant v = controlValue(b.control);
        if (v.typeId() == QMetaType::QString && v.toString() != EditDialogLogic::valueText(f.value()))
            return true;
        // A null field equals an unchecked box here, as load shows it, whereas pendingValue counts
        // it as a value to store.
        if (v.typeId() == QMetaType::Bool && v.toBool() != (!f.isNull() && f.asBoolean()))
            return true;
        if (v.typeId() == QMetaType::Int && !f.isNull() && v.toInt() != f.asInteger())
            return true;
    }
    return false;
}

} // namespace aq
