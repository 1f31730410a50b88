/*
 * Builds the edit dialog for one reading book on the shared code dialog. FormShow loads the areas
 * and meter readers into the two boxes, and newRecord picks a starting area and asks GetBookCode
 * for a code within it. Choosing another area for a new book asks for a fresh code, as codes are
 * proposed per area.
 */
#include "MainFrm/customers/CM_BooksDlgFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/LookupCache.h"
#include "MainFrm/MainDM.h"
#include "platform/dataset/ClientDataSet.h"

#include <QComboBox>
#include <QLineEdit>

namespace aq {

TCM_BooksDlgFrm::TCM_BooksDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : custfiles::TCodeDlg(dm, messages, parent) {
    setObjectName(QStringLiteral("CM_BooksDlgFrm"));
    setWindowTitle(QStringLiteral("抄表册资料"));
    setProperty("Tag", 2002);
    setStatement(QStringLiteral("CM_Books"));
    cdsAreas = new ClientDataSet(this);
    cdsReaders = new ClientDataSet(this);
    // A BooksLen below 1 still leaves room for one character.
    addEdit(QStringLiteral("BookCode"), QStringLiteral("册号代码"), std::max(1, custfiles::param(dm, "BooksLen")));
    addEdit(QStringLiteral("BookName"), QStringLiteral("名    称"));
    addEdit(QStringLiteral("BookDesc"), QStringLiteral("说    明"));
    dxDBLookupCombo1 = addCodes(QStringLiteral("AreaCode"), QStringLiteral("所属区域"));
    dxDBLookupCombo2 = addCodes(QStringLiteral("EmpCode"), QStringLiteral("抄表人员"));
    setFooter(QStringLiteral("    定义客户所在抄表册..."));
    connect(dxDBLookupCombo1, &QComboBox::activated, this, [this] {
        if (isNew())
            codeEdit->setText(GetBookCode(m_dm, dxDBLookupCombo1->currentData().toString()));
    });
}

void TCM_BooksDlgFrm::FormShow() {
    const CommonVar& v = m_dm.vars();
    // The areas of the operator's tree file (the server's when it is missing).
    if (!custfiles::loadCacheFile(m_dm, *cdsAreas, LookupCache::areaBookFileName(v.CurCompCode.trimmed())))
        custfiles::openAreaTree(m_dm, *cdsAreas, 1);
    // The tree data mixes companies, areas and books; nodes with AreaOrBook 1 are the areas.
    cdsAreas->setFilter(QStringLiteral("AreaOrBook=1"));
    cdsAreas->setFiltered(true);
    custfiles::fillCodes(dxDBLookupCombo1, *cdsAreas, QStringLiteral("AreaBookCode"), QStringLiteral("AreaOrBookName"));
    custfiles::loadCacheFile(m_dm, *cdsReaders, custfiles::cacheName("V_Recorder_", v.CurCompCode));
    custfiles::fillCodes(dxDBLookupCombo2, *cdsReaders, QStringLiteral("suUserCode"), QStringLiteral("suUserName"));
    // Runs after the lists are filled, because newRecord reads cdsAreas to find a first area.
    custfiles::TCodeDlg::FormShow();
}

void TCM_BooksDlgFrm::newRecord() {
    QString area = DefaultArea;
    // Row 0 is counted within the filtered areas. If there is none, the area stays blank and no
    // code is requested.
    if (area.isEmpty() && cdsAreas->isActive() && !cdsAreas->isEmpty())
        area = cdsAreas->valueAt(0, cdsAreas->fieldIndex(QStringLiteral("AreaBookCode"))).toString().trimmed();
    FDataSet->fieldByName(QStringLiteral("AreaCode")).setValue(area);
    FDataSet->fieldByName(QStringLiteral("BookCode")).setValue(area.isEmpty() ? QString() : GetBookCode(m_dm, area));
}

// A copied book is treated as new; in other modes the area is locked with the code that was
// proposed for it.
void TCM_BooksDlgFrm::lockForEdit() {
    const bool add = mode() == EditModeKind::Add || mode() == EditModeKind::Copy;
    codeEdit->setEnabled(add);
    dxDBLookupCombo1->setEnabled(add);
}

} // namespace aq
