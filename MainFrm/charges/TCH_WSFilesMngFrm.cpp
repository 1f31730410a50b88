/*
 * Shows the sanitation-fee standards of meters, found through a tree of books or a quick search,
 * and lets holders of the edit right change the two prices in the grid. Both routes first ask
 * FormCloseQuery() and then meet in openList(), which reopens cdsDetail with another statement,
 * parameters and condition. CanEdit is set once in the constructor and decides there, and again
 * after each opening, what can be edited. Export and import run as separate dialogs behind their
 * own rights.
 */
#include "MainFrm/charges/TCH_WSFilesMngFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/charges/TCH_WSExportDlgFrm.h"
#include "MainFrm/charges/TCH_WSImportDlgFrm.h"
#include "MainFrm/charges/WSStandardFile.h"
#include "MainFrm/customers/CustWindowParts.h"
#include "MainFrm/pickers/CustQueryDlgFrm.h"
#include "platform/common/Condition.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DBTreeList.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QToolBar>

namespace aq {

// Sets up the inherited grid, tree, search boxes and toolbar for this list. No data is loaded
// here; that is left to FormShow().
TCH_WSFilesMngFrm::TCH_WSFilesMngFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TTreeQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("CH_WSFilesMngFrm"));
    setWindowTitle(QStringLiteral("环卫费标准"));
    cdsDetail->setStatement(QStringLiteral("V_WSCust.book"));
    const std::tuple<const char*, const char*, int> columns[] = {
        {"MeterNo", "水表编号", 100},  {"CustName", "用户名称", 140}, {"Address", "地址", 180},
        {"Phone", "电话", 100},        {"WRName", "用水性质", 80},    {"WRPrice", "用水单价", 70},
        {"WSPrice1", "每吨单价", 80},  {"WSPrice2", "每月金额", 80}};
    for (const auto& [f, label, width] : columns)
        dxDBGrid1->addColumn(QString::fromLatin1(f), QString::fromUtf8(label), width);
    dxDBGrid1->setKeyField(QStringLiteral("MeterNo"));
    dxDBGrid1->setShowFooter(true);
    dxDBGrid1->setColumnFooter(dxDBGrid1->columnByField(QStringLiteral("MeterNo")), SummaryKind::Count);
    // The edit right is read once, silently; without it the grid only shows.
    CanEdit = HavePower(dm, 4018003);
    dxDBGrid1->setEditable(CanEdit);
    cdsDetail->setReadOnly(!CanEdit);
    actSave->setVisible(CanEdit);
    actCancel->setVisible(CanEdit);

    // Quick search: customer number, name, address.
    Label1->setText(QStringLiteral("用户编号"));
    Label2->setText(QStringLiteral("用户名称"));
    Label3->setText(QStringLiteral("用户地址"));
    const QList<QLineEdit*> boxes{dxEdit1, dxEdit2, dxEdit3};
    // The index is captured by value because the loop variable is gone by the time Enter is
    // pressed; searchEnter() uses it to find the box and its message.
    for (int i = 0; i < boxes.size(); ++i)
        connect(boxes[i], &QLineEdit::returnPressed, this, [this, i] { searchEnter(i); });
    // The filter watches the customer number box alone, for the double click handled in
    // eventFilter().
    dxEdit1->installEventFilter(this);

    ActWSExport = new QAction(QStringLiteral("导出"), this);
    ActWSExport->setObjectName(QStringLiteral("ActWSExport"));
    ActWSExport->setStatusTip(QStringLiteral("环卫费标准导出"));
    ActWSExport->setProperty("Tag", 4018001);
    ActWSImport = new QAction(QStringLiteral("导入"), this);
    ActWSImport->setObjectName(QStringLiteral("ActWSImport"));
    ActWSImport->setStatusTip(QStringLiteral("环卫费标准导入"));
    ActWSImport->setProperty("Tag", 4018002);
    // The edit command only tells why a closed or removed meter is not this
    // window's to change; the customer file's add, copy and delete are not here.
    actEdit->setProperty("Tag", 2010002);
    ToolBar4->addActions({actEdit, actSave, actCancel, ActWSExport, ActWSImport});
    connect(ActWSExport, &QAction::triggered, this, [this] { ActWSExportExecute(); });
    connect(ActWSImport, &QAction::triggered, this, [this] { ActWSImportExecute(); });

    RzGroup1->setCaption(QStringLiteral("区册"));
    dxDBTreeMaster->addColumn(QStringLiteral("AreaOrBookName"), QStringLiteral("名称"), 180);
    dxDBTreeMaster->setTreeFields(QStringLiteral("KeyID"), QStringLiteral("ParentID"));
    connect(dxDBTreeMaster->view(), &QAbstractItemView::clicked, this, [this] { dxDBTreeMasterClick(); });
}

