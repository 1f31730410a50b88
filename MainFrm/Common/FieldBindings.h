#pragma once
// Controls bound to fields of a dataset's current record, as the record
// dialogs bind their edits: line edits (text, and numbers and decimals as
// text), spin boxes, check boxes, combo boxes (item index = value, or the
// item's data text for a box marked with kStoresItemData) and date edits
// (an empty date field shows an empty box and stays empty unless a date is
// picked).
// Loading writes the fields into the controls; storing writes what the
// operator typed back into the record, putting it into edit state when a
// value changed.

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>

class QDateEdit;
class QWidget;

namespace aq {

class ClientDataSet;

class FieldBindings {
public:
    struct Binding {
        QPointer<QWidget> control;
        QString field;
        QString label; ///< what the operator reads beside it; empty: the field's label
    };

    explicit FieldBindings(ClientDataSet& dataSet) : m_ds(dataSet) {}

    /// A combo box with this property set to true stores the current item's
    /// data as text (a code, a role) instead of its index, and shows the item
    /// whose data equals the field.
    static constexpr const char* kStoresItemData = "storesItemData";
    /// Set on a date edit loaded from an empty field.
    static constexpr const char* kNoDate = "loadedNoDate";

    /// Binds a control to a field (the control's "dataField" property names it).
    void bind(QWidget* control, const QString& fieldName, const QString& label = QString());
    /// The bindings in the order they were made.
    const QList<Binding>& bindings() const { return m_bindings; }
    /// The binding of a control, null when it has none.
    const Binding* bindingOf(const QWidget* control) const;

    /// Fields to controls; a read-only record disables (or locks) them.
    void load(bool readOnly);
    /** Controls to fields; true when any value changed.
     *  @throw DataSetError for a value the field refuses */
    bool store();
    /// True when a control shows something else than its field.
    bool differs() const;
    /// The value a control gives its field (numbers as their text, which the
    /// field parses and checks); false when it equals the field's.
    bool pendingValue(const Binding& b, QVariant* value) const;
    /// The label messages name a binding by: the one given at binding, else
    /// the label the operator reads beside the control, else the field's.
    QString labelOf(const Binding& b) const;
    /// The label of the first binding of a field; empty when it is not bound.
    QString labelFor(const QString& field) const;
    /// The text of the label beside a control (its form row's label, a label
    /// with it as buddy, a check box's own text), without "：" at the end.
    static QString visibleLabel(const QWidget* control);
    /** The first binding whose value its field cannot store (text longer
     *  than the field, a number that is none or out of range), with the
     *  message naming it by its label; nullptr when every value can be
     *  stored. */
    const Binding* firstUnstorable(QString* message) const;
    /// What a control holds, as the field would take it.
    static QVariant controlValue(const QWidget* control);
    /// A date edit loaded from an empty field and still on it: it holds no date.
    static bool showsNoDate(const QDateEdit& box);

private:
    ClientDataSet& m_ds;
    QList<Binding> m_bindings;
};

} // namespace aq
