/*
 * Shows meters together with customer data and turns a tree click, the quick-search boxes or the
 * advanced dialog into a Condition, which openList runs inside runSearch. MeterReMove is read at
 * each search, so a value the caller sets after construction still counts. OK just closes the
 * dialog; the choice is whatever row cdsDetail then stands on.
 */
#include "MainFrm/pickers/MeterQueryDlg1Frm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/pickers/CustDlgFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DBTreeList.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace aq {

using namespace pickers;

namespace {

// One table feeds both the grid columns and the dataset's display labels, so a caption changed
// here changes in both places.
const std::pair<const char*, const char16_t*> kMeterColumns[] = {
    {"MeterNo", u"水表编号"},  {"CustID", u"用户编号"},   {"MeterName", u"水表名称"}, {"FullName", u"用户名称"},
    {"Address", u"地址"},      {"Phone", u"电话"},        {"FixAddr", u"安装地址"},   {"FixDate", u"安装日期"},
    {"ReadDate", u"最后抄表"}, {"ReadQty", u"最后行度"},  {"CaliberCode", u"规格"},   {"ProductNo", u"表身号"},
    {"Supplier", u"供应商"}};

} // namespace

TMeterQueryDlg1Frm::TMeterQueryDlg1Frm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TPickerDlgFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("MeterQueryDlg1Frm"));
    setWindowTitle(QStringLiteral("水表查询"));

    dxDBTreeMaster->addColumn(QStringLiteral("AreaOrBookName"), QStringLiteral("区册"), 180);
    dxDBTreeMaster->setTreeFields(QStringLiteral("KeyID"), QStringLiteral("ParentID"));

    for (const auto& [field, caption] : kMeterColumns)
        dxDBGrid1->addColumn(QString::fromLatin1(field), QString::fromUtf16(caption), 90);
    for (const char* day : {"FixDate", "ReadDate"})
        dxDBGrid1->setColumnDisplayFormat(dxDBGrid1->columnByField(QString::fromLatin1(day)), QStringLiteral("yyyy-MM-dd"));
    dxDBGrid1->setKeyField(QStringLiteral("MeterNo"));

    Label1->setText(QStringLiteral("用户编号"));
    Label2->setText(QStringLiteral("用户名称"));
    Label3->setText(QStringLiteral("用户地址"));
    Label4->setText(QStringLiteral("用户电话"));
    // The phone box has no function; the list is always searched, never located.
    setSearchBoxes({{QStringLiteral("CustID"), QStringLiteral("请输入用户编号!")},
                    {QStringLiteral("FullName"), QStringLiteral("请输入用户名称!")},
                    {QStringLiteral("Address"), QStringLiteral("请输入用户地址!")}});
    // With the mode group hidden, rbFind keeps the check it got in the base constructor, so
    // searchMode() stays 0 and Enter in a box goes to ActFast.
    RzRadioGroup1->hide();
}

void TMeterQueryDlg1Frm::FormCreate() {
    TPickerDlgFrm::FormCreate();
    loadAreaTree(false);
}

void TMeterQueryDlg1Frm::cdsDetailAfterOpen() {
    // Fields that the opened statement does not deliver are skipped, so the table may name more
    // than one result holds.
    for (const auto& [field, caption] : kMeterColumns)
        if (cdsDetail->fieldIndex(QString::fromLatin1(field)) >= 0)
            cdsDetail->setDisplayLabel(QString::fromLatin1(field), QString::fromUtf16(caption));
    if (cdsDetail->fieldIndex(QStringLiteral("CompanyCode")) >= 0)
        cdsDetail->setDisplayLabel(QStringLiteral("CompanyCode"), QStringLiteral("公司代码"));
}

void TMeterQueryDlg1Frm::dxDBTreeMasterClick() {
    if (isBusy())
        return;
    const auto [kind, code] = currentNode();
    runSearch(QStringLiteral(" 正在查询数据, 请稍等..."), [&] {
        // The list is closed before the node is examined: a node for which meterTreeNode gives no
        // condition leaves an empty list instead of the rows of the node before.
        cdsDetail->close();
        cdsDetail->setFiltered(false);
        if (const std::optional<Condition> where = meterTreeNode(kind, code, MeterReMove))
            openList(meterStatement(), *where, meterOrder());
    });
}

void TMeterQueryDlg1Frm::ActFastExecute() {
    const Condition where = meterQuick(scope(), MeterReMove, dxEdit1->text(), dxEdit2->text(), dxEdit3->text());
    runSearch(QString(), [&] { openList(meterStatement(), where); });
}

void TMeterQueryDlg1Frm::ActMoreExecute() {
    TCustDlgFrm form(m_dm, this);
    form.GroupBox1->setEnabled(true);
    form.GroupBox2->setEnabled(true);
    // Cancelling returns before any search, so the rows already listed stay.
    if (m_msg.execDialog(form) != QDialog::Accepted)
        return;
    // The criteria are turned into a Condition while the dialog object still exists and before the
    // list is closed.
    const Condition where = meterAdvanced(scope(), MeterReMove, form.criteria());
    runSearch(QString(), [&] { openList(meterStatement(), where, meterOrder()); });
}

void TMeterQueryDlg1Frm::BitBtn1Click() {
    // Nothing to pick: the caller would write an empty meter.
    if (!hasCurrentRow())
        return;
    accept();
}

} // namespace aq
