#include "MainFrm/projects/PR_StepDlgFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/pickers/UsersQueryDlgFrm.h"
#include "MainFrm/projects/PR_QueryDlgFrm.h"
#include "MainFrm/projects/PR_StepFrm.h"
#include "platform/dataset/ClientDataSet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace aq {
namespace {

enum class Kind { Text, ReadOnly, Date, Check, Agree, CustType };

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
    const char* numberField;
    QList<StepField> fields;
};

const StepKind& stepKind(int step) {
    static const QList<StepKind> kinds = {
        {2, "PR_02DlgFrm", u"申报材料审批", "PR.auditing", "AuditNo",
         {{"AuditNo", u"审批单号", Kind::ReadOnly},
          {"ProjectsNo", u"工程编号", Kind::ReadOnly},
          {"CustName", u"用户名称", Kind::ReadOnly},
          {"CustAddr", u"用户地址", Kind::ReadOnly},
          {"AuditUser", u"审 批 人", Kind::Text},
          {"AuditDate", u"审批日期", Kind::Date},
          {"IsAgree", u"审批结果", Kind::Agree},
          {"AuditContent", u"审批意见", Kind::Text}}},
        {3, "PR_03DlgFrm", u"现场堪察", "PR.prospecting", "ProspectNo",
         {{"ProspectNo", u"勘察单号", Kind::ReadOnly},
          {"ProjectsNo", u"工程编号", Kind::ReadOnly},
          {"CustName", u"用户名称", Kind::ReadOnly},
          {"CustAddr", u"用户地址", Kind::ReadOnly},
          {"FixAddress", u"安装地址", Kind::Text},
          {"CustType1", u"用户类型", Kind::CustType},
          {"WRCode1", u"用水性质", Kind::Text},
          {"Number1", u"用水人数", Kind::Text},
          {"Diameter1", u"进水管口径", Kind::Text},
          {"DayTon", u"每日用水量", Kind::Text},
          {"IsSelfAdd", u"是否自行加压", Kind::Check},
          {"MeterNumber", u"需装表数量", Kind::Text},
          {"MaterialSize", u"需管材长度", Kind::Text},
          {"FloorNumber", u"所住楼层", Kind::Text},
          {"IsTemp", u"是否基建用水", Kind::Check},
          {"ProspectDate", u"勘察日期", Kind::Date},
          {"ProspectDesc", u"说明及备注", Kind::Text}}},
        {6, "PR_06DlgFrm", u"施工派单", "PR.install", "InstalleNo",
         {{"InstalleNo", u"派工单号", Kind::ReadOnly},
          {"ProjectsNo", u"工程编号", Kind::ReadOnly},
          {"CustName", u"用户名称", Kind::ReadOnly},
          {"CustAddr", u"用户地址", Kind::ReadOnly},
          {"FixAddress", u"安装地址", Kind::Text},
          {"InstallCompany", u"施工单位", Kind::Text},
          {"InstallConnecter", u"负 责 人", Kind::Text},
          {"InstallBeginDate", u"施工日期", Kind::Date},
          {"InstallEndDate", u"完工日期", Kind::Date},
          {"InstallUserNameList", u"我方人员", Kind::ReadOnly},
          {"InstallNotion", u"说明及备注", Kind::Text}}},
        {7, "PR_07DlgFrm", u"竣工验收单", "PR.check", "CheckNo",
         {{"CheckNo", u"验收单号", Kind::ReadOnly},
          {"ProjectsNo", u"工程编号", Kind::ReadOnly},
          {"CustName", u"用户名称", Kind::ReadOnly},
          {"CustAddr", u"用户地址", Kind::ReadOnly},
          {"FixAddress", u"安装地址", Kind::Text},
          {"InstallCompany", u"施工单位", Kind::Text},
          {"InstallConnecter", u"负 责 人", Kind::Text},
          {"InstallBeginDate", u"开工日期", Kind::Date},
          {"InstallEndDate", u"完工日期", Kind::Date},
          {"CheckDate", u"验收日期", Kind::Date},
          {"CheckUserName", u"验收人员", Kind::ReadOnly},
          {"CheckNotion", u"验收备注", Kind::Text},
          {"CustCheckUser", u"验收人", Kind::Text},
          {"CustCheckDate", u"用户验收日期", Kind::Date},
          {"CustCheckNotion", u"用户意见", Kind::Text}}},
    };
    for (const StepKind& s : kinds)
        if (s.step == step)
            return s;
    return kinds.first();
}

} // namespace

