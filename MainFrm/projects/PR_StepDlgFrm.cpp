/*
 * Builds and drives the edit dialogs of project steps 2, 3, 6 and 7 from one table that gives each
 * step its statement, number source and form fields. The constructor turns the table row into
 * bound widgets; afterwards values move between widgets and dataset through `storeControls` and
 * `loadControls`. A project arrives typed or picked, and both ways end in `copyProject`, which
 * fills the record and calls `showProject`. `m_confirmed` holds the number last shown and
 * `m_refused` the last one not found; together they decide when a typed number needs a lookup.
 * `registerStepDialogs` makes the four dialogs available to the step definitions.
 */
#include "MainFrm/projects/PR_StepDlgFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/pickers/UsersQueryDlgFrm.h"
#include "MainFrm/projects/AppendixPanel.h"
#include "MainFrm/projects/PR_QueryDlgFrm.h"
#include "MainFrm/projects/PR_StepFrm.h"
#include "MainFrm/projects/ProjectLookups.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace aq {
namespace {

// Selects the widget built for a field. Text, ReadOnly and Project all become line edits, and only
// ReadOnly blocks typing; the "..." button beside a box is chosen by field name in the
// constructor, not by this value.
enum class Kind { Text, ReadOnly, Date, Check, Agree, CustType, Project, WRKind };

// `field` serves three purposes: the dataset column, the key in `controls`, and, after "edt", the
// widget's object name. Renaming one therefore changes all three.
struct StepField {
    const char* field;
    const char16_t* label;
    Kind kind;
};

struct StepKind {
    int step;
    const char* objectName;
    const char16_t* caption;
    const char* statement;
    // The column that receives the value of `nextNumber` when a record is started; it is also the
    // first, read-only box of the form.
    const char* numberField;
    /// The server's next number of the step's records.
    QString (TMainDM::*nextNumber)(const QString& userCode, const QString& dateText);
    QList<StepField> fields;
};

// Every step's form begins with its record's number, the project and the
// project's customer.
QList<StepField> stepForm(const char* numberField, const char16_t* numberLabel, const QList<StepField>& own) {
    // Because ProjectsNo is among these shared fields, each step dialog gets an `edProject` box
    // and a project button. The step's own fields follow, so they start at the third grid row.
    return QList<StepField>{{numberField, numberLabel, Kind::ReadOnly},
                            {"ProjectsNo", u"工程编号", Kind::Project},
                            {"CustName", u"用户名称", Kind::ReadOnly},
                            {"CustAddr", u"用户地址", Kind::ReadOnly}} +
           own;
}

// Where and by whom the installation is done (the dispatch and the acceptance).
const QList<StepField>& installer() {
    static const QList<StepField> fields = {{"FixAddress", u"安装地址", Kind::Text},
                                            {"InstallCompany", u"施工单位", Kind::Text},
                                            {"InstallConnecter", u"负 责 人", Kind::Text}};
    return fields;
}

// Finds the table row of a step. The list is a const static, so the returned reference stays valid
// for the life of the program.
const StepKind& stepKind(int step) {
    static const QList<StepKind> kinds = {
        {2, "PR_02DlgFrm", u"申报材料审批", "PR.auditing", "AuditNo", &TMainDM::GetAuditNo,
         stepForm("AuditNo", u"审批单号",
                  {{"AuditUser", u"审 批 人", Kind::Text},
                   {"AuditDate", u"审批日期", Kind::Date},
                   {"IsAgree", u"审批结果", Kind::Agree},
                   {"AuditContent", u"审批意见", Kind::Text}})},
        {3, "PR_03DlgFrm", u"现场堪察", "PR.prospecting", "ProspectNo", &TMainDM::GetProspectNo,
         stepForm("ProspectNo", u"勘察单号",
                  {{"FixAddress", u"安装地址", Kind::Text},
                   {"CustType1", u"用户类型", Kind::CustType},
                   {"WRCode1", u"用水性质", Kind::WRKind},
                   {"Number1", u"用水人数", Kind::Text},
                   {"Diameter1", u"进水管口径", Kind::Text},
                   {"DayTon", u"每日用水量", Kind::Text},
                   {"IsSelfAdd", u"是否自行加压", Kind::Check},
                   {"MeterNumber", u"需装表数量", Kind::Text},
                   {"MaterialSize", u"需管材长度", Kind::Text},
                   {"FloorNumber", u"所住楼层", Kind::Text},
                   {"IsTemp", u"是否基建用水", Kind::Check},
                   {"ProspectDate", u"勘察日期", Kind::Date},
                   {"ProspectDesc", u"说明及备注", Kind::Text}})},
        {6, "PR_06DlgFrm", u"施工派单", "PR.install", "InstalleNo", &TMainDM::GetInstalleNo,
         stepForm("InstalleNo", u"派工单号",
                  installer() + QList<StepField>{{"InstallBeginDate", u"施工日期", Kind::Date},
                                                 {"InstallEndDate", u"完工日期", Kind::Date},
                                                 {"InstallUserNameList", u"我方人员", Kind::ReadOnly},
                                                 {"InstallNotion", u"说明及备注", Kind::Text}})},
        {7, "PR_07DlgFrm", u"竣工验收单", "PR.check", "CheckNo", &TMainDM::GetCheckNo,
         stepForm("CheckNo", u"验收单号",
                  installer() + QList<StepField>{{"InstallBeginDate", u"开工日期", Kind::Date},
                                                 {"InstallEndDate", u"完工日期", Kind::Date},
                                                 {"CheckDate", u"验收日期", Kind::Date},
                                                 {"CheckUserName", u"验收人员", Kind::ReadOnly},
                                                 {"CheckNotion", u"验收备注", Kind::Text},
                                                 {"CustCheckUser", u"验收人", Kind::Text},
                                                 {"CustCheckDate", u"用户验收日期", Kind::Date},
                                                 {"CustCheckNotion", u"用户意见", Kind::Text}})},
    };
    for (const StepKind& s : kinds)
        if (s.step == step)
            return s;
    // A step without a row gets the first one: `stepKind(5)` answers the approval, and the
    // constructor then stores 2 in `m_step`, so the later step checks agree with the form that was
    // built.
    return kinds.first();
}

// What the approval shows of the application, read only.
const QList<std::pair<const char*, const char16_t*>>& applicationFields() {
    // The first name of each pair is looked up in the project map by `showProject`, so it must
    // match a field name the server returns; a name it doesn't return leaves its box blank.
    static const QList<std::pair<const char*, const char16_t*>> fields = {
        {"ProjectsNo", u"申报编号"}, {"CreateDate", u"申请日期"},  {"CreateUser", u"受理人"},
        {"CustName", u"用户名称"},   {"CustAddr", u"用户地址"},    {"Connecter", u"联系人"},
        {"Phone", u"联系电话"},      {"MobileNo", u"手机号码"},    {"FixAddress", u"安装地址"},
        {"WRCode", u"用水性质"},     {"Number", u"用户户数"},      {"DayTon", u"日用水量(吨)"},
        {"MeterCaliber", u"申请口径"}, {"pStatesName", u"当前状态"}, {"CustDesc", u"用户要求及备注"}};
    return fields;
}

} // namespace

