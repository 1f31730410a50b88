/*
 * Fills a combo box from dataset rows and keeps each row's trimmed key as item data, so that
 * callers set and read keys while the user sees the joined field texts.
 */
#include "MainFrm/pickers/LookupEdit.h"

#include "platform/dataset/ClientDataSet.h"

namespace aq {

LookupEdit::LookupEdit(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    addItem(QString());
}

void LookupEdit::setLookup(const ClientDataSet& ds, const QString& keyField, const QString& listFields) {
    clear();
    addItem(QString());
    const int key = ds.fieldIndex(keyField);
    QList<int> shown;
    for (const QString& f : listFields.split(u';', Qt::SkipEmptyParts))
        if (const int i = ds.fieldIndex(f.trimmed()); i >= 0)
            shown << i;
    // Without the key field or an open dataset just the blank entry remains.
    if (key < 0 || !ds.isActive())
        return;
    for (int r = 0; r < ds.recordCount(); ++r) {
        QStringList parts;
        for (int f : std::as_const(shown))
            parts << ds.valueAt(r, f).toString().trimmed();
        addItem(parts.join(QStringLiteral("  ")), ds.valueAt(r, key).toString().trimmed());
    }
    setCurrentIndex(0);
}

QVariant LookupEdit::keyValue() const {
    const QVariant v = currentData();
    return v.isValid() && !v.toString().isEmpty() ? v : QVariant();
}

void LookupEdit::setKeyValue(const QVariant& key) {
    // Keys match as trimmed text: "01 " finds the entry stored as "01". A null or unknown key
    // falls back to entry 0, the blank one.
    const int i = key.isNull() ? -1 : findData(key.toString().trimmed());
    setCurrentIndex(i < 0 ? 0 : i);
}

} // namespace aq
