/*
 * Edits one late fee type together with its list of waived days per month. The constructor binds
 * the controls to fields of FDataSet and sets up cdsFrees as a second dataset behind the grid.
 * FormShow loads the waived days of the type shown, and the three buttons change them in cdsFrees.
 * Posting first checks the amount the chosen method needs; SaveData then stores the controls, puts
 * the type's code into each waived-day row and links the two datasets before the base saves.
 */
#include "MainFrm/tariffs/TCH_LateFeesDlgFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/tariffs/TariffParts.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace aq {

TCH_LateFeesDlgFrm::TCH_LateFeesDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : custfiles::TCodeDlg(dm, messages, parent), m_frees(std::make_unique<ClientDataSet>()) {
    setObjectName(QStringLiteral("CH_LateFeesDlgFrm"));
    setWindowTitle(QStringLiteral("滞纳金类型"));
    setProperty("Tag", 4003);
    setStatement(QStringLiteral("Tariffs.LateFees"));
    addEdit(QStringLiteral("LFCode"), QStringLiteral("类型代码"), 20)
        ->setToolTip(QStringLiteral("滞纳金类型标识."));
    addEdit(QStringLiteral("LFName"), QStringLiteral("类型名称"), 50)
        ->setToolTip(QStringLiteral("滞纳金类型名称."));
    // Creates a combo box named after its field, adds it to the form and binds it. The box is
    // passed by reference so that the member pointer is set here.
    auto combo = [&](QComboBox*& box, const char* field, const QString& label, const QStringList& items) {
        box = new QComboBox(content);
        box->setObjectName(QString::fromLatin1(field));
        box->addItems(items);
        box->setEnabled(false);
        form->addRow(label, box);
        bindField(box, QString::fromLatin1(field), label);
    };
    // The list position is the method number: actPostExecute reads currentIndex as 0 to 3, where
    // even methods use the ratio and odd ones the fixed amount. Entries must therefore keep their
    // order.
    combo(cbCalcType, "CalcType", QStringLiteral("计算类型"),
          {QStringLiteral("0:每天按比率计算(本金X比率X天数)"),
           QStringLiteral("1:每天按固定值计算(固定值X天数)"),
           QStringLiteral("2:每月按比率计算(本金X比率X月数)"),
           QStringLiteral("3:每月按固定值计算(固定值X月数)")});
    cbCalcType->setToolTip(QStringLiteral("计算类型:即滞纳金计算方法."));
    edRatio = addEdit(QStringLiteral("CalcRatio"), QStringLiteral("比率(%)"));
    edRatio->setToolTip(QStringLiteral("滞纳金计算比例,计算类型为:0或2时有效,以百分比计."));
    edPrice = addEdit(QStringLiteral("CalcPrice"), QStringLiteral("固定值"));
    edPrice->setToolTip(QStringLiteral("计算类型为:1或3时有效,表示每日或每月滞纳金额."));
    cbIncCalc = new QCheckBox(QStringLiteral("是否复利"), content);
    cbIncCalc->setObjectName(QStringLiteral("IncCalc"));
    cbIncCalc->setToolTip(QStringLiteral("复利计算方法是指每天或每月,在原滞纳金的基础上乘以计算比例."));
    form->addRow(QString(), cbIncCalc);
    bindField(cbIncCalc, QStringLiteral("IncCalc"), QStringLiteral("是否复利"));
    addEdit(QStringLiteral("MinTotail"), QStringLiteral("最小值"))
        ->setToolTip(
            QStringLiteral("设置最小值大于0时,并且计算结果小于此值时,以此值为最终结果.即:滞纳金的最下限."));
    addEdit(QStringLiteral("MaxTotail"), QStringLiteral("最大值"))
        ->setToolTip(
            QStringLiteral("设置最大值大于0时,并且计算结果大于此值时,以此值为最终结果.即:滞纳金的最上限."));
    combo(cbBeginType, "BeginType", QStringLiteral("何时开始"),
          {QStringLiteral("0:抄表当月           日开始计算"),
           QStringLiteral("1:抄表次月           日开始计算"),
           QStringLiteral("2:抄表后              天开始计算")});
    cbBeginType->setToolTip(QStringLiteral("指滞纳金开始计算的日期."));
    seBeginDay = new QSpinBox(content);
    seBeginDay->setObjectName(QStringLiteral("BeginDay"));
    // One box serves two meanings, a day of the month for begin types 0 and 1 and a number of days
    // after the reading for type 2, hence a limit above 31.
    seBeginDay->setRange(1, 60);
    seBeginDay->setToolTip(QStringLiteral("固定日期或天数"));
    form->addRow(QStringLiteral("第几日"), seBeginDay);
    bindField(seBeginDay, QStringLiteral("BeginDay"), QStringLiteral("第几日"));
    combo(cbEndType, "EndType", QStringLiteral("何时结束"),
          {QStringLiteral("当前日期"), QStringLiteral("上月最后一天")});
    seScale = new QSpinBox(content);
    seScale->setObjectName(QStringLiteral("LFScale"));
    seScale->setRange(0, 4);
    seScale->setToolTip(QStringLiteral("滞纳金四舍五入后保留的小数位."));
    form->addRow(QStringLiteral("精度"), seScale);
    bindField(seScale, QStringLiteral("LFScale"), QStringLiteral("精度"));
    addEdit(QStringLiteral("LFDesc"), QStringLiteral("备注"), 100);

    auto* group = new QGroupBox(QStringLiteral("减免滞纳金设置"), content);
    group->setObjectName(QStringLiteral("gbFrees"));
    auto* box = new QVBoxLayout(group);
    // cdsFrees is only a view of the dataset; m_frees owns it and deletes it.
    cdsFrees = m_frees.get();
    cdsFrees->setConnection(&dm.connection());
    cdsFrees->setStatement(QStringLiteral("Tariffs.LateFrees"));
    cdsFrees->setUpdateTable(QStringLiteral("CH_LateFrees"));
    gridFrees = new DBGrid(group);
    gridFrees->setObjectName(QStringLiteral("gridFrees"));
    gridFrees->setDataSet(cdsFrees);
    gridFrees->addColumn(QStringLiteral("YearMonth"), QStringLiteral("年月"), 90);
    gridFrees->addColumn(QStringLiteral("FreeDay"), QStringLiteral("减免天数"), 90);
    gridFrees->setEditable(true);
    gridFrees->setToolTip(QStringLiteral("请输入减免滞纳金的年月,和该月份减免的天数."));
    box->addWidget(gridFrees);
    auto* buttons = new QHBoxLayout;
    btnAddFree = new QPushButton(QStringLiteral("增加"), group);
    btnAddFree->setObjectName(QStringLiteral("btnAddFree"));
    btnInsFree = new QPushButton(QStringLiteral("插入"), group);
    btnInsFree->setObjectName(QStringLiteral("btnInsFree"));
    btnDelFree = new QPushButton(QStringLiteral("删除"), group);
    btnDelFree->setObjectName(QStringLiteral("btnDelFree"));
    buttons->addWidget(btnAddFree);
    buttons->addWidget(btnInsFree);
    buttons->addWidget(btnDelFree);
    buttons->addStretch(1);
    box->addLayout(buttons);
    form->addRow(group);
    // A new row starts at the business month with 0 days, for example 202403 for a login in March
    // 2024, and is then completed in the grid. Without a login date the PC's date is used.
    connect(btnAddFree, &QPushButton::clicked, this, [this] {
        const QDate d = m_dm.vars().LoginDate.isValid() ? m_dm.vars().LoginDate : QDate::currentDate();
        addFreeDays(d.year() * 100 + d.month(), 0);
    });
    connect(btnInsFree, &QPushButton::clicked, this, [this] {
        const QDate d = m_dm.vars().LoginDate.isValid() ? m_dm.vars().LoginDate : QDate::currentDate();
        insertFreeDays(d.year() * 100 + d.month(), 0);
    });
    connect(btnDelFree, &QPushButton::clicked, this, [this] { deleteFreeDays(); });
    setFooter(QStringLiteral("    定义滞纳金类型,计算方式,计算比率..."));
}

