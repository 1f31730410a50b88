/*
 * Finds a customer's unpaid sanitation rows and lets the operator tick some of them for the
 * caller. query() fills cdsDetail from the server, the ticks are kept in its local Selected field,
 * and BitBtn1Click turns them into RecNoList and Picked before accepting. A caller should read
 * those two only after the dialog was accepted. Double-clicking the customer number opens a
 * customer picker, which fills in the number but leaves the query to the Enter key.
 */
#include "MainFrm/charges/TCH_WSQueryDlgFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/pickers/CustQueryDlgFrm.h"
#include "platform/common/Condition.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace aq {

TCH_WSQueryDlgFrm::TCH_WSQueryDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TDlgComFrm(dm.vars(), parent), m_dm(dm), m_msg(messages) {
    setObjectName(QStringLiteral("CH_WSQueryDlgFrm"));
    setWindowTitle(QStringLiteral("环卫费查询"));
    auto* box = new QVBoxLayout(content);
    box->addWidget(new QLabel(QStringLiteral("请输入用户编号，并回车查询欠费信息..."), content));
    auto* form = new QFormLayout;
    edCustID = new QLineEdit(content);
    edCustID->setObjectName(QStringLiteral("edCustID"));
    edCustID->setProperty(pickerProperty(), true);
    // Lets eventFilter below catch the double-click on this box.
    edCustID->installEventFilter(this);
    edName = new QLineEdit(content);
    edName->setReadOnly(true);
    edAddress = new QLineEdit(content);
    edAddress->setReadOnly(true);
    form->addRow(QStringLiteral("用户编号"), edCustID);
    form->addRow(QStringLiteral("用户名称"), edName);
    form->addRow(QStringLiteral("用户地址"), edAddress);
    box->addLayout(form);
    connect(edCustID, &QLineEdit::returnPressed, this, [this] { query(); });

    cdsDetail = new ClientDataSet(this);
    cdsDetail->setObjectName(QStringLiteral("cdsDetail"));
    // Selected is added on the client and is not a column of the server's answer; tickAll, tick
    // and BitBtn1Click all find it by this name.
    cdsDetail->addInternalCalcField(QStringLiteral("Selected"), FieldType::Boolean, QStringLiteral("选择"));
    dxDBGrid1 = new DBGrid(content);
    dxDBGrid1->setObjectName(QStringLiteral("dxDBGrid1"));
    dxDBGrid1->setDataSet(cdsDetail);
    const std::tuple<const char*, const char*, int> columns[] = {
        {"Selected", "选择", 40},       {"Audited", "应收", 40},       {"Charged", "已收", 40},
        {"YearMonth", "年月", 60},      {"CustID", "用户编号", 90},    {"CustName", "用户名称", 110},
        {"WSTon1", "水量", 60},         {"WSPrice1", "水量单价", 70},  {"WSPrice2", "定额单价", 70},
        {"WSTotail", "合计金额", 80}};
    for (const auto& [f, label, width] : columns)
        dxDBGrid1->addColumn(QString::fromLatin1(f), QString::fromUtf8(label), width);
    // RecNo is the row key and the value handed to the caller, though the operator does not see it
    // as a column.
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
    // The operator ticks rows in the grid itself, which needs it to be editable.
    dxDBGrid1->setEditable(true);
    dxDBGrid1->setMinimumHeight(200);
    box->addWidget(dxDBGrid1, 1);
    auto* menu = new QMenu(this);
    connect(menu->addAction(QStringLiteral("全选")), &QAction::triggered, this, [this] { tickAll(true); });
    // Inverts the ticks row by row, so ticking everything and then clearing a few can be done the
    // other way round.
    connect(menu->addAction(QStringLiteral("反选")), &QAction::triggered, this, [this] {
        const int sel = cdsDetail->fieldIndex(QStringLiteral("Selected"));
        for (int r = 0; r < cdsDetail->recordCount(); ++r)
            cdsDetail->setValueAt(r, sel, !cdsDetail->valueAt(r, sel).toBool());
    });
    connect(dxDBGrid1, &DBGrid::contextMenuRequested, this,
            [this, menu](const QPoint& pos) { menu->popup(dxDBGrid1->mapToGlobal(pos)); });
    // Name and address follow the current row, which matters when a wildcard search brings up
    // several customers. With no rows both boxes are blanked, so the previous customer does not
    // linger.
    connect(cdsDetail, &ClientDataSet::currentChanged, this, [this] {
        const bool any = cdsDetail->isActive() && !cdsDetail->isEmpty();
        edName->setText(any ? cdsDetail->fieldByName(QStringLiteral("CustName")).asString() : QString());
        edAddress->setText(any ? cdsDetail->fieldByName(QStringLiteral("CustAddr")).asString() : QString());
    });
    // Only the confirm button is rewired. Its earlier handler must go, or the dialog might close
    // before BitBtn1Click has checked the selection.
    disconnect(BitBtn1, &QPushButton::clicked, this, nullptr);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    FormCreate();
}

