/*
 * Searches customers and lets the operator pick one or several. A tree node, the four quick boxes
 * or the advanced form each yield a Condition, which openList() runs with customerStatement()
 * inside runSearch(). OK and card writing then work on the rows in cdsDetail: filterToTicked()
 * narrows them to the ticked ones and shownValues() reads what is left. MultiPick and
 * PickedCustIDs link the dialog to its caller: the first selects the mode, the second receives the
 * ids.
 */
#include "MainFrm/pickers/CustQueryDlgFrm.h"

#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CM_WriteCardDlgFrm.h"
#include "MainFrm/pickers/CustDlgFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/GridTypes.h"
#include "platform/grid/DBTreeList.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace aq {

using namespace pickers;

TCustQueryDlgFrm::TCustQueryDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TPickerDlgFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("CustQueryDlgFrm"));
    setWindowTitle(QStringLiteral("用户查询"));
    Label11->setText(QStringLiteral("请先输入查询条件，或点击左侧区册查询，然后双击选择水表..."));

    dxDBTreeMaster->addColumn(QStringLiteral("AreaOrBookName"), QStringLiteral("区册"), 180);
    dxDBTreeMaster->setTreeFields(QStringLiteral("KeyID"), QStringLiteral("ParentID"));

    dxDBGrid1->addColumn(QStringLiteral("Enabled"), QStringLiteral("销户"), 40);
    const int id = dxDBGrid1->addColumn(QStringLiteral("CustID"), QStringLiteral("用户编号"), 110);
    // The row count as every grid writes it ("共:n 条").
    dxDBGrid1->setColumnFooter(id, SummaryKind::Count, summaryDefaultFormat(SummaryKind::Count));
    dxDBGrid1->addColumn(QStringLiteral("CardNo"), QStringLiteral("卡号"), 90);
    dxDBGrid1->addColumn(QStringLiteral("CycleName"), QStringLiteral("抄表周期"), 80);
    dxDBGrid1->addColumn(QStringLiteral("FullName"), QStringLiteral("用户名称"), 140);
    dxDBGrid1->addColumn(QStringLiteral("Address"), QStringLiteral("地址"), 200);
    dxDBGrid1->addColumn(QStringLiteral("Phone"), QStringLiteral("电话"), 100);
    dxDBGrid1->setKeyField(QStringLiteral("CustID"));

    Label1->setText(QStringLiteral("用户编号"));
    Label2->setText(QStringLiteral("用户名称"));
    Label3->setText(QStringLiteral("用户地址"));
    Label4->setText(QStringLiteral("用户电话"));
    // The boxes go by position: these four entries, Label1 to Label4 above and the dxEdit
    // arguments in ActFastExecute() follow the same sequence, so a change to one needs the same
    // change in the others.
    setSearchBoxes({{QStringLiteral("CustID"), QStringLiteral("请输入用户编号!")},
                    {QStringLiteral("FullName"), QStringLiteral("请输入用户名称!")},
                    {QStringLiteral("Address"), QStringLiteral("请输入用户地址!")},
                    {QStringLiteral("Phone"), QStringLiteral("请输入用户电话号码!")}});

    ActWritCard = makeAction("ActWritCard", QStringLiteral("写卡"), QStringLiteral("写卡"), {}, kWriteCardFunction);
    // Stays off until FormShow() has loaded the card settings.
    ActWritCard->setEnabled(false);
    connect(ActWritCard, &QAction::triggered, this, [this] { ActWritCardExecute(); });
    btnWritCard = addSearchButton(ActWritCard);
}

void TCustQueryDlgFrm::FormCreate() {
    TPickerDlgFrm::FormCreate();
    // Every company's customers for the head company's operators, but the
    // tree holds the session company's areas and books only.
    loadAreaTree(true);
}

void TCustQueryDlgFrm::FormShow() {
    TPickerDlgFrm::FormShow();
    AppSettings(m_dm.vars()).LoadHCE300Set();
    // Read after the load above and on each show, so the button follows the settings as they are
    // at that moment.
    ActWritCard->setEnabled(m_dm.vars().CardHave);
}

