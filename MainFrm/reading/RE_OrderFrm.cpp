/*
 * Lets an operator reorder the customers of one reading book: by single steps, to a given place,
 * or by renumbering the whole book. A click on a book node in the tree puts its code into m_book
 * and opens the customer list for it. The step and move-to actions end in move(), which asks the
 * server, reopens the list and finds the customer again. The automatic action hands m_book to a
 * dialog that numbers the customers one server call at a time. Each action checks the operator's
 * right first, under the same number that it logs afterwards.
 */
#include "MainFrm/reading/RE_OrderFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CustWindowParts.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DBTreeList.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>
#include <cmath>

namespace aq {

TRE_OrderFrm::TRE_OrderFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent) : TTreeQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("RE_OrderFrm"));
    setWindowTitle(QStringLiteral("抄表顺序"));
    cdsDetail->setStatement(QStringLiteral("ReadBase.order"));
    // The parameter has to exist before the first open; dxDBTreeMasterClick replaces it with the
    // code of the clicked book.
    cdsDetail->setParams({{QStringLiteral("book"), QString()}});
    cdsDetail->setReadOnly(true);
    const std::tuple<const char*, const char*, int> columns[] = {{"CustID", "用户编号", 90},
                                                                 {"CreateDate", "建档日期", 90},
                                                                 {"BookPage", "抄表页码", 70},
                                                                 {"FullName", "用户名称", 160},
                                                                 {"Address", "地址", 200},
                                                                 {"Phone", "电话", 100}};
    for (const auto& [f, label, width] : columns)
        dxDBGrid1->addColumn(QString::fromLatin1(f), QString::fromUtf8(label), width);
    dxDBGrid1->setColumnDisplayFormat(dxDBGrid1->columnByField(QStringLiteral("CreateDate")), QStringLiteral("yyyy-mm-dd"));
    dxDBGrid1->setKeyField(QStringLiteral("CustID"));
    GroupBox1->setVisible(false);
    // The hint is stored as the status tip because the execute methods read it back from there as
    // the text of their log entry. Changing a hint therefore changes what is logged.
    auto action = [this](const char* text, const char* hint, int tag) {
        auto* a = new QAction(QString::fromUtf8(text), this);
        a->setStatusTip(QString::fromUtf8(hint));
        a->setToolTip(QString::fromUtf8(hint));
        a->setProperty("Tag", tag);
        ToolBar4->addAction(a);
        return a;
    };
    actUp = action("上移", "向前移动抄表顺序", 3003001);
    actDown = action("下移", "向后移动抄表顺序", 3003002);
    actMoveTo = action("移到", "移动抄表顺序到指定位置", 3003003);
    actAuto = action("自动", "自动排序(按用户编号)", 3003004);
    connect(actUp, &QAction::triggered, this, [this] { actUpExecute(); });
    connect(actDown, &QAction::triggered, this, [this] { actDownExecute(); });
    connect(actMoveTo, &QAction::triggered, this, [this] { actMoveToExecute(); });
    connect(actAuto, &QAction::triggered, this, [this] { actAutoExecute(); });
    custfiles::setUpAreaTree(*this, QStringLiteral("区域/抄表册"), [this] { dxDBTreeMasterClick(); });
}

void TRE_OrderFrm::FormShow() {
    TTreeQueryFrm::FormShow();
    custfiles::showAreaTree(m_dm, m_msg, *this, 2);
}

// An active override cursor means another operation is still running, so a click during it is
// dropped. Hourglass comes after that test, since it would otherwise block its own click.
void TRE_OrderFrm::dxDBTreeMasterClick() {
    if (QApplication::overrideCursor() || !cdsMaster->isActive() || cdsMaster->isEmpty())
        return;
    parts::Hourglass cursor;
    cdsDetail->close();
    cdsDetail->setFiltered(false);
    // Node kind 2 is a book. An area node leaves m_book and the parameter as they were, so the
    // list reopens with the book chosen before.
    if (cdsMaster->fieldByName(QStringLiteral("AreaOrBook")).asInteger() == 2) {
        m_book = cdsMaster->fieldByName(QStringLiteral("AreaBookCode")).asString().trimmed();
        cdsDetail->setParams({{QStringLiteral("book"), m_book}});
    }
    cdsDetail->open();
}

// Shared by three actions: step -1 or 1 with count 1 moves by one place, and step 0 takes count as
// the target place. The customer number is read first, because closing the list loses the current
// row. When MoveOrder fails, neither the list nor the log is touched.
void TRE_OrderFrm::move(int tag, int step, int count, const QString& hint) {
    const QString cust = cdsDetail->fieldByName(QStringLiteral("CustID")).asString().trimmed();
    if (!MoveOrder(m_dm, cust, step, count))
        return;
    cdsDetail->close();
    cdsDetail->open();
    // Reopening drops the cursor; finding the customer again lets the operator press the same
    // button repeatedly to carry one customer along.
    cdsDetail->locate(QStringLiteral("CustID"), {cust});
    AddLog(m_dm, QString::number(tag), hint);
}

void TRE_OrderFrm::actUpExecute() {
    if (!CheckPower(m_dm, 3003001) || !cdsDetail->isActive() || cdsDetail->isEmpty())
        return;
    move(3003001, -1, 1, actUp->statusTip());
}

void TRE_OrderFrm::actDownExecute() {
    if (!CheckPower(m_dm, 3003002) || !cdsDetail->isActive() || cdsDetail->isEmpty())
        return;
    move(3003002, 1, 1, actDown->statusTip());
}