TPR_StepDlgFrm::TPR_StepDlgFrm(TMainDM& dm, MessageSeam& messages, int step, QWidget* parent)
    : TEditComDlg(dm, messages, parent), m_step(stepKind(step).step) {
    const StepKind& kind = stepKind(m_step);
    setObjectName(QString::fromLatin1(kind.objectName));
    setWindowTitle(QString::fromUtf16(kind.caption));
    setProperty("Tag", 6003);
    setStatement(QString::fromLatin1(kind.statement));
    auto* outerLayout = new QVBoxLayout(content);
    auto* grid = new QGridLayout;
    outerLayout->addLayout(grid);
    // Two fields share a grid row, each taking a label column and a control column. The approval
    // has 8 fields and so 4 rows: IsAgree, at index 6, lands in row 3, columns 0 and 1, and
    // AuditContent beside it in columns 2 and 3.
    int row = 0, col = 0;
    for (const StepField& f : kind.fields) {
        const QString field = QString::fromLatin1(f.field);
        const QString label = QString::fromUtf16(f.label);
        QWidget* w = nullptr;
        switch (f.kind) {
        case Kind::Text:
        case Kind::ReadOnly:
        case Kind::Project: {
            auto* e = new QLineEdit(content);
            e->setReadOnly(f.kind == Kind::ReadOnly);
            w = e;
            break;
        }
        case Kind::WRKind: {
            auto* c = new QComboBox(content);
            fillWRKindBox(dm, c);
            w = c;
            break;
        }
        case Kind::Date: {
            auto* d = new QDateEdit(content);
            d->setCalendarPopup(true);
            d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
            w = d;
            break;
        }
        case Kind::Check:
            w = new QCheckBox(label, content);
            break;
        case Kind::Agree:
        case Kind::CustType: {
            auto* c = new QComboBox(content);
            // The item index is the stored value: a refusal is 0 (false).
            c->addItems(f.kind == Kind::Agree ? QStringList{QStringLiteral("不同意"), QStringLiteral("同意")}
                                              : QStringList{QStringLiteral("个人"), QStringLiteral("单位")});
            w = c;
            break;
        }
        }
        w->setObjectName(QStringLiteral("edt") + field);
        controls.insert(field, w);
        QWidget* cell = w;
        // These fields get a "..." button, so box and button are wrapped in a small cell widget.
        // Only the cell goes into the grid; `controls` and `bindField` keep the box itself, since
        // that is what carries the value.
        if (field == QLatin1String("ProjectsNo") || field == QLatin1String("InstallUserNameList") ||
            field == QLatin1String("CheckUserName")) {
            cell = new QWidget(content);
            auto* h = new QHBoxLayout(cell);
            h->setContentsMargins(0, 0, 0, 0);
            w->setParent(cell);
            h->addWidget(w);
            auto* b = new QPushButton(QStringLiteral("..."), cell);
            b->setFixedWidth(28);
            h->addWidget(b);
            if (field == QLatin1String("ProjectsNo")) {
                btnProject = b;
                b->setObjectName(QStringLiteral("dxDBButtonEdit1"));
                connect(b, &QPushButton::clicked, this, [this] { dxDBButtonEdit1ButtonClick(); });
                // The project typed by its number is looked up on Enter and
                // on leaving the box; a double click (F4) opens the picker.
                edProject = static_cast<QLineEdit*>(w);
                edProject->setProperty(pickerProperty(), true);
                edProject->installEventFilter(this);
                connect(edProject, &QLineEdit::returnPressed, this, [this] { projectTyped(); });
                // Qt emits `editingFinished` on Enter as well as on loss of focus, so one Enter
                // calls `projectTyped` twice. The second call returns at once because the number
                // is by then either confirmed or refused.
                connect(edProject, &QLineEdit::editingFinished, this, [this] { projectTyped(); });
            } else {
                btnStaff = b;
                b->setObjectName(QStringLiteral("SpeedButton2"));
                connect(b, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
            }
        }
        // A check box shows its caption itself; the empty label only keeps the column positions
        // even.
        grid->addWidget(new QLabel(f.kind == Kind::Check ? QString() : label, content), row, col * 2);
        grid->addWidget(cell, row, col * 2 + 1);
        bindField(w, field, label);
        if (++col == 2) {
            col = 0;
            ++row;
        }
    }
    auto* outer = qobject_cast<QVBoxLayout*>(content->layout());
    // Approval: the application it decides on, read only, above it.
    if (m_step == 2) {
        application = new QGroupBox(QStringLiteral("申报资料"), content);
        application->setObjectName(QStringLiteral("gbApplication"));
        auto* form = new QGridLayout(application);
        // Three label and box pairs per row: the 15 fields fill 5 rows, and WRCode at cell 9 goes
        // to row 3, columns 0 and 1.
        int cell = 0;
        for (const auto& [f, label] : applicationFields()) {
            auto* e = new QLineEdit(application);
            e->setObjectName(QStringLiteral("app") + QString::fromLatin1(f));
            e->setReadOnly(true);
            form->addWidget(new QLabel(QString::fromUtf16(label), application), cell / 3, (cell % 3) * 2);
            form->addWidget(e, cell / 3, (cell % 3) * 2 + 1);
            applicationBoxes.insert(QString::fromLatin1(f), e);
            ++cell;
        }
        outer->insertWidget(0, application);
    }
    // The project's attachments: viewed in every step, added in 3, 6 and 7.
    attachments = new AppendixPanel(dm, messages, *cdsMaster, *this, content);
    if (m_step == 2)
        attachments->offer({AppendixPanel::Command::View});
    else
        attachments->offer({AppendixPanel::Command::Add, AppendixPanel::Command::View});
    // Adding needs a record in edit or insert state, while viewing is allowed at any time. The
    // test runs when the panel asks, so it follows the current dataset state.
    attachments->allowed = [this](AppendixPanel::Command c) { return c == AppendixPanel::Command::View || editing(); };
    connect(attachments->grid, &DBGrid::rowDoubleClicked, this, [this] { attachments->view(); });
    outer->addWidget(attachments, 1);
    resize(720, m_step == 2 ? 640 : 600);
}

// The gate for whatever changes the record from this dialog: a typed number, the project picker,
// the staff picker and adding attachments.
bool TPR_StepDlgFrm::editing() const {
    return FDataSet->isActive() &&
           (FDataSet->state() == ClientDataSet::State::Edit || FDataSet->state() == ClientDataSet::State::Insert);
}

// A column the dataset lacks is skipped silently. That lets `copyProject` and `FDataSetNewRecord`
// use one list of fields for steps whose records have different columns.
void TPR_StepDlgFrm::set(const QString& field, const QVariant& value) {
    if (FDataSet->fieldIndex(field) >= 0)
        FDataSet->fieldByName(field).setValue(value);
}

QString TPR_StepDlgFrm::recordProject() const {
    return FDataSet->isActive() && FDataSet->fieldIndex(QStringLiteral("ProjectsNo")) >= 0
               ? FDataSet->fieldByName(QStringLiteral("ProjectsNo")).asString().trimmed()
               : QString();
}

// Makes this project the confirmed one, so its number is not looked up again, and opens its
// attachments. Only the approval has application boxes. Each is rewritten on each call, so a map
// holding just ProjectsNo blanks the others instead of leaving the previous project's data there.
void TPR_StepDlgFrm::showProject(const QVariantMap& project) {
    m_confirmed = project.value(QStringLiteral("ProjectsNo")).toString().trimmed();
    attachments->open(m_confirmed);
    if (!application)
        return;
    ClientDataSet kinds;
    loadProjectCache(m_dm, kinds, ProjectCache::WRKinds);
    for (auto it = applicationBoxes.cbegin(); it != applicationBoxes.cend(); ++it) {
        const QVariant v = project.value(it.key());
        QString text = v.toString().trimmed();
        // Dates are recognised by the value's type and shown without a time. Any other WRCode that
        // isn't empty is replaced by its name from the lookup cache.
        if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate)
            text = v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        else if (it.key() == QLatin1String("WRCode") && !text.isEmpty())
            text = nameOf(kinds, QStringLiteral("WRCode"), v, QStringLiteral("WRName"));
        it.value()->setText(text);
    }
}

