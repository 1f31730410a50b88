/*
 * Feeds project windows with lookup rows and turns codes into names. Data runs from a cache file
 * through loadProjectCache into a caller's dataset, and from there through fillCodeBox into a box;
 * fillWRKindBox chains both steps and narrows the rows in between. nameOf works on an already
 * loaded dataset and changes nothing.
 */
#include "MainFrm/projects/ProjectLookups.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FieldBindings.h"
#include "MainFrm/LookupCache.h"
#include "MainFrm/MainDM.h"
#include "platform/dataset/ClientDataSet.h"

#include <QComboBox>
#include <QFileInfo>

namespace aq {

void loadProjectCache(TMainDM& dm, ClientDataSet& dataSet, ProjectCache which) {
    const CommonVar& v = dm.vars();
    const LookupCache cache(v.AppPath, v.CurUserCode);
    const CacheStatement s =
        LookupCache::statement(int(which), v.CurCompCode, v.CurUserCode, v.CompParentNo == 0);
    dataSet.close();
    // An existing file is used as it stands, so later server changes stay unseen here until the
    // file is rewritten or removed.
    if (!QFileInfo::exists(cache.path(s.fileName))) {
        cache.ensureFolder();
        ClientDataSet scratch;
        scratch.setConnection(&dm.connection());
        cache.write(dm, scratch, s);
    }
    cache.load(dataSet, s.fileName);
}

void fillCodeBox(QComboBox* box, ClientDataSet& dataSet, const QString& keyField, const QString& listFields) {
    box->clear();
    box->setProperty(FieldBindings::kStoresItemData, true);
    if (!dataSet.isActive())
        return;
    const int key = dataSet.fieldIndex(keyField);
    QList<int> shown;
    for (const QString& f : listFields.split(u';', Qt::SkipEmptyParts))
        shown << dataSet.fieldIndex(f.trimmed());
    for (int r = 0; r < dataSet.recordCount(); ++r) {
        QStringList parts;
        // An unknown list field is skipped, while an unknown key field stores an empty string.
        // With WRName "A" and WRPrice "2.5" the item reads "A 2.5".
        for (int f : shown)
            if (f >= 0)
                parts << dataSet.displayTextAt(r, f).trimmed();
        box->addItem(parts.join(u' '), key >= 0 ? dataSet.valueAt(r, key).toString().trimmed() : QString());
    }
}

void fillWRKindBox(TMainDM& dm, QComboBox* box) {
    const CommonVar& v = dm.vars();
    ClientDataSet list;
    loadProjectCache(dm, list, ProjectCache::WRKinds);
    if (v.CompParentNo == 0 && list.isActive()) {
        // Quotes in the company code are doubled to keep the filter a valid literal: O'1 becomes
        // 'O''1'.
        list.setFilter(QStringLiteral("CompCode = '") + QString(v.CurCompCode).replace(u'\'', QStringLiteral("''")) +
                       u'\'');
        list.setFiltered(true);
    }
    fillCodeBox(box, list, QStringLiteral("WRCode"), QStringLiteral("WRName;WRPrice"));
}

QString nameOf(const ClientDataSet& list, const QString& valueField, const QVariant& value,
               const QString& nameField) {
    // Null gives an empty string, but a value without a match, or a closed list, gives the value's
    // own text.
    if (value.isNull())
        return QString();
    const int vf = list.fieldIndex(valueField);
    const int nf = list.fieldIndex(nameField);
    if (list.isActive() && vf >= 0 && nf >= 0)
        for (int r = 0; r < list.recordCount(); ++r)
            if (list.valueAt(r, vf).toString().trimmed() == value.toString().trimmed())
                return list.valueAt(r, nf).toString().trimmed();
    return value.toString();
}

} // namespace aq
