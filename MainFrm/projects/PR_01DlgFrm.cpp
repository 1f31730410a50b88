/*
 * Builds and runs the entry form for one project application together with its attachment panel.
 * The constructor binds each input to a field of FDataSet, FormCreate fills the code lists, and
 * FormShow then either gives a new record its defaults or opens the attachments of the existing
 * one. Data moves between inputs and record through storeControls and loadControls, so code that
 * sets fields directly has to reload the inputs afterwards. SaveData collects the columns into a
 * map and sends them to PR_SaveProject in a single call. The project number is the key that ties
 * the attachments to the application.
 */
#include "MainFrm/projects/PR_01DlgFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/projects/AppendixPanel.h"
#include "MainFrm/projects/ProjectLookups.h"
#include "platform/common/Condition.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace aq {

// Only the layout, the bindings and the attachment rules are set up here. The code boxes stay
// empty until FormCreate, except the user type, whose two entries are fixed.
TPR_01DlgFrm::TPR_01DlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TEditComDlg(dm, messages, parent) {
    setObjectName(QStringLiteral("PR_01DlgFrm"));
    setWindowTitle(QStringLiteral("用户申报"));
    setProperty("Tag", 6003);
    setStatement(QStringLiteral("PR.project"));
    auto* outer = new QVBoxLayout(content);
    auto* box = new QGroupBox(QStringLiteral("申报资料"), content);
    auto* grid = new QGridLayout(box);
    outer->addWidget(box);
    int cell = 0;
    // Lays the inputs out three to a row, each cell being a label column and an input column, so
    // the order of the calls below is the order on screen. A wide input also covers the label
    // columns it passes over. For example CustAddr starts at cell 6 with span 2: row 2, label in
    // column 0, input in column 1 across 2 * 2 - 1 = 3 columns. The counter moves to 8, which puts
    // Connecter in row 2 with its label in column 4.
    const auto place = [&](const QString& label, QWidget* w, const char* name, const char* field,
                           int span = 1) {
        w->setObjectName(QString::fromLatin1(name));
        const int r = cell / 3, c = (cell % 3) * 2;
        grid->addWidget(new QLabel(label, box), r, c);
        grid->addWidget(w, r, c + 1, 1, span * 2 - 1);
        cell += span;
        bindField(w, QString::fromLatin1(field), label);
    };
    const auto line = [&](QLineEdit*& e, const QString& label, const char* name, const char* field,
                          int span = 1) {
        e = new QLineEdit(box);
        place(label, e, name, field, span);
    };
    const auto combo = [&](QComboBox*& b, const QString& label, const char* name, const char* field) {
        b = new QComboBox(box);
        place(label, b, name, field);
    };
    line(edtProjectsNo, QStringLiteral("申报编号"), "edtProjectsNo", "ProjectsNo");
    edtProjectsNo->setReadOnly(true);
    edtCreateDate = new QDateEdit(box);
    edtCreateDate->setCalendarPopup(true);
    edtCreateDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    place(QStringLiteral("申请日期"), edtCreateDate, "edtCreateDate", "CreateDate");
    line(edtCreateUser, QStringLiteral("受理人"), "edtCreateUser", "CreateUser");
    edtCreateUser->setReadOnly(true);
    combo(cbProjectType, QStringLiteral("申请类型"), "cbProjectType", "ProjectType");
    cbCustType = new QComboBox(box);
    cbCustType->addItems({QStringLiteral("个人"), QStringLiteral("单位")});
    place(QStringLiteral("用户类型"), cbCustType, "cbCustType", "CustType");
    line(edtCustName, QStringLiteral("用户名称"), "edtCustName", "CustName");
    line(edtCustAddr, QStringLiteral("用户地址"), "edtCustAddr", "CustAddr", 2);
    line(edtConnecter, QStringLiteral("联系人"), "edtConnecter", "Connecter");
    line(edtPhone, QStringLiteral("联系电话"), "edtPhone", "Phone");
    line(edtMobileNo, QStringLiteral("手机号码"), "edtMobileNo", "MobileNo");
    line(dxDBEdit16, QStringLiteral("安装地址"), "dxDBEdit16", "FixAddress", 2);
    combo(cbSubArea, QStringLiteral("所属区域"), "cbSubArea", "SubArea");
    combo(cbWRCode, QStringLiteral("用水性质"), "cbWRCode", "WRCode");
    line(edtNumber, QStringLiteral("用户户数"), "edtNumber", "Number");
    line(edtDayTon, QStringLiteral("日用水量(吨)"), "edtDayTon", "DayTon");
    combo(cbMeterCaliber, QStringLiteral("申请口径"), "cbMeterCaliber", "MeterCaliber");
    combo(cbTollType, QStringLiteral("缴费方式"), "cbTollType", "TollType");
    combo(cbBankCode, QStringLiteral("开户银行"), "cbBankCode", "BankCode");
    line(edtBankAccount, QStringLiteral("银行账号"), "edtBankAccount", "BankAccount");
    auto* vat = new QCheckBox(QStringLiteral("开增值税"), box);
    // The check box carries its own text, so the label is left empty and only keeps the grid's
    // label column filled.
    place(QString(), vat, "cbIsVAT", "IsVAT");
    line(edtVATNo, QStringLiteral("增值税号"), "edtVATNo", "VATNo", 2);
    line(edtCustDesc, QStringLiteral("用户要求及备注"), "edtCustDesc", "CustDesc", 3);
    m_firstOf[0] = cbWRCode;
    m_firstOf[1] = cbSubArea;
    m_firstOf[2] = cbTollType;
    m_firstOf[3] = cbMeterCaliber;
    m_firstOf[4] = cbProjectType;
    // Lets eventFilter see the focus arriving, which is when the installation address is
    // prefilled.
    dxDBEdit16->installEventFilter(this);

    // The attachments: added, changed and deleted while a saved application
    // is edited.
    auto* files = new AppendixPanel(dm, messages, *cdsMaster, *this, content);
    gridAppendix = files->grid;
    actNewA = files->actNewA;
    ActView = files->ActView;
    ActEditA = files->ActEditA;
    actDelA = files->actDelA;
    m_files = files;
    // Decides which attachment commands may run. Viewing is possible in every mode, while the
    // others need a record open for editing that was not started as a new application.
    files->allowed = [this](AppendixPanel::Command c) {
        if (c == AppendixPanel::Command::View)
            return true;
        if (!editing())
            return false;
        // Attachments hang on a saved project only: a cancelled new
        // application must not leave files behind under a number never used.
        if (mode() == EditModeKind::Add) {
            if (c == AppendixPanel::Command::Add)
                ShowHint(m_msg, QStringLiteral("请先保存申报资料,再增加附件!"));
            return false;
        }
        return true;
    };
    outer->addWidget(files, 1);
    resize(760, 620);
}