// Gives the project's first returned row by field name. A server error, reported here, and an
// unknown number both give `nullopt`, so a caller can't tell them apart from the result.
std::optional<QVariantMap> TPR_StepDlgFrm::projectByNumber(const QString& number) {
    DataPacket found;
    try {
        found = m_dm.connection()
                    .callProcedure(QStringLiteral("PR_ProjectByNo"), {m_dm.vars().CurCompCode, number.trimmed()})
                    .data;
    } catch (const ServerError& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + e.message());
        return std::nullopt;
    }
    if (found.rows.isEmpty())
        return std::nullopt;
    QVariantMap out;
    for (int i = 0; i < found.fields.size(); ++i)
        out.insert(found.fields[i].name, found.rows.first().value(i));
    return out;
}

// Looks up the number in the box; false means it was looked up without a result and must stop a
// save. Example: with A1 confirmed, typing A2 that isn't found sets `m_refused` to A2, shows the
// hint and returns false. Leaving the box with A2 still in it then returns true without asking
// again.
bool TPR_StepDlgFrm::projectTyped() {
    const QString typed = edProject->text().trimmed();
    if (typed.isEmpty() || typed == m_confirmed || typed == m_refused)
        return true;
    // Outside editing the typed text can't reach the record, so the box goes back to the confirmed
    // number.
    if (!editing()) {
        edProject->setText(m_confirmed);
        return true;
    }
    const std::optional<QVariantMap> project = projectByNumber(typed);
    if (!project) {
        // Set before the hint is shown: if the hint takes the focus, the box fires
        // `editingFinished` and this method runs again, and the remembered number ends that inner
        // call.
        m_refused = typed;
        ShowHint(m_msg, QStringLiteral("未找到编号为：") + typed + QStringLiteral("的工程资料，请核对后重新输入!"));
        edProject->setFocus();
        return false;
    }
    m_refused.clear();
    copyProject(*project);
    return true;
}