// Members are destroyed before the QWidget base deletes its children, so without this the grid
// would outlive m_frees. A deleted child leaves its parent's list and is not deleted a second
// time.
TCH_LateFeesDlgFrm::~TCH_LateFeesDlgFrm() {
    // The grid shows the detail dataset: let it go before the dataset does.
    delete gridFrees;
}

// The base's FormShow runs first because the code of the type is read from FDataSet below. If that
// dataset is not open, the waived days stay closed too, and adding or deleting them does nothing.
void TCH_LateFeesDlgFrm::FormShow() {
    custfiles::TCodeDlg::FormShow();
    if (!FDataSet->isActive())
        return;
    FDataSet->setFieldRequired(QStringLiteral("LFCode"), true);
    // The type's waived days (none for a new type).
    const bool adding = mode() == EditModeKind::Add;
    cdsFrees->setParams(
        {{QStringLiteral("code"),
          adding ? QString() : FDataSet->fieldByName(QStringLiteral("LFCode")).asString().trimmed()}});
    // For a new type the condition selects no rows, but the dataset is still opened, since
    // putFreeDays needs it active.
    cdsFrees->setWhere(adding ? Condition::none() : Condition());
    cdsFrees->open();
    // putFreeDays posts rows without a RecNo, and with a blank LFCode while the type's code is not
    // typed yet. Required fields would stand against that.
    cdsFrees->setFieldRequired(QStringLiteral("RecNo"), false);
    cdsFrees->setFieldRequired(QStringLiteral("LFCode"), false);
    // The constructor leaves the grid editable, so view mode has to switch it off here along with
    // the buttons.
    const bool editable = mode() != EditModeKind::View;
    btnAddFree->setEnabled(editable);
    btnInsFree->setEnabled(editable);
    btnDelFree->setEnabled(editable);
    gridFrees->setEditable(editable);
}