// Fills the code boxes once; later calls return at once. It has to run before FDataSetNewRecord,
// which takes its defaults from the first entry of these boxes. One local dataset serves all the
// lookups, so each box is filled before the next list is loaded over it.
void TPR_01DlgFrm::FormCreate() {
    if (m_created)
        return;
    m_created = true;
    const CommonVar& v = m_dm.vars();
    ClientDataSet list;
    loadProjectCache(m_dm, list, ProjectCache::Calibers);
    fillCodeBox(cbMeterCaliber, list, QStringLiteral("CaliberCode"), QStringLiteral("CaliberName;Diameter"));
    loadProjectCache(m_dm, list, ProjectCache::Flows);
    fillCodeBox(cbProjectType, list, QStringLiteral("RecNo"), QStringLiteral("FlowName"));
    loadProjectCache(m_dm, list, ProjectCache::Tolls);
    fillCodeBox(cbTollType, list, QStringLiteral("TollCode"), QStringLiteral("TollKinds"));
    loadProjectCache(m_dm, list, ProjectCache::Banks);
    fillCodeBox(cbBankCode, list, QStringLiteral("BankCode"), QStringLiteral("BankName"));
    // The head company's operator sees its own company's kinds and
    // sub-areas; a branch's cache holds its own already.
    const QString own =
        QStringLiteral("'") + QString(v.CurCompCode).replace(u'\'', QStringLiteral("''")) + u'\'';
    fillWRKindBox(m_dm, cbWRCode);
    loadProjectCache(m_dm, list, ProjectCache::SubAreas);
    // The dataset is shared with the lookups above, so filtering is switched off first and set
    // again only for the company without a parent.
    list.setFiltered(false);
    if (v.CompParentNo == 0) {
        list.setFilter(QStringLiteral("CompanyCode = ") + own);
        list.setFiltered(true);
    }
    fillCodeBox(cbSubArea, list, QStringLiteral("AreaCode"), QStringLiteral("AreaName"));
}