// Returning true consumes the double click, so the line edit doesn't also select a word. The
// picker method checks for itself whether the record is being edited.
bool TPR_StepDlgFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edProject && event->type() == QEvent::MouseButtonDblClick) {
        dxDBButtonEdit1ButtonClick();
        return true;
    }
    return TEditComDlg::eventFilter(watched, event);
}

// The base class goes first, and nothing more happens if the dataset is not open after it. A new
// record gets its defaults; an existing one has its project fetched for display only, without
// copying anything into the record.
void TPR_StepDlgFrm::FormShow() {
    TEditComDlg::FormShow();
    if (!FDataSet->isActive())
        return;
    if (mode() == EditModeKind::Add) {
        FDataSetNewRecord();
        return;
    }
    // The record's project: its attachments, and for the approval the application.
    const QString number = recordProject();
    if (number.isEmpty())
        return;
    if (const std::optional<QVariantMap> project = projectByNumber(number))
        showProject(*project);
    else
        showProject({{QStringLiteral("ProjectsNo"), number}});
}

void TPR_StepDlgFrm::actPostExecute() {
    // A project number typed and not yet looked up is looked up first; an
    // unknown one is never saved.
    if (edProject && editing() && edProject->text().trimmed() != m_confirmed) {
        // `projectTyped` answers true for a number it has already refused, which would let the
        // save go on. Clearing the memory forces a fresh lookup.
        m_refused.clear();
        if (!projectTyped())
            return;
    }
    TEditComDlg::actPostExecute();
    // If the dialog is still visible in Add mode and the dataset is in Insert state after the
    // base's post, the record gets the next number and the step's defaults.
    if (mode() == EditModeKind::Add && isVisible() && FDataSet->state() == ClientDataSet::State::Insert)
        FDataSetNewRecord();
}