void TCH_LateFeesDlgFrm::newRecord() {
    // A copy keeps the copied values; only a new type starts from the defaults.
    if (mode() != EditModeKind::Add)
        return;
    // The amounts start at zero, so a new type with method 0 cannot be posted until a ratio above
    // 0 is entered.
    for (const char* f : {"MinTotail", "MaxTotail", "CalcRatio", "CalcPrice"})
        FDataSet->fieldByName(QString::fromLatin1(f)).setValue(QVariant::fromValue(Decimal()));
    FDataSet->fieldByName(QStringLiteral("CalcType")).setValue(0);
    FDataSet->fieldByName(QStringLiteral("IncCalc")).setValue(false);
    FDataSet->fieldByName(QStringLiteral("BeginType")).setValue(0);
    // 1 is the lowest day the spin box accepts.
    FDataSet->fieldByName(QStringLiteral("BeginDay")).setValue(1);
    // A type made here ends today: the server reads no end rule as 0 too.
    FDataSet->fieldByName(QStringLiteral("EndType")).setValue(0);
    FDataSet->fieldByName(QStringLiteral("LFScale")).setValue(2);
}

void TCH_LateFeesDlgFrm::insertFreeDays(int yearMonth, int days) { putFreeDays(true, yearMonth, days); }

void TCH_LateFeesDlgFrm::addFreeDays(int yearMonth, int days) { putFreeDays(false, yearMonth, days); }

// Inserts before the current row or appends at the end; an empty list has no row to insert before,
// so it is appended to in both cases. The code is the one in the edit at this moment and may still
// change, which is why SaveData sets it again.
void TCH_LateFeesDlgFrm::putFreeDays(bool before, int yearMonth, int days) {
    if (!cdsFrees->isActive())
        return;
    if (before && !cdsFrees->isEmpty())
        cdsFrees->insert();
    else
        cdsFrees->append();
    cdsFrees->fieldByName(QStringLiteral("LFCode")).setValue(codeEdit->text().trimmed());
    cdsFrees->fieldByName(QStringLiteral("YearMonth")).setValue(yearMonth);
    cdsFrees->fieldByName(QStringLiteral("FreeDay")).setValue(days);
    cdsFrees->post();
}

// Any answer but Ok keeps the row.
void TCH_LateFeesDlgFrm::deleteFreeDays() {
    if (!cdsFrees->isActive() || cdsFrees->isEmpty())
        return;
    if (m_msg.ask(kHintCaption(), QStringLiteral("确定要删除此记录吗?"), MsgButtons::OkCancel) !=
        MsgAnswer::Ok)
        return;
    cdsFrees->remove();
}

// Checks only the amount the chosen method uses: method 2 with ratio 0.5 passes whatever the fixed
// amount holds. A missing value is refused like 0 or a negative one. A refusal returns before the
// base's post, with the focus on the edit to correct. View mode skips the checks.
void TCH_LateFeesDlgFrm::actPostExecute() {
    if (mode() != EditModeKind::View) {
        const int method = cbCalcType->currentIndex();
        const auto ratio = tariffs::decimalOf(edRatio);
        const auto price = tariffs::decimalOf(edPrice);
        if ((method == 0 || method == 2) && !(ratio && *ratio > Decimal())) {
            ShowHint(m_msg, QStringLiteral("滞纳金比率必须大于0!"));
            edRatio->setFocus();
            return;
        }
        if ((method == 1 || method == 3) && !(price && *price > Decimal())) {
            ShowHint(m_msg, QStringLiteral("滞纳金固定值必须大于0!"));
            edPrice->setFocus();
            return;
        }
    }
    custfiles::TCodeDlg::actPostExecute();
}

// The order matters: checkStorable can refuse before anything is changed, and storeControls must
// run before LFCode is read, or the rows would get the code from before the edit.
bool TCH_LateFeesDlgFrm::SaveData() {
    if (!checkStorable())
        return false;
    storeControls();
    // Every waived-day row carries the type's code as saved, whenever it was added.
    if (cdsFrees->isActive()) {
        const QString code = FDataSet->fieldByName(QStringLiteral("LFCode")).asString().trimmed();
        const int field = cdsFrees->fieldIndex(QStringLiteral("LFCode"));
        // If the code was changed from A1 to A2, rows loaded or added under A1 are moved to A2
        // here. Rows that already carry the code are not written.
        for (int r = 0; r < cdsFrees->recordCount(); ++r)
            if (TMainDM::toText(cdsFrees->valueAt(r, field)).trimmed() != code)
                cdsFrees->setValueAt(r, field, code);
        // The link is made once, so a save repeated after a failure does not add the detail again.
        // It joins on LFCode, so the codes have to agree by now.
        if (!cdsFrees->master())
            FDataSet->addDetail(cdsFrees, QStringLiteral("LFCode"), QStringLiteral("LFCode"));
    }
    return custfiles::TCodeDlg::SaveData();
}

} // namespace aq