// The active check comes first, so the state is asked only of an open dataset. Both the attachment
// commands and the address prefill depend on this answer.
bool TPR_01DlgFrm::editing() const {
    return FDataSet->isActive() && !FDataSet->isReadOnly() &&
           (FDataSet->state() == ClientDataSet::State::Edit ||
            FDataSet->state() == ClientDataSet::State::Insert);
}

// An empty string stands for a closed dataset; otherwise the number comes back without surrounding
// blanks.
QString TPR_01DlgFrm::projectsNo() const {
    return FDataSet->isActive() ? FDataSet->fieldByName(QStringLiteral("ProjectsNo")).asString().trimmed()
                                : QString();
}

// The lists are filled before the base class shows the record. A new record opens its attachments
// from FDataSetNewRecord, once its number is set, so only the other modes open them here.
void TPR_01DlgFrm::FormShow() {
    FormCreate();
    TEditComDlg::FormShow();
    if (!FDataSet->isActive())
        return;
    if (mode() == EditModeKind::Add)
        FDataSetNewRecord();
    else
        openAppendixes(projectsNo());
}

// Gives the inserted record its number and starting values. The date comes from the login, not
// from the clock of the PC, and the number is requested for that user and date. Each call requests
// a number, so it should run once per new record.
void TPR_01DlgFrm::FDataSetNewRecord() {
    const CommonVar& v = m_dm.vars();
    const auto set = [this](const char* f, const QVariant& value) {
        FDataSet->fieldByName(QString::fromLatin1(f)).setValue(value);
    };
    set("CreateUser", v.CurUserCode);
    set("CreateDate", v.LoginDate.startOfDay());
    set("ProjectsNo", m_dm.GetRequistedNo(v.CurUserCode, v.LoginDate.toString(QStringLiteral("yyyy-MM-dd"))));
    set("CompCode", v.CurCompCode);
    set("CustType", 0);
    // An empty list yields an invalid value instead of a code. The field then has no default, and
    // SaveData leaves null fields of a new application out of the call.
    const auto first = [](QComboBox* b) { return b->count() > 0 ? b->itemData(0) : QVariant(); };
    set("ProjectType", first(cbProjectType));
    set("WRCode", first(cbWRCode));
    set("Number", 4);
    set("DayTon", 1);
    set("SubArea", first(cbSubArea));
    set("TollType", first(cbTollType));
    set("MeterCaliber", first(cbMeterCaliber));
    set("IsVAT", false);
    // The fields were set behind the inputs' back. Without this reload the next storeControls
    // would write the old input contents over the defaults.
    loadControls();
    openAppendixes(projectsNo());
}

void TPR_01DlgFrm::actPostExecute() {
    TEditComDlg::actPostExecute();
    if (mode() == EditModeKind::Add && isVisible() && FDataSet->state() == ClientDataSet::State::Insert)
        FDataSetNewRecord();
}