// The parameters are set before the base class shows the form, so they are already in place for
// whatever it does with the list. The tree is loaded afterwards; if that fails the error is shown
// and the window stays open, while a lost connection is passed on.
void TCH_WSFilesMngFrm::FormShow() {
    // The list waits for a book.
    cdsDetail->setParams({{QStringLiteral("book"), QString()}, {QStringLiteral("company"), m_dm.vars().CurCompCode}});
    TTreeQueryFrm::FormShow();
    try {
        custfiles::openAreaTree(m_dm, *cdsMaster, 2);
        dxDBTreeMaster->fullExpand();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
}

// Reloads the tree and expands it again. The meter list is not touched and keeps showing what was
// last opened.
void TCH_WSFilesMngFrm::ActReListExecute() {
    try {
        custfiles::openAreaTree(m_dm, *cdsMaster, 3);
        dxDBTreeMaster->fullExpand();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
}

// The statement, parameters and condition are replaced while the dataset is closed, and together,
// so that nothing of the previous query is carried into the next. Callers must have passed
// FormCloseQuery() first, because closing gives up the current list.
void TCH_WSFilesMngFrm::openList(const QString& statement, const QVariantMap& params, const Condition& where) {
    cdsDetail->close();
    cdsDetail->setStatement(statement);
    cdsDetail->setParams(params);
    cdsDetail->setWhere(where);
    cdsDetail->open();
    // The view's fields come read only: the two standards open for editing.
    for (const char* f : {"WSPrice1", "WSPrice2"})
        cdsDetail->setFieldReadOnly(QString::fromLatin1(f), !CanEdit);
}

void TCH_WSFilesMngFrm::dxDBTreeMasterClick() {
    // A click is ignored while an override cursor is set, which keeps a second click from starting
    // another query during a running one. An empty tree has no current node to read.
    if (QApplication::overrideCursor() || !cdsMaster->isActive() || cdsMaster->isEmpty())
        return;
    // If the form refuses to leave the current data, the list stays as it is, even though the tree
    // may already show another node as current.
    if (!FormCloseQuery())
        return;
    parts::Hourglass cursor;
    PleaseWait wait(this, QStringLiteral(" 正在处理数据, 请稍等..."));
    const int level = cdsMaster->fieldByName(QStringLiteral("AreaOrBook")).asInteger();
    const QString code = cdsMaster->fieldByName(QStringLiteral("AreaBookCode")).asString().trimmed();
    // The book's own company: a head-company operator reads a branch's
    // book as it stands (the server checks the operator may work there).
    QString company = cdsMaster->fieldByName(QStringLiteral("CompanyCode")).asString().trimmed();
    if (company.isEmpty())
        company = m_dm.vars().CurCompCode;
    // Only a book lists meters; company, area and other nodes show nothing.
    openList(QStringLiteral("V_WSCust.book"), {{QStringLiteral("book"), code}, {QStringLiteral("company"), company}},
             level == 2 ? Condition() : Condition::none());
}

// The index runs from 0 to 2 and only decides which box must not be empty. The search itself
// combines every filled box: Enter in the name box with "Li", while the number box holds 1001,
// finds customer 1001 only if the name contains "Li".
void TCH_WSFilesMngFrm::searchEnter(int box) {
    static const char* const empty[] = {"请输入用户编号!", "请输入用户名称!", "请输入用户地址!"};
    const QList<QLineEdit*> boxes{dxEdit1, dxEdit2, dxEdit3};
    if (boxes[box]->text().trimmed().isEmpty()) {
        ShowHint(m_msg, QString::fromUtf8(empty[box]));
        boxes[box]->setFocus();
        return;
    }
    if (!FormCloseQuery())
        return;
    QList<Condition> parts;
    // The number must match exactly, while name and address match on a part of the text. The box
    // checked above is filled, so the list of conditions has at least one entry.
    if (!dxEdit1->text().trimmed().isEmpty())
        parts << Condition::eq(QStringLiteral("CustID"), dxEdit1->text().trimmed());
    if (!dxEdit2->text().trimmed().isEmpty())
        parts << Condition::compare(QStringLiteral("FullName"), CondOp::Contains, dxEdit2->text().trimmed());
    if (!dxEdit3->text().trimmed().isEmpty())
        parts << Condition::compare(QStringLiteral("Address"), CondOp::Contains, dxEdit3->text().trimmed());
    parts::Hourglass cursor;
    // The search runs in the operator's current company, unlike a tree click, which uses the
    // company of the node.
    openList(QStringLiteral("V_WSCust.search"), {{QStringLiteral("company"), m_dm.vars().CurCompCode}},
             Condition::all(parts));
}

// Double-clicking the number box opens the customer picker. The chosen number is only put into the
// box, and the search still waits for Enter. A cancelled picker or an empty result leaves the text
// alone.
bool TCH_WSFilesMngFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == dxEdit1 && event->type() == QEvent::MouseButtonDblClick) {
        TCustQueryDlgFrm dlg(m_dm, m_msg, this);
        dlg.MultiPick = 0;
        const int r = runPicker ? runPicker(dlg) : m_msg.execDialog(dlg);
        if (r == QDialog::Accepted && dlg.cdsDetail->isActive() && !dlg.cdsDetail->isEmpty())
            dxEdit1->setText(dlg.cdsDetail->fieldByName(QStringLiteral("CustID")).asString().trimmed());
        // The event is consumed, so the edit box does not also handle the double click by
        // selecting text.
        return true;
    }
    return TTreeQueryFrm::eventFilter(watched, event);
}