TPR_StepDlgFrm::TPR_StepDlgFrm(TMainDM& dm, MessageSeam& messages, int step, QWidget* parent)
    : TEditComDlg(dm, messages, parent), m_step(stepKind(step).step) {
    const StepKind& kind = stepKind(m_step);
    setObjectName(QString::fromLatin1(kind.objectName));
    setWindowTitle(QString::fromUtf16(kind.caption));
    setProperty("Tag", 6003);
    setStatement(QString::fromLatin1(kind.statement));
    auto* grid = new QGridLayout(content);
    int row = 0, col = 0;
    for (const StepField& f : kind.fields) {
        const QString field = QString::fromLatin1(f.field);
        const QString label = QString::fromUtf16(f.label);
        QWidget* w = nullptr;
        switch (f.kind) {
        case Kind::Text:
        case Kind::ReadOnly: {
            auto* e = new QLineEdit(content);
            e->setReadOnly(f.kind == Kind::ReadOnly);
            w = e;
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
            } else {
                btnStaff = b;
                b->setObjectName(QStringLiteral("SpeedButton2"));
                connect(b, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
            }
        }
        grid->addWidget(new QLabel(f.kind == Kind::Check ? QString() : label, content), row, col * 2);
        grid->addWidget(cell, row, col * 2 + 1);
        bindField(w, field, label);
        if (++col == 2) {
            col = 0;
            ++row;
        }
    }
}

bool TPR_StepDlgFrm::editing() const {
    return FDataSet->isActive() &&
           (FDataSet->state() == ClientDataSet::State::Edit || FDataSet->state() == ClientDataSet::State::Insert);
}

void TPR_StepDlgFrm::set(const QString& field, const QVariant& value) {
    if (FDataSet->fieldIndex(field) >= 0)
        FDataSet->fieldByName(field).setValue(value);
}

void TPR_StepDlgFrm::FormShow() {
    TEditComDlg::FormShow();
    if (mode() == EditModeKind::Add && FDataSet->isActive())
        FDataSetNewRecord();
}

void TPR_StepDlgFrm::actPostExecute() {
    TEditComDlg::actPostExecute();
    if (mode() == EditModeKind::Add && isVisible() && FDataSet->state() == ClientDataSet::State::Insert)
        FDataSetNewRecord();
}

void TPR_StepDlgFrm::FDataSetNewRecord() {
    const CommonVar& v = m_dm.vars();
    const QString day = v.LoginDate.toString(QStringLiteral("yyyy-MM-dd"));
    QString number;
    switch (m_step) {
    case 2: number = m_dm.GetAuditNo(v.CurUserCode, day); break;
    case 3: number = m_dm.GetProspectNo(v.CurUserCode, day); break;
    case 6: number = m_dm.GetInstalleNo(v.CurUserCode, day); break;
    default: number = m_dm.GetCheckNo(v.CurUserCode, day); break;
    }
    set(QString::fromLatin1(stepKind(m_step).numberField), number);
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
    loadControls();
}

void TPR_StepDlgFrm::dxDBButtonEdit1ButtonClick() {
    if (!editing())
        return;
    const std::optional<QVariantMap> project = TPR_QueryDlgFrm::pick(m_dm, m_msg, this);
    if (project)
        copyProject(*project);
}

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
}

void TPR_StepDlgFrm::SpeedButton2Click() {
    if (!editing() || (m_step != 6 && m_step != 7))
        return;
    TUsersQueryDlgFrm picker(m_dm, m_msg, this);
    picker.MultiPick = 1;
    if (m_msg.execDialog(picker) != QDialog::Accepted)
        return;
    storeControls();
    const bool install = m_step == 6;
    set(install ? QStringLiteral("InstallUserList") : QStringLiteral("CheckUser"),
        picker.PickedUserCodes.join(u';'));
    set(install ? QStringLiteral("InstallUserNameList") : QStringLiteral("CheckUserName"),
        picker.PickedUserNames.join(u';'));
    loadControls();
}

void registerStepDialogs() {
    ProjectStepDef::setDialog(2, [](TMainDM& dm, MessageSeam& m, QWidget* p) -> TEditComDlg* {
        return new TPR_02DlgFrm(dm, m, p);
    });
    ProjectStepDef::setDialog(3, [](TMainDM& dm, MessageSeam& m, QWidget* p) -> TEditComDlg* {
        return new TPR_03DlgFrm(dm, m, p);
    });
    ProjectStepDef::setDialog(6, [](TMainDM& dm, MessageSeam& m, QWidget* p) -> TEditComDlg* {
        return new TPR_06DlgFrm(dm, m, p);
    });
    ProjectStepDef::setDialog(7, [](TMainDM& dm, MessageSeam& m, QWidget* p) -> TEditComDlg* {
        return new TPR_07DlgFrm(dm, m, p);
    });
}

} // namespace aq