// Loads the receivable rows for the number typed. All rows are fetched before the dataset is
// touched, so when the server refuses the query, the previous list and its ticks stay as they
// were.
void TCH_WSQueryDlgFrm::query() {
    const QString cust = edCustID->text().trimmed();
    if (cust.isEmpty()) {
        ShowHint(m_msg, QStringLiteral(" 请输入用户编号，再查询！  "));
        return;
    }
    // The number is a value; a pattern only when the operator typed wildcards.
    const bool pattern = cust.contains(u'%') || cust.contains(u'_');
    try {
        ProviderConnection& c = m_dm.connection();
        const DataPacket p = fetchRest(
            c, c.open(QStringLiteral("CH_WSTotail.receivable"), {{QStringLiteral("company"), m_vars.CurCompCode}}, -1,
                      RowQuery{pattern ? Condition::compare(QStringLiteral("CustID"), CondOp::Like, cust)
                                       : Condition::eq(QStringLiteral("CustID"), cust),
                               {}}));
        cdsDetail->close();
        cdsDetail->openFromPacket(p);
        cdsDetail->first();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
}

void TCH_WSQueryDlgFrm::tickAll(bool on) {
    const int sel = cdsDetail->fieldIndex(QStringLiteral("Selected"));
    for (int r = 0; r < cdsDetail->recordCount(); ++r)
        cdsDetail->setValueAt(r, sel, on);
}

// Ticks by record number rather than grid position, so the caller need not know the row order. A
// number that is not in the list changes nothing.
void TCH_WSQueryDlgFrm::tick(int recNo, bool on) {
    const int sel = cdsDetail->fieldIndex(QStringLiteral("Selected"));
    const int key = cdsDetail->fieldIndex(QStringLiteral("RecNo"));
    for (int r = 0; r < cdsDetail->recordCount(); ++r)
        if (cdsDetail->valueAt(r, key).toInt() == recNo)
            cdsDetail->setValueAt(r, sel, on);
}

// Collects the ticked rows and asks for confirmation. Picked is refilled before the question and
// RecNoList is set after it, so neither should be read unless the dialog was accepted.
void TCH_WSQueryDlgFrm::BitBtn1Click() {
    Picked.clear();
    QStringList recNos;
    if (cdsDetail->isActive()) {
        // Settles a row still being edited before the ticks are read, so that a tick just made is
        // included.
        cdsDetail->checkBrowseMode();
        const int sel = cdsDetail->fieldIndex(QStringLiteral("Selected"));
        for (int r = 0; r < cdsDetail->recordCount(); ++r) {
            if (!cdsDetail->valueAt(r, sel).toBool())
                continue;
            // The map holds the row's dataset fields by name, including those without a grid
            // column, so a caller can use them without another query.
            QVariantMap row;
            for (int f = 0; f < cdsDetail->fieldCount(); ++f)
                row.insert(cdsDetail->fieldInfo(f).def.name, cdsDetail->valueAt(r, f));
            recNos << QString::number(cdsDetail->valueAt(r, cdsDetail->fieldIndex(QStringLiteral("RecNo"))).toLongLong());
            Picked << row;
        }
    }
    if (recNos.isEmpty()) {
        ShowHint(m_msg, QStringLiteral(" 未选择任何欠费记录！  "));
        return;
    }
    if (m_msg.ask(QStringLiteral("系统提示"), QStringLiteral("  您确定要选择这些记录吗？  "), MsgButtons::OkCancel,
                  MsgIcon::Question) != MsgAnswer::Ok)
        return;
    // Rows 17 and 42 give "17,42", the form that TCH_WSNoTotailDlgFrm splits again at the commas.
    RecNoList = recNos.join(u',');
    accept();
}

// Handles the double-click on the customer box and passes everything else to the base class.
bool TCH_WSQueryDlgFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edCustID && event->type() == QEvent::MouseButtonDblClick) {
        TCustQueryDlgFrm picker(m_dm, m_msg, this);
        picker.MultiPick = 0;
        // The accepted picker can still have no current row, so its dataset is checked before the
        // number is taken from it.
        if (m_msg.execDialog(picker) == QDialog::Accepted && picker.cdsDetail->isActive() && !picker.cdsDetail->isEmpty())
            edCustID->setText(picker.cdsDetail->fieldByName(QStringLiteral("CustID")).asString().trimmed());
        // The event is consumed even if the picker was cancelled; otherwise the line edit would go
        // on to select the word under the mouse.
        return true;
    }
    return TDlgComFrm::eventFilter(watched, event);
}

} // namespace aq