void TRE_OrderFrm::actMoveToExecute() {
    if (!CheckPower(m_dm, 3003003) || !cdsDetail->isActive() || cdsDetail->isEmpty())
        return;
    TRE_OrderDlgFrm dlg(m_dm.vars(), this);
    // The dialog starts at the customer's present page. The spin box holds 1 to 99999, so a stored
    // 0 would appear as 1.
    dlg.edtPlace->setValue(cdsDetail->fieldByName(QStringLiteral("BookPage")).asInteger());
    const int result = runMoveDialog ? runMoveDialog(dlg) : dlg.exec();
    if (result != QDialog::Accepted)
        return;
    move(3003003, 0, dlg.edtPlace->value(), actMoveTo->statusTip());
}

void TRE_OrderFrm::actAutoExecute() {
    // The tree must still stand on a book node, not just m_book be filled: after a click on an
    // area m_book keeps the earlier book, and that one must not be renumbered unnoticed.
    if (!CheckPower(m_dm, 3003004) || m_book.isEmpty() || !cdsMaster->isActive() ||
        cdsMaster->fieldByName(QStringLiteral("AreaOrBook")).asInteger() != 2)
        return;
    TRE_AutoOrderDlgFrm dlg(m_dm, m_msg, m_book, this);
    const int result = runAutoDialog ? runAutoDialog(dlg) : dlg.exec();
    if (result != QDialog::Accepted)
        return;
    AddLog(m_dm, QStringLiteral("3003004"), actAuto->statusTip());
    cdsDetail->close();
    cdsDetail->open();
}

TRE_OrderDlgFrm::TRE_OrderDlgFrm(const CommonVar& vars, QWidget* parent) : TDlgComFrm(vars, parent) {
    setObjectName(QStringLiteral("RE_OrderDlgFrm"));
    setWindowTitle(QStringLiteral("抄表顺序"));
    auto* form = new QFormLayout(content);
    edtPlace = new QSpinBox(content);
    edtPlace->setObjectName(QStringLiteral("edtPlace"));
    edtPlace->setRange(1, 99999);
    form->addRow(QStringLiteral("移动到"), edtPlace);
    FormCreate();
}

TRE_AutoOrderDlgFrm::TRE_AutoOrderDlgFrm(TMainDM& dm, MessageSeam& messages, const QString& book, QWidget* parent)
    : TDlgComFrm(dm.vars(), parent), m_dm(dm), m_msg(messages), m_book(book) {
    setObjectName(QStringLiteral("RE_AutoOrderDlgFrm"));
    setWindowTitle(QStringLiteral("抄表顺序自动重排"));
    auto* box = new QVBoxLayout(content);
    auto* form = new QFormLayout;
    cbRule = new QComboBox(content);
    cbRule->setObjectName(QStringLiteral("cbRule"));
    cbRule->addItems({QStringLiteral("按原抄表顺序重排"), QStringLiteral("按用户编号重排")});
    form->addRow(QStringLiteral("重排规则："), cbRule);
    box->addLayout(form);
    ProgressBar1 = new QProgressBar(content);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    box->addWidget(ProgressBar1);
    lblStatus = new QLabel(QStringLiteral("准备就绪"), content);
    box->addWidget(lblStatus);
    box->addStretch(1);
    // The confirm button runs the renumbering; it closes only once it reads "完成".
    disconnect(BitBtn1, &QPushButton::clicked, nullptr, nullptr);
    // The inherited click handlers are cut off beforehand; with them still connected, the first
    // press could close the dialog before the renumbering ran.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { confirm(); });
    FormCreate();
}

// The button's caption is the state of the dialog: any text but "完成" means the work is still to be
// done. A failed open returns before the caption changes, so the operator can press again.
void TRE_AutoOrderDlgFrm::confirm() {
    if (BitBtn1->text() == QStringLiteral("完成")) {
        accept();
        return;
    }
    ClientDataSet list;
    list.setConnection(&m_dm.connection());
    list.setStatement(QStringLiteral("ReadBase.bookCustomers"));
    list.setParams({{QStringLiteral("book"), m_book}});
    try {
        list.open();
    } catch (const ConnectionLost&) {
        // ConnectionLost is passed on ahead of the general handler, so that a lost connection is
        // not reduced to a hint in this dialog.
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
        return;
    }
    // The index decides the new order. By page, customers sharing a page are ranked by their
    // number, which keeps the result definite.
    list.setIndexFieldNames(cbRule->currentIndex() == 1 ? QStringLiteral("CustID") : QStringLiteral("BookPage;CustID"));
    QStringList custs;
    for (list.first(); !list.eof(); list.next())
        custs << list.fieldByName(QStringLiteral("CustID")).asString().trimmed();
    const int n = int(custs.size());
    // The numbers were copied out beforehand, so n is fixed for the progress. With three customers
    // the bar shows 33, 67 and 100. An empty book skips the loop, and with it the division by n,
    // and goes straight to "完成".
    for (int i = 0; i < n; ++i) {
        QApplication::processEvents();
        lblStatus->setText(
            QStringLiteral("正在设置用户编号:[%1]的抄表顺序;[%2]/[%3]").arg(custs[i]).arg(i + 1).arg(n));
        ProgressBar1->setValue(int(std::lround(double(i + 1) / n * 100)));
        OrderReSet(m_dm, custs[i], i + 1); // a refusal is told and the rest go on
    }
    BitBtn1->setText(QStringLiteral("完成"));
}

} // namespace aq