void TCustQueryDlgFrm::cdsDetailAfterOpen() {
    const std::pair<const char*, const char16_t*> labels[] = {
        {"CustID", u"用户编号"}, {"FullName", u"用户名称"},  {"Address", u"地址"}, {"Phone", u"电话"},
        {"Enabled", u"销户"},    {"Advance", u"帐户余额"},   {"CycleName", u"抄表周期"}, {"CardNo", u"卡号"}};
    // A field the opened list lacks is passed over. Advance gets a label here although the
    // constructor adds no grid column for it.
    for (const auto& [field, label] : labels)
        if (cdsDetail->fieldIndex(QString::fromLatin1(field)) >= 0)
            cdsDetail->setDisplayLabel(QString::fromLatin1(field), QString::fromUtf16(label));
}

void TCustQueryDlgFrm::dxDBTreeMasterClick() {
    const auto [kind, code] = currentNode();
    runSearch(QStringLiteral(" 正在处理数据, 请稍等..."), [&] {
        // The old rows go first because a node may yield no condition: the list then stays closed
        // instead of showing the previous node's customers. The filter is switched off too, so one
        // left by ticked rows does not hide the new ones.
        cdsDetail->close();
        cdsDetail->setFiltered(false);
        if (const std::optional<Condition> where = customerTreeNode(kind, code))
            openList(customerStatement(), *where);
    });
}

void TCustQueryDlgFrm::ActFastExecute() {
    const Condition where =
        customerQuick(scope(), dxEdit1->text(), dxEdit2->text(), dxEdit3->text(), dxEdit4->text());
    runSearch(QString(), [&] { openList(customerStatement(), where); });
}

void TCustQueryDlgFrm::ActMoreExecute() {
    TCustDlgFrm form(m_dm, this);
    form.GroupBox1->setEnabled(true);
    // Only customer criteria can be entered here; the meter group is disabled, which also disables
    // the inputs inside it.
    form.GroupBox2->setEnabled(false);
    // Leaving the form by anything but OK keeps the present list. The form is a local object, so
    // each call starts with blank criteria.
    if (m_msg.execDialog(form) != QDialog::Accepted)
        return;
    const Condition where = customerAdvanced(scope(), form.criteria());
    // Of the three searches, this one alone passes an order of its own, by CustID.
    runSearch(QString(), [&] { openList(customerStatement(), where, {OrderBy{QStringLiteral("CustID"), false}}); });
}

void TCustQueryDlgFrm::BitBtn1Click() {
    if (MultiPick == 1) {
        if (!filterToTicked()) {
            ShowHint(m_msg, QStringLiteral("请选择用户!"));
            return;
        }
        // Emptied first, so that a second OK on the same dialog does not add to the ids of the
        // first. The ids come from the rows the filter shows, so filterToTicked() has to run
        // before this.
        PickedCustIDs.clear();
        for (const QString& id : shownValues(QStringLiteral("CustID")))
            addPicked(PickedCustIDs, id);
        accept();
        return;
    }
    // Nothing to pick: the caller would write an empty customer.
    if (!hasCurrentRow())
        return;
    accept();
}

void TCustQueryDlgFrm::dxDBGrid1DblClick() {
    if (!hasCurrentRow())
        return;
    // Done before BitBtn1Click(), because with MultiPick at 1 that method goes by the ticked rows
    // and not by the cursor.
    tickCurrentRow();
    BitBtn1Click();
}

void TCustQueryDlgFrm::ActWritCardExecute() {
    QList<CardCustomer> ticked;
    const bool filtered = filterToTicked();
    if (filtered) {
        const QStringList ids = shownValues(QStringLiteral("CustID"));
        const QStringList names = shownValues(QStringLiteral("FullName"));
        // Both lists are read under the same filter and paired by index. value(i) gives an empty
        // name, not an out-of-range access, if names is the shorter list.
        for (int i = 0; i < ids.size(); ++i)
            ticked << CardCustomer{ids[i], names.value(i)};
    }
    // With nothing ticked, the list passed on is empty. The callback turns a zero-based index into
    // a record number counted from 1, so index 2 moves the cursor to record 3; an index outside
    // the shown rows is ignored.
    WriteCustomerCards(m_dm, ticked, this, dxDBGrid1, [this](int index) {
        if (cdsDetail->isActive() && index >= 0 && index < cdsDetail->recordCount())
            cdsDetail->setRecNo(index + 1);
    });
    // Lifted only after the writing, since the callback's indexes count in the filtered list. If
    // the filter was not set here, it is not touched.
    if (filtered)
        cdsDetail->setFiltered(false);
}

} // namespace aq