// Opens no editor and changes nothing. A true Enabled field marks a closed account here, not an
// active one. It is tested first, so a meter both closed and removed is reported as closed; for
// other meters the command stays silent.
void TCH_WSFilesMngFrm::actEditExecute() {
    if (!CheckPower(m_dm, 2010002) || !cdsDetail->isActive() || cdsDetail->isEmpty())
        return;
    if (cdsDetail->fieldByName(QStringLiteral("Enabled")).asBoolean())
        ShowHint(m_msg, QStringLiteral("此用户已经销户，不能修改用户资料！"));
    else if (cdsDetail->fieldByName(QStringLiteral("ReMove")).asBoolean())
        ShowHint(m_msg, QStringLiteral("此用户已经拆表，不能修改用户资料！"));
}

// The base class draws first, so the red background replaces its colour, while selected rows keep
// the selection colour. Values are read by row number, so painting does not move the current
// record. The row is checked against the record count before it is used.
void TCH_WSFilesMngFrm::dxDBGrid1CustomDrawCell(GridCellStyle& style) {
    TTreeQueryFrm::dxDBGrid1CustomDrawCell(style);
    if (style.selected || !cdsDetail->isActive() || style.datasetRow < 0 ||
        style.datasetRow >= cdsDetail->recordCount())
        return;
    auto nonZero = [&](const char* f) {
        const int i = cdsDetail->fieldIndex(QString::fromLatin1(f));
        return i >= 0 && wsfile::nonZero(wsfile::numberText(cdsDetail->valueAt(style.datasetRow, i)));
    };
    // Charged per ton and per month at once.
    if (nonZero("WSPrice1") && nonZero("WSPrice2"))
        style.background = QColor(255, 0, 0);
}

// The right is checked on each use, before the dialog is built, since its constructor already
// queries the server. If runDialog is set, it runs the dialog in place of the message seam.
void TCH_WSFilesMngFrm::ActWSExportExecute() {
    if (!CheckPower(m_dm, 4018001))
        return;
    TCH_WSExportDlgFrm dlg(m_dm, m_msg, this);
    runDialog ? runDialog(dlg) : m_msg.execDialog(dlg);
}

// Import depends on its own right, 4018002, and not on CanEdit: an operator whose grid is read
// only may still be allowed to import.
void TCH_WSFilesMngFrm::ActWSImportExecute() {
    if (!CheckPower(m_dm, 4018002))
        return;
    TCH_WSImportDlgFrm dlg(m_dm, m_msg, this);
    runDialog ? runDialog(dlg) : m_msg.execDialog(dlg);
}

} // namespace aq