// Fills a new record with its number, creator, day, company and the step's defaults. Step 6 has no
// defaults of its own and uses the common part only.
void TPR_StepDlgFrm::FDataSetNewRecord() {
    const CommonVar& v = m_dm.vars();
    const QString day = v.LoginDate.toString(QStringLiteral("yyyy-MM-dd"));
    const StepKind& kind = stepKind(m_step);
    set(QString::fromLatin1(kind.numberField), (m_dm.*kind.nextNumber)(v.CurUserCode, day));
    // IsSubmit starts false on the server (the node engine's column).
    // Every step record carries its company and day: the step lists find
    // records by them (the approval too).
    set(QStringLiteral("CreateUser"), v.CurUserCode);
    set(QStringLiteral("CreateDate"), v.LoginDate.startOfDay());
    set(QStringLiteral("CompCode"), v.CurCompCode);
    switch (m_step) {
    case 2:
        set(QStringLiteral("AuditType"), 0);
        set(QStringLiteral("AuditUser"), v.CurUserCode);
        set(QStringLiteral("AuditDate"), v.LoginDate.startOfDay());
        set(QStringLiteral("IsAgree"), true);
        break;
    case 3:
        set(QStringLiteral("MaterialSize"), 1);
        set(QStringLiteral("FloorNumber"), 1);
        set(QStringLiteral("IsTemp"), false);
        set(QStringLiteral("MeterNumber"), 1);
        set(QStringLiteral("ProspectDate"), v.LoginDate.startOfDay());
        break;
    case 7:
        set(QStringLiteral("CustCheckDate"), v.LoginDate.startOfDay());
        set(QStringLiteral("CheckDate"), v.LoginDate.startOfDay());
        break;
    default:
        break;
    }
    // The values above went to the dataset only, so the boxes are refreshed last. `showProject`
    // then takes the record's own number; while that is empty, the confirmed number is reset too.
    loadControls();
    showProject({{QStringLiteral("ProjectsNo"), recordProject()}});
}