// Checks and stores the inputs, posts the record locally, then calls the server. False means
// nothing was accepted and the dialog should stay on the record. The change log is merged only
// after the server call has returned without an error.
bool TPR_01DlgFrm::SaveData() {
    if (!checkStorable())
        return false;
    try {
        storeControls();
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + QString::fromUtf8(e.what()));
        return false;
    }
    if (!CheckRequired())
        return false;
    static const char* const columns[] = {
        "ProjectsNo",   "CreateDate", "CreateUser", "ProjectType", "CompCode",    "CustName",
        "FullName",     "CustAddr",   "Phone",      "Connecter",   "MobileNo",    "CustDesc",
        "MeterCaliber", "FixAddress", "WRCode",     "Number",      "DayTon",      "CustType",
        "IsVAT",        "VATNo",      "TollType",   "BankCode",    "BankAccount", "SubArea"};
    // Taken from the mode, not from the dataset state. After a refused first save the record is
    // back in Edit state, yet it still has no row on the server and must be sent with RecNo 0.
    const bool adding = mode() == EditModeKind::Add;
    QVariantMap values;
    for (const char* c : columns) {
        const Field f = FDataSet->fieldByName(QString::fromLatin1(c));
        // A new application sends only the fields that have a value. A modified one sends nulls
        // too, because a field the user has emptied must reach the server as empty.
        if (!adding || !f.isNull())
            values.insert(QString::fromLatin1(c), f.value());
    }
    try {
        if (FDataSet->state() == ClientDataSet::State::Edit ||
            FDataSet->state() == ClientDataSet::State::Insert)
            FDataSet->post();
        // The description of the changes is taken before mergeChangeLog folds them into the base
        // data. A new application has no earlier values to compare with, so its text stays empty
        // and no log entry is written.
        const QString change = adding ? QString() : logic().changeText();
        m_dm.connection().callProcedure(
            QStringLiteral("PR_SaveProject"),
            {adding ? 0 : FDataSet->fieldByName(QStringLiteral("RecNo")).value().toLongLong(), values});
        if (!change.isEmpty())
            AddLog(m_dm, property("Tag").toString(), windowTitle() + u':' + change);
        FDataSet->mergeChangeLog();
        return true;
    } catch (const ServerError& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + e.message());
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + QString::fromUtf8(e.what()));
    }
    // The local post has already ended editing when the server refuses the data. Reopening the
    // record lets the user correct it and save again, and keeps editing() true for the attachment
    // commands.
    if (FDataSet->state() == ClientDataSet::State::Browse && !FDataSet->isEmpty())
        FDataSet->edit();
    return false;
}

// The event is still passed on, so the input gets its focus as usual after the prefill.
bool TPR_01DlgFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == dxDBEdit16 && event->type() == QEvent::FocusIn)
        dxDBEdit16Enter();
    return TEditComDlg::eventFilter(watched, event);
}

// Offers the customer's address as the installation address. Text already entered is kept, blanks
// alone count as empty, and a record that is only viewed is not touched.
void TPR_01DlgFrm::dxDBEdit16Enter() {
    if (editing() && dxDBEdit16->text().trimmed().isEmpty())
        dxDBEdit16->setText(edtCustAddr->text());
}

void TPR_01DlgFrm::openAppendixes(const QString& number) { m_files->open(number); }

// The four action methods forward to the panel, which owns the grid and the actions; the rules for
// them are in the callback set by the constructor.
void TPR_01DlgFrm::actNewExecute() { m_files->add(); }

void TPR_01DlgFrm::ActViewExecute() { m_files->view(); }

void TPR_01DlgFrm::ActEditAExecute() { m_files->edit(); }

void TPR_01DlgFrm::actDelAExecute() { m_files->remove(); }

} // namespace aq
