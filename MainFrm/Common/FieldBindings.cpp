#include "MainFrm/Common/FieldBindings.h"

#include "MainFrm/Common/EditDialogLogic.h"
#include "platform/dataset/ClientDataSet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QSpinBox>

namespace aq {

namespace {

bool isDataEditing(const ClientDataSet& ds) {
    return ds.state() == ClientDataSet::State::Edit || ds.state() == ClientDataSet::State::Insert;
}

} // namespace

void FieldBindings::bind(QWidget* control, const QString& fieldName) {
    control->setProperty("dataField", fieldName);
    m_bindings.append({control, fieldName});
}

const FieldBindings::Binding* FieldBindings::bindingOf(const QWidget* control) const {
    for (const Binding& b : m_bindings)
        if (b.control == control)
            return &b;
    return nullptr;
}

QVariant FieldBindings::controlValue(const QWidget* w) {
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text();
    if (auto* s = qobject_cast<const QSpinBox*>(w))
        return s->value();
    if (auto* c = qobject_cast<const QCheckBox*>(w))
        return c->isChecked();
    if (auto* cb = qobject_cast<const QComboBox*>(w))
        return cb->currentIndex();
    if (auto* d = qobject_cast<const QDateEdit*>(w))
        return d->date();
    return QVariant();
}

void FieldBindings::load(bool readOnly) {
    if (!m_ds.isActive())
        return;
    for (const Binding& b : std::as_const(m_bindings)) {
        if (!b.control || m_ds.fieldIndex(b.field) < 0)
            continue;
        const Field f = m_ds.fieldByName(b.field);
        const QSignalBlocker block(b.control);
        if (auto* e = qobject_cast<QLineEdit*>(b.control)) {
            e->setText(EditDialogLogic::valueText(f.value()));
            if (readOnly)
                e->setReadOnly(true);
        } else if (auto* s = qobject_cast<QSpinBox*>(b.control)) {
            s->setValue(f.isNull() ? 0 : f.asInteger());
        } else if (auto* c = qobject_cast<QCheckBox*>(b.control)) {
            c->setChecked(!f.isNull() && f.asBoolean());
        } else if (auto* cb = qobject_cast<QComboBox*>(b.control)) {
            cb->setCurrentIndex(f.isNull() ? -1 : f.asInteger());
        } else if (auto* d = qobject_cast<QDateEdit*>(b.control)) {
            d->setDate(f.asDate());
        }
        if (readOnly && !qobject_cast<QLineEdit*>(b.control))
            b.control->setEnabled(false);
    }
}

bool FieldBindings::store() {
    if (!m_ds.isActive())
        return false;
    bool changed = false;
    for (const Binding& b : std::as_const(m_bindings)) {
        if (!b.control || m_ds.fieldIndex(b.field) < 0)
            continue;
        Field f = m_ds.fieldByName(b.field);
        const QVariant v = controlValue(b.control);
        QVariant value;
        bool differs = false;
        if (v.typeId() == QMetaType::QString) {
            const QString text = v.toString();
            differs = text != EditDialogLogic::valueText(f.value());
            if (!text.isEmpty()) {
                switch (f.type()) {
                case FieldType::SmallInt:
                case FieldType::Integer:
                case FieldType::LargeInt:
                case FieldType::AutoInc:
                    value = text.trimmed().toLongLong();
                    break;
                case FieldType::Decimal:
                    value = QVariant::fromValue(Decimal::fromString(text.trimmed()));
                    break;
                default:
                    value = text;
                }
            }
        } else if (v.typeId() == QMetaType::Bool) {
            differs = f.isNull() || f.asBoolean() != v.toBool();
            value = v;
        } else if (v.typeId() == QMetaType::QDate) {
            differs = f.asDate() != v.toDate();
            value = v;
        } else if (v.isValid()) {
            differs = f.isNull() ? v.toInt() != -1 && !(qobject_cast<QSpinBox*>(b.control) && v.toInt() == 0)
                                 : f.asInteger() != v.toInt();
            value = v.toInt() < 0 ? QVariant() : v;
        }
        if (!differs)
            continue;
        if (!isDataEditing(m_ds))
            m_ds.edit();
        f.setValue(value);
        changed = true;
    }
    return changed;
}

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
        if (v.typeId() == QMetaType::Bool && v.toBool() != (!f.isNull() && f.asBoolean()))
            return true;
        if (v.typeId() == QMetaType::Int && !f.isNull() && v.toInt() != f.asInteger())
            return true;
    }
    return false;
}

} // namespace aq