void TPR_StepDlgFrm::dxDBButtonEdit1ButtonClick() {
    if (!editing())
        return;
    const std::optional<QVariantMap> project = TPR_QueryDlgFrm::pick(m_dm, m_msg, this);
    if (project)
        copyProject(*project);
}

// Copies a project into the step record. Edits still in the widgets are stored first, because
// `loadControls` at the end rewrites the widgets from the dataset and would lose them. A field
// missing from `p` passes an invalid value to its column, so the map should be a full project row.
void TPR_StepDlgFrm::copyProject(const QVariantMap& p) {
    storeControls();
    const auto copy = [&](std::initializer_list<const char*> fields) {
        for (const char* f : fields)
            set(QString::fromLatin1(f), p.value(QString::fromLatin1(f)));
    };
    const auto value = [&](const char* f) { return p.value(QString::fromLatin1(f)); };
    copy({"ProjectsNo", "CustName", "CustAddr", "Phone", "Connecter", "MobileNo", "ProjectType", "CustID",
          "FullName"});
    switch (m_step) {
    case 3:
        // The survey keeps the applied values and its own findings side by side. If CustType
        // arrives as 1, both CustType and CustType1 become 1; the form edits only CustType1, so
        // the applied value remains for comparison. DayTon and IsSelfAdd have no such pair and are
        // edited directly.
        copy({"CustType", "FixAddress", "WRCode", "Number", "DayTon", "Diameter", "IsSelfAdd", "MeterCaliber"});
        set(QStringLiteral("CustType1"), value("CustType"));
        set(QStringLiteral("WRCode1"), value("WRCode"));
        set(QStringLiteral("Number1"), value("Number"));
        set(QStringLiteral("Diameter1"), value("Diameter"));
        break;
    case 6:
        copy({"FixAddress"});
        break;
    case 7: {
        copy({"FixAddress", "InstallCompany", "InstallConnecter"});
        // Missing dates get a fallback: the start becomes the project's creation date and the end
        // the login day. A project created on the 1st and accepted on the 9th without either date
        // gets the 1st and the 9th.
        const QVariant begin = value("InstallBeginDate");
        const QVariant end = value("InstallEndDate");
        set(QStringLiteral("InstallBeginDate"), begin.isNull() || !begin.isValid() ? value("CreateDate") : begin);
        set(QStringLiteral("InstallEndDate"),
            end.isNull() || !end.isValid() ? QVariant(m_dm.vars().LoginDate.startOfDay()) : end);
        break;
    }
    default:
        break;
    }
    loadControls();
    // With a project accepted, the refused number is forgotten, so typing it again asks the server
    // anew.
    m_refused.clear();
    showProject(p);
}

// Writes the picked staff as two parallel lists joined by semicolons: codes 01 and 02 give "01;02"
// in the code column, and the names go in the same way to the column shown in the read-only box.
// Cancelling the picker changes nothing.
void TPR_StepDlgFrm::SpeedButton2Click() {
    if (!editing() || (m_step != 6 && m_step != 7))
        return;
    TUsersQueryDlgFrm picker(m_dm, m_msg, this);
    picker.MultiPick = 1;
    if (m_msg.execDialog(picker) != QDialog::Accepted)
        return;
    // Stored only after the picker is accepted, and before the reload below, so other unsaved
    // entries on the form survive.
    storeControls();
    const bool install = m_step == 6;
    set(install ? QStringLiteral("InstallUserList") : QStringLiteral("CheckUser"),
        picker.PickedUserCodes.join(u';'));
    set(install ? QStringLiteral("InstallUserNameList") : QStringLiteral("CheckUserName"),
        picker.PickedUserNames.join(u';'));
    loadControls();
}

namespace {

// The dialog class is a template argument, so the lambda needs no capture to know which class to
// create.
template <class D> void giveDialog(int step) {
    ProjectStepDef::setDialog(step, [](TMainDM& dm, MessageSeam& m, QWidget* p) -> TEditComDlg* { return new D(dm, m, p); });
}

} // namespace

// The steps here must match the rows of `stepKind`. A step registered without a row there would be
// built with the approval's form and statement.
void registerStepDialogs() {
    giveDialog<TPR_02DlgFrm>(2);
    giveDialog<TPR_03DlgFrm>(3);
    giveDialog<TPR_06DlgFrm>(6);
    giveDialog<TPR_07DlgFrm>(7);
}

} // namespace aq
