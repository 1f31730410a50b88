/*
 * Runs the project search dialog and hands the chosen project back as a map from field name to
 * value. `pick` builds the dialog and shows it modally; showing it runs a first query, and each
 * successful query replaces the rows held in `cdsDetail`. A double click on a filled list accepts
 * the dialog, and `pick` then reads the dataset's current row. `registerProjectPicker` hooks the
 * same `pick` into the customer editor, so that editor can reach it through its own callback.
 */
#include "MainFrm/projects/PR_QueryDlgFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CM_FilesMngDlgFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QBoxLayout>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace aq {

TPR_QueryDlgFrm::TPR_QueryDlgFrm(TMainDM& dm, MessageSeam& messages, const QString& ownerName, QWidget* parent)
    : TDlgQueryFrm(dm, messages, parent), m_owner(ownerName) {
    setObjectName(QStringLiteral("PR_QueryDlgFrm"));
    setWindowTitle(QStringLiteral("查询工程档案"));
    dxDBGrid1->setColumnVisible(tickColumn(), true);
    const std::pair<const char*, const char*> columns[] = {
        {"ProjectsNo", "工程编号"}, {"CreateDate", "申请日期"}, {"CreateUser", "申请人"},
        {"CustName", "用户名称"},   {"CustAddr", "用户地址"},   {"Phone", "电话"},
        {"Connecter", "联系人"},    {"MobileNo", "手机"},       {"WRCode", "用水性质"},
        {"pStatesName", "状态"}};
    for (const auto& [field, caption] : columns)
        dxDBGrid1->addColumn(QString::fromLatin1(field), QString::fromUtf8(caption));
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));

    auto* box = new QGroupBox(Panel1);
    auto* row = new QHBoxLayout(box);
    // Both dates start at the login date, so the query run on show sends the same day as start and
    // end until the user widens the range.
    dxDateEdit1 = new QDateEdit(dm.vars().LoginDate, box);
    dxDateEdit2 = new QDateEdit(dm.vars().LoginDate, box);
    for (QDateEdit* d : {dxDateEdit1, dxDateEdit2}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    dxEdit1 = new QLineEdit(box);
    dxEdit2 = new QLineEdit(box);
    row->addWidget(new QLabel(QStringLiteral("起始日期"), box));
    row->addWidget(dxDateEdit1);
    row->addWidget(new QLabel(QStringLiteral("结束日期"), box));
    row->addWidget(dxDateEdit2);
    row->addWidget(new QLabel(QStringLiteral("用户名称"), box));
    row->addWidget(dxEdit1);
    row->addWidget(new QLabel(QStringLiteral("用户地址"), box));
    row->addWidget(dxEdit2);
    auto* run = new QPushButton(QStringLiteral("查询"), box);
    run->setObjectName(QStringLiteral("btnQuery"));
    row->addWidget(run);
    // The cast is unchecked: Panel1 must already have a box layout from the base dialog. Index 0
    // puts the search box ahead of whatever that layout holds.
    static_cast<QBoxLayout*>(Panel1->layout())->insertWidget(0, box);
    connect(run, &QPushButton::clicked, this, [this] { actQueryExecute(); });
}

void TPR_QueryDlgFrm::FormShow() {
    TDlgQueryFrm::FormShow();
    actQueryExecute();
}

// The values are positional, so their order has to match the procedure's parameters. Dates travel
// as text such as 2000-01-31. The last value is 1 only for the owner name CM_FilesMngDlgFrm;
// PR_03DlgFrm or an empty name gives 0.
QVariantList TPR_QueryDlgFrm::queryArgs() const {
    const CommonVar& v = m_dm.vars();
    const QString format = QStringLiteral("yyyy-MM-dd");
    return {v.CurCompCode,
            dxDateEdit1->date().toString(format),
            dxDateEdit2->date().toString(format),
            dxEdit1->text(),
            dxEdit2->text(),
            v.CurUserCode,
            m_owner,
            m_owner == QLatin1String("CM_FilesMngDlgFrm") ? 1 : 0};
}

void TPR_QueryDlgFrm::actQueryExecute() {
    PleaseWait wait(this, QStringLiteral(" 正在处理数据, 请稍等..."));
    try {
        const CallResult r = m_dm.connection().callProcedure(QStringLiteral("PR_ProjectsQuery"), queryArgs());
        // The old list is closed only after the call has returned, so a ServerError from the call
        // leaves the previous rows on screen. The filter is dropped as well, because one left from
        // the last list could hide new rows.
        cdsDetail->close();
        cdsDetail->setFiltered(false);
        cdsDetail->setFilter(QString());
        cdsDetail->openFromPacket(r.data);
    } catch (const ServerError& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + e.message());
    }
    dxDBGrid1->setEnabled(true);
}

void TPR_QueryDlgFrm::dxDBGrid1DblClick() {
    if (cdsDetail->isActive() && cdsDetail->recordCount() > 0)
        accept();
}

// The map is empty when the dataset is closed or has no rows, and `pick` relies on that to detect
// that nothing was chosen.
QVariantMap TPR_QueryDlgFrm::pickedRow() const {
    QVariantMap out;
    if (!cdsDetail->isActive() || cdsDetail->recordCount() == 0)
        return out;
    const int row = cdsDetail->currentRow();
    for (int i = 0; i < cdsDetail->fieldCount(); ++i)
        out.insert(cdsDetail->fieldInfo(i).def.name, cdsDetail->valueAt(row, i));
    return out;
}

std::optional<QVariantMap> TPR_QueryDlgFrm::pick(TMainDM& dm, MessageSeam& messages, QWidget* owner) {
    // The dialog lives on the stack, so the row is copied into a map before it is destroyed.
    // Without an owner the name sent to the server is empty.
    TPR_QueryDlgFrm dlg(dm, messages, owner ? owner->objectName() : QString(), owner);
    if (messages.execDialog(dlg) != QDialog::Accepted)
        return std::nullopt;
    QVariantMap row = dlg.pickedRow();
    // Accepting an empty list ends like a cancel, so callers have just one "no project" case to
    // handle.
    if (row.isEmpty())
        return std::nullopt;
    return row;
}

void registerProjectPicker() {
    TCM_FilesMngDlgFrm::setProjectPicker([](TCM_FilesMngDlgFrm& owner) {
        return TPR_QueryDlgFrm::pick(owner.dm(), owner.messages(), &owner);
    });
}

} // namespace aq
