#pragma once
// LookupEdit: a drop-down list over the rows of a lookup dataset (a cache
// file), showing the list fields of each row and answering the chosen
// row's key. The first entry is blank: no key chosen.

#include <QComboBox>
#include <QVariant>

namespace aq {

class ClientDataSet;

class LookupEdit : public QComboBox {
    Q_OBJECT
public:
    explicit LookupEdit(QWidget* parent = nullptr);

    /** Fills the list from the rows the dataset shows (its filter applies).
     *  @param[in] keyField   the field whose value a choice answers
     *  @param[in] listFields the fields shown, ';'-separated */
    void setLookup(const ClientDataSet& dataSet, const QString& keyField, const QString& listFields);
    /// The chosen row's key; null when nothing is chosen.
    QVariant keyValue() const;
    /// Chooses the row with this key (none: nothing chosen).
    void setKeyValue(const QVariant& key);
};

} // namespace aq
