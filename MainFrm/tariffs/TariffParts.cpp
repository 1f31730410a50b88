/*
 * Holds the helpers shared by the tariff windows and the common list window for water-use and
 * sewage kinds. A KindDef supplies the statement, field names and function code, so one class
 * serves both lists. cdsMaster feeds the company tree and cdsDetail the grid, which is refilled by
 * a tree click, a fast search or a refresh. The batch actions take their work from listedKinds,
 * meaning the rows now in the list: copy and move pass them to TCM_MoveWRDlgFrm, while clear
 * handles them here.
 */
#include "MainFrm/tariffs/TariffParts.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CustWindowParts.h"
#include "MainFrm/tariffs/TCM_MoveWRDlgFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DBTreeList.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QToolBar>

namespace aq::tariffs {

int param(TMainDM& dm, const QString& field) {
    // The byte array is a temporary that lives until the call returns, so the pointer is valid for
    // the callee. Field names must be Latin-1.
    return custfiles::param(dm, field.toLatin1().constData());
}
QString paramText(TMainDM& dm, const QString& field) {
    return custfiles::paramText(dm, field.toLatin1().constData());
}

std::optional<Decimal> decimalOf(const QLineEdit* edit) {
    const QString t = edit->text().trimmed();
    // The text is trimmed first, so a box with only spaces also counts as 0.
    if (t.isEmpty())
        return Decimal();
    return Decimal::parse(t);
}

void showDecimals(QLineEdit* edit, int places) {
    const auto v = Decimal::parse(edit->text().trimmed());
    // An empty box stays empty and does not turn into a zero. Places are forced into 0 to 4: 7
    // becomes 4 and -1 becomes 0.
    if (v && !edit->text().trimmed().isEmpty())
        edit->setText(v->toString(std::clamp(places, 0, 4)));
}

void fillLateFeeTypes(TMainDM& dm, QComboBox* box) {
    ClientDataSet types;
    types.setConnection(&dm.connection());
    types.setStatement(QStringLiteral("Tariffs.LateFeeList"));
    try {
        types.open();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception&) {
        // The list is optional: if it cannot be read, the box keeps what it had and the window
        // still opens. Only a lost connection reaches the caller.
        return;
    }
    custfiles::fillCodes(box, types, QStringLiteral("LFCode"), QStringLiteral("LFName;LFCode"));
}

void fillCompanies(TMainDM& dm, QComboBox* box) {
    // With SY_Company closed the box is left as it is, so callers must cope with no selection, as
    // TCM_MoveWRDlgFrm does.
    if (dm.SY_Company && dm.SY_Company->isActive())
        custfiles::fillCodes(box, *dm.SY_Company, QStringLiteral("coCompanyCode"),
                             QStringLiteral("coCompanyName"));
}

QString companyName(TMainDM& dm, const QString& code) {
    ClientDataSet* c = dm.SY_Company;
    if (c && c->isActive()) {
        const int key = c->fieldIndex(QStringLiteral("coCompanyCode"));
        const int name = c->fieldIndex(QStringLiteral("coCompanyName"));
        // Reads by row index, which leaves the current row of the shared dataset alone. A missing
        // column gives a negative index, the loop is skipped and the code itself is returned.
        for (int r = 0; key >= 0 && name >= 0 && r < c->recordCount(); ++r)
            if (TMainDM::toText(c->valueAt(r, key)).trimmed() == code.trimmed())
                return TMainDM::toText(c->valueAt(r, name)).trimmed();
    }
    return code;
}

// The KindDef is copied, but its strings are only pointers, so they must outlive the window, as
// string literals do.
TKindsFrm::TKindsFrm(const KindDef& def, TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TTreeQueryFrm(dm, messages, parent), m_def(def) {
    cdsDetail->setStatement(QString::fromLatin1(def.statement));
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
    setActionTags(def.functionCode);
    const QString hintNoun = QStringLiteral("用水性质");
    auto make = [&](QAction*& a, const char* name, const QString& caption, int sub, const QString& hint) {
        a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        // The action's code is the function code times 1000 plus a suffix: for 4001, copy is
        // 4001004, move 4001005 and clear 4001006. CheckPower and the log use this number.
        a->setProperty("Tag", def.functionCode * 1000 + sub);
        // More than a hint: openMoveDialog and ActClearExecute write the status tip to the log.
        a->setStatusTip(hint);
        a->setToolTip(hint);
    };
    make(actCopyTo, "actCopyTo", QStringLiteral("复制到..."), 4, QStringLiteral("批量复制") + hintNoun);
    make(ActMove, "ActMove", QStringLiteral("移动到..."), 5, QStringLiteral("批量移动") + hintNoun);
    make(ActClear, "ActClear", QStringLiteral("批量删除"), 6, QStringLiteral("批量删除") + hintNoun);
    connect(actCopyTo, &QAction::triggered, this, [this] { actCopyToExecute(); });
    connect(ActMove, &QAction::triggered, this, [this] { ActMoveExecute(); });
    connect(ActClear, &QAction::triggered, this, [this] { ActClearExecute(); });
    ToolBar4->addActions({actNew, actEdit, actDel, actCopyTo, ActMove, ActClear});
    if (pmLeft) {
        pmLeft->addSeparator();
        pmLeft->addActions({actCopyTo, ActMove, ActClear});
    }
    RzGroup1->setCaption(QStringLiteral("所属公司"));
    dxDBTreeMaster->addColumn(QStringLiteral("AreaOrBookName"), QStringLiteral("名称"), 180);
    dxDBTreeMaster->setTreeFields(QStringLiteral("KeyID"), QStringLiteral("ParentID"));
    Label1->setText(QStringLiteral("性质编号"));
    Label2->setText(QStringLiteral("性质名称"));
    Label3->setText(QStringLiteral("说明"));
    const QList<QLineEdit*> boxes{dxEdit1, dxEdit2, dxEdit3};
    for (int i = 0; i < boxes.size(); ++i)
        connect(boxes[i], &QLineEdit::returnPressed, this, [this, i] { fastSearch(i + 1); });
    connect(dxDBTreeMaster->view(), &QAbstractItemView::clicked, this, [this] { dxDBTreeMasterClick(); });
}

void TKindsFrm::FormCreate() {
    // Several companies: the tree, and the list fills on a click; one: every kind at once.
    const bool companies = m_dm.vars().DBVerType == 9;
    Panel4->setVisible(companies);
    // Must come before the base call, so that a list opened there already has the right condition.
    cdsDetail->setWhere(companies ? Condition::none() : Condition());
    TTreeQueryFrm::FormCreate();
}

void TKindsFrm::FormShow() {
    TTreeQueryFrm::FormShow();
    if (!Panel4->isVisible())
        return;
    try {
        custfiles::openAreaTree(m_dm, *cdsMaster, 0);
        dxDBTreeMaster->fullExpand();
    } catch (const ConnectionLost&) {
        // Passed on, unlike other errors, which are shown here and leave the window usable.
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
}

QString TKindsFrm::currentCompany() const {
    if (Panel4->isVisible() && cdsMaster->isActive() && !cdsMaster->isEmpty())
        return cdsMaster->fieldByName(QStringLiteral("CompanyCode")).asString().trimmed();
    return m_dm.vars().CurCompCode.trimmed();
}

QString TKindsFrm::currentCompanyName() const {
    // The same test as in currentCompany, so the name and the code refer to the same company.
    if (Panel4->isVisible() && cdsMaster->isActive() && !cdsMaster->isEmpty())
        return cdsMaster->fieldByName(QStringLiteral("AreaOrBookName")).asString().trimmed();
    return companyName(m_dm, m_dm.vars().CurCompCode);
}

void TKindsFrm::dxDBTreeMasterClick() {
    if (!cdsMaster->isActive() || cdsMaster->isEmpty())
        return;
    parts::Hourglass cursor;
    // Every disableControls needs its enableControls, or the grid would stay frozen. That is why
    // the catch block enables them again before rethrowing.
    cdsDetail->disableControls();
    try {
        cdsDetail->close();
        cdsDetail->setFiltered(false);
        cdsDetail->setWhere(Condition::eq(QStringLiteral("CompCode"), currentCompany()));
        cdsDetail->open();
    } catch (...) {
        cdsDetail->enableControls();
        throw;
    }
    cdsDetail->enableControls();
}

void TKindsFrm::fastSearch(int box) {
    const QList<QLineEdit*> boxes{dxEdit1, dxEdit2, dxEdit3};
    const QString fields[] = {QString::fromLatin1(m_def.codeField), QString::fromLatin1(m_def.nameField),
                              QString::fromLatin1(m_def.descField)};
    // Enter in one box searches with all three, so it does not matter which one it came from.
    Q_UNUSED(box);
    // The texts travel as bound values, matched anywhere in the column.
    QList<Condition> parts;
    const CommonVar& v = m_dm.vars();
    // A session whose CompParentNo is not 0 searches its own company only; with 0 there is no
    // company condition. The node selected in the tree plays no part.
    if (v.CompParentNo != 0)
        parts << Condition::eq(QStringLiteral("CompCode"), v.CurCompCode.trimmed());
    // Filled boxes must all match: 12 as code and 居民 as name finds kinds whose code contains 12
    // and whose name contains 居民. Empty boxes add nothing, and with no condition at all the search
    // is unrestricted.
    for (int i = 0; i < boxes.size(); ++i)
        if (!boxes[i]->text().isEmpty())
            parts << Condition::compare(fields[i], CondOp::Contains, boxes[i]->text());
    parts::Hourglass cursor;
    cdsDetail->close();
    cdsDetail->setFiltered(false);
    cdsDetail->setWhere(parts.isEmpty() ? Condition() : Condition::all(parts));
    cdsDetail->open();
}

// Returns a copy, so a batch can work through it while the dataset changes or is reopened. Reading
// by index leaves the grid's current row in place.
QList<std::pair<QString, QString>> TKindsFrm::listedKinds() const {
    QList<std::pair<QString, QString>> out;
    if (!cdsDetail->isActive())
        return out;
    const int company = cdsDetail->fieldIndex(QStringLiteral("CompCode"));
    const int code = cdsDetail->fieldIndex(QString::fromLatin1(m_def.codeField));
    for (int r = 0; r < cdsDetail->recordCount(); ++r)
        out.append({TMainDM::toText(cdsDetail->valueAt(r, company)).trimmed(),
                    TMainDM::toText(cdsDetail->valueAt(r, code)).trimmed()});
    return out;
}

// Reopens with the condition last set, so the same company or search is shown again. A list that
// was never opened stays closed.
void TKindsFrm::refreshList() {
    if (!cdsDetail->isActive())
        return;
    parts::Hourglass cursor;
    cdsDetail->close();
    cdsDetail->open();
}

// Permission is checked first, then that there are rows, so the dialog opens only when there is
// something to process.
void TKindsFrm::openMoveDialog(QAction* action, const QString& mode) {
    const int tag = action->property("Tag").toInt();
    if (!CheckPower(m_dm, tag))
        return;
    if (!cdsDetail->isActive() || cdsDetail->isEmpty()) {
        ShowHint(m_msg, mode == QLatin1String("0") ? QStringLiteral(" 数据为空，不能进行复制操作。 ")
                                                   : QStringLiteral(" 数据为空，不能进行删除操作。 "));
        return;
    }
    const int result = ShowDlg(m_msg, [&]() -> QDialog* {
        auto* dlg = new TCM_MoveWRDlgFrm(m_dm, m_msg, this);
        dlg->setSource(currentCompanyName());
        dlg->MoveMode = mode;
        dlg->KindType = QString::fromLatin1(m_def.kindType);
        dlg->setProperty("Tag", tag);
        // Each kind leaves its own company, whatever the tree shows.
        dlg->setKinds(listedKinds());
        return dlg;
    });
    // BitBtn1Click accepts only after a run, so the batch has been through by now, even if some
    // kinds were refused. This entry covers the action as a whole, beside those the dialog logs
    // per kind.
    if (result == QDialog::Accepted) {
        AddLog(m_dm, QString::number(tag), action->statusTip());
        refreshList();
    }
}

void TKindsFrm::actCopyToExecute() {
    openMoveDialog(actCopyTo, QStringLiteral("0"));
}
void TKindsFrm::ActMoveExecute() {
    openMoveDialog(ActMove, QStringLiteral("1"));
}

void TKindsFrm::ActClearExecute() {
    const int tag = ActClear->property("Tag").toInt();
    if (!CheckPower(m_dm, tag))
        return;
    if (!cdsDetail->isActive() || cdsDetail->isEmpty()) {
        ShowHint(m_msg, QStringLiteral(" 数据为空，不能进行删除操作。 "));
        return;
    }
    if (m_msg.ask(kHintCaption(),
                  QStringLiteral(" 确定要批量删除") + currentCompanyName() +
                      QStringLiteral("所有用水性质记录吗？ "),
                  MsgButtons::OkCancel) != MsgAnswer::Ok)
        return;
    // Wrapped in QByteArray to compare the characters; == on two const char pointers would compare
    // addresses.
    const bool sewage = QByteArray(m_def.kindType) == "PR";
    for (const auto& [company, code] : listedKinds()) {
        // Mode 2 clears a kind and needs no target company; 0 and 1 are the copy and move modes
        // used by the dialog.
        const bool ok = sewage ? MovePRKinds(m_dm, company, code, QString(), 2)
                               : MoveWRKinds(m_dm, company, code, QString(), 2);
        if (ok)
            AddLog(m_dm, QString::number(tag),
                   ActClear->statusTip() + u'[' + windowTitle() + QStringLiteral("] 之性质代码:") + code);
    }
    // Runs even when some calls failed, so the list shows which kinds are still there.
    refreshList();
}

} // namespace aq::tariffs
