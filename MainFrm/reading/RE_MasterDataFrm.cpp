/*
 * Shows one period's reading rows for a chosen master customer and its sub meters, or for a chosen
 * reader, and starts the server calculation for a master. A click in either side tree sets
 * m_readerMode with m_master or m_reader and ends in reopen, which reloads both lists, the totals,
 * the notes and the button states. Notes typed for upper rows wait in m_notes under their RecNo
 * until savePending sends them. Because reopen empties that map, tree clicks, refresh and the row
 * dialog go through askPending first.
 */
#include "MainFrm/reading/RE_MasterDataFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/reading/RE_DATADlgFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DBTreeList.h"
#include "platform/money/Exact.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

namespace aq {

namespace {

const QString kMasterDataCaption = QStringLiteral("系统提示");

// Values enter Exact before any arithmetic, so the amounts below are rounded once on the final
// result and not at each step.
Exact exactOf(const QVariant& v) { return Exact(TMainDM::toDecimal(v)); }

// Number of decimals from the named SY_Params field. Parameters that are closed, empty or without
// that field give 2; a stored value is held within 0 to 4, so 6 becomes 4 and -1 becomes 0.
int scaleOf(TMainDM& dm, const char* name) {
    if (!dm.SY_Params || !dm.SY_Params->isActive() || dm.SY_Params->isEmpty())
        return 2;
    const int f = dm.SY_Params->fieldIndex(QString::fromLatin1(name));
    return f < 0 ? 2 : std::clamp(dm.SY_Params->fieldByName(QString::fromLatin1(name)).asInteger(), 0, 4);
}

} // namespace

TRE_MasterDataFrm::TRE_MasterDataFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TTreeQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("RE_MasterDataFrm"));
    setWindowTitle(QStringLiteral("总分表计算"));
    GroupBox1->setVisible(false);

    // The period, preset from the current financial period.
    auto* client = qobject_cast<QVBoxLayout*>(Panel1->layout());
    auto* periodRow = new QWidget(Panel1);
    auto* ph = new QHBoxLayout(periodRow);
    ph->setContentsMargins(4, 2, 4, 2);
    seYear = new QSpinBox(periodRow);
    seYear->setRange(1990, 2099);
    cbMonth = new QComboBox(periodRow);
    for (int m = 1; m <= 12; ++m)
        cbMonth->addItem(QString::number(m));
    int period = dm.vars().LoginDate.year() * 100 + dm.vars().LoginDate.month();
    if (dm.CurrYearMonth && dm.CurrYearMonth->isActive() && !dm.CurrYearMonth->isEmpty() &&
        dm.CurrYearMonth->fieldByName(QStringLiteral("YearMonth")).asInteger() > 190000)
        period = dm.CurrYearMonth->fieldByName(QStringLiteral("YearMonth")).asInteger();
    // 202403 splits into the year 2024 and month 3, which is index 2 in the combo. The clamp keeps
    // a month part such as 0 or 13 on one of the twelve entries.
    seYear->setValue(period / 100);
    cbMonth->setCurrentIndex(std::clamp(period % 100, 1, 12) - 1);
    ph->addWidget(new QLabel(QStringLiteral("所属年月："), periodRow));
    ph->addWidget(seYear);
    ph->addWidget(new QLabel(QStringLiteral("年"), periodRow));
    ph->addWidget(cbMonth);
    ph->addWidget(new QLabel(QStringLiteral("月"), periodRow));
    ph->addSpacing(20);
    lblMasterUse = new QLabel(periodRow);
    lblMasterCount = new QLabel(periodRow);
    lblSubUse = new QLabel(periodRow);
    lblSubCount = new QLabel(periodRow);
    for (QLabel* l : {lblMasterUse, lblMasterCount, lblSubUse, lblSubCount})
        ph->addWidget(l);
    ph->addStretch(1);
    client->insertWidget(0, periodRow);

    // The master's rows and their note.
    client->insertWidget(client->indexOf(dxDBGrid1), new QLabel(QStringLiteral("所属水表抄表数据："), Panel1));
    // reopen sets the statement and both parameters again before each open, since the upper list
    // switches between a master's and a reader's rows.
    cdsDetail->setStatement(QStringLiteral("RE_DATA.ofMaster"));
    cdsDetail->setParams({{QStringLiteral("ym"), 0}, {QStringLiteral("master"), QString()}});
    // The grid rows are not edited in place; a changed note goes through DatasUpdate, other
    // changes through the row dialog.
    cdsDetail->setReadOnly(true);
    addAmountFields(cdsDetail);
    // One column table serves both grids, so a change here alters the upper and the lower list
    // alike. Labels are decoded as UTF-8 because they are not ASCII, unlike the field names.
    const std::tuple<const char*, const char*, int> columns[] = {
        {"CustID", "用户编号", 90},     {"FullName", "用户名称", 110},   {"MeterNo", "水表编号", 90},
        {"MeterName", "水表名称", 90},  {"LastTon", "上期示值", 70},     {"ThisTon", "本期示值", 70},
        {"RecordTon", "实抄水量", 70},  {"AddTon", "追补水量", 70},      {"DerateTon", "分流水量(-)", 80},
        {"CountTon", "应收水量", 70},   {"WRTotail", "水费", 70},        {"PRTotail", "污水费", 70},
        {"ShowSumTotail", "应收金额", 80}, {"Recorded", "已抄", 40},    {"Audited", "签发", 40}};
    for (const auto& [f, label, width] : columns)
        dxDBGrid1->addColumn(QString::fromLatin1(f), QString::fromUtf8(label), width);
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
    memoMaster = new QPlainTextEdit(Panel1);
    memoMaster->setObjectName(QStringLiteral("memoMaster"));
    memoMaster->setMaximumHeight(48);
    client->insertWidget(client->indexOf(dxDBGrid1) + 1, memoMaster);
    // textChanged also fires when showNotes fills the memo. Without the m_showing test, merely
    // moving to another row would record its stored note as a pending edit.
    connect(memoMaster, &QPlainTextEdit::textChanged, this, [this] {
        if (m_showing || !cdsDetail->isActive() || cdsDetail->isEmpty())
            return;
        // A later keystroke replaces the entry of the same RecNo, so the map holds the latest text
        // per row.
        m_notes.insert(cdsDetail->fieldByName(QStringLiteral("RecNo")).asInteger(), memoMaster->toPlainText());
        // The first pending note has to switch on save and cancel and switch off actNew.
        SetActionsEnabled(true);
    });

    // The sub meters' rows.
    auto* subBar = new QWidget(Panel1);
    auto* sh = new QHBoxLayout(subBar);
    sh->setContentsMargins(4, 2, 4, 2);
    sh->addWidget(new QLabel(QStringLiteral("所属分流表抄表数据："), subBar));
    sh->addStretch(1);
    client->addWidget(subBar);
    cdsSub = new ClientDataSet(this);
    cdsSub->setObjectName(QStringLiteral("cdsSub"));
    cdsSub->setConnection(&dm.connection());
    cdsSub->setStatement(QStringLiteral("RE_DATA.ofSubMeters"));
    cdsSub->setReadOnly(true);
    addAmountFields(cdsSub);
    dxDBGrid2 = new DBGrid(Panel1);
    dxDBGrid2->setObjectName(QStringLiteral("dxDBGrid2"));
    dxDBGrid2->setDataSet(cdsSub);
    for (const auto& [f, label, width] : columns)
        dxDBGrid2->addColumn(QString::fromLatin1(f), QString::fromUtf8(label), width);
    client->addWidget(dxDBGrid2);
    memoSub = new QPlainTextEdit(Panel1);
    memoSub->setReadOnly(true);
    memoSub->setMaximumHeight(48);
    client->addWidget(memoSub);
    // Either list's row change refreshes both memos through the same method.
    connect(cdsDetail, &ClientDataSet::currentChanged, this, [this] { showNotes(); });
    connect(cdsSub, &ClientDataSet::currentChanged, this, [this] { showNotes(); });
    connect(dxDBGrid2, &DBGrid::rowDoubleClicked, this, [this] { openRow(cdsSub, true); });

    // Side panel: the masters, and the company's readers.
    RzGroup1->setCaption(QStringLiteral("总表用户"));
    cdsMaster->setStatement(QStringLiteral("CM_MasterMeter.list"));
    // When CompParentNo is 0 the list opens without this condition and is not limited to the
    // session's company.
    if (dm.vars().CompParentNo != 0)
        cdsMaster->setWhere(Condition::eq(QStringLiteral("CompanyCode"), dm.vars().CurCompCode.trimmed()));
    dxDBTreeMaster->addColumn(QStringLiteral("CustID"), QStringLiteral("用户编号"), 90);
    dxDBTreeMaster->addColumn(QStringLiteral("FullName"), QStringLiteral("用户名称"), 120);
    dxDBTreeMaster->setTreeFields(QStringLiteral("RecNo"), QStringLiteral("PartA"));
    connect(dxDBTreeMaster->view(), &QAbstractItemView::clicked, this, [this] { dxDBTreeMasterClick(); });
    RzGroup2->setCaption(QStringLiteral("抄表员"));
    RzGroup2->setVisible(true);
    dxDBTreeList1->addColumn(QStringLiteral("CompOrUserName"), QStringLiteral("名称"), 180);
    dxDBTreeList1->setTreeFields(QStringLiteral("KeyID"), QStringLiteral("ParentID"));
    connect(dxDBTreeList1->view(), &QAbstractItemView::clicked, this, [this] { dxDBTreeList1Click(); });

    // The inherited new and edit actions are kept under other captions. Both open the same row
    // dialog; SetActionsEnabled offers one for unread rows and the other for rows already read.
    actNew->setText(QStringLiteral("抄表"));
    actEdit->setText(QStringLiteral("修改备注"));
    actSave->setVisible(true);
    actCancel->setVisible(true);
    actDel->setVisible(false);
    actCalc = new QAction(QStringLiteral("计算"), this);
    actCalc->setObjectName(QStringLiteral("actCalc"));
    actCalc->setStatusTip(QStringLiteral("计算总分表水量"));
    ToolBar4->addActions({actNew, actEdit, actSave, actCancel, actCalc});
    connect(actCalc, &QAction::triggered, this, [this] { actCalcExecute(); });
    actEditSub = new QAction(QStringLiteral("修改备注"), this);
    actEditSub->setObjectName(QStringLiteral("actEditSub"));
    auto* subTools = new QToolBar(subBar);
    subTools->addAction(actEditSub);
    sh->addWidget(subTools);
    connect(actEditSub, &QAction::triggered, this, [this] { editSubRow(); });
}

void TRE_MasterDataFrm::addAmountFields(ClientDataSet* rows) {
    // The scale is read once, while the window is being built, and captured by value in the field
    // functions. A parameter changed later takes effect in the next window.
    const int scale = scaleOf(m_dm, "wTotalScale");
    for (int i = 1; i <= 3; ++i)
        rows->addCalculatedField(
            QStringLiteral("WRAmount%1").arg(i), FieldType::Decimal,
            [i, scale](const RecordRef& r) -> QVariant {
                // Quantity times price of step i, rounded to the scale: WRTon1 = 7.3 and WRPrice1
                // = 2.345 give 17.1185, shown as 17.12 at scale 2.
                return QVariant::fromValue(money::roundDecimal(
                    exactOf(r.value(QStringLiteral("WRTon%1").arg(i))) *
                        exactOf(r.value(QStringLiteral("WRPrice%1").arg(i))),
                    scale));
            },
            QStringLiteral("阶梯%1水费").arg(i));
    // The row's due as the server stores it (I3).
    rows->addCalculatedField(
        QStringLiteral("ShowSumTotail"), FieldType::Decimal,
        [scale](const RecordRef& r) -> QVariant {
            // Everything charged is added and only DerateTotail is taken off. With WRTotail 30.00,
            // PRTotail 10.00, ARTotail1 2.50, DerateTotail 1.50 and the rest zero, the result is
            // 41.00.
            Exact sum = exactOf(r.value(QStringLiteral("WRTotail"))) + exactOf(r.value(QStringLiteral("PRTotail")));
            for (int i = 1; i <= 10; ++i)
                sum += exactOf(r.value(QStringLiteral("ARTotail%1").arg(i)));
            for (const char* f : {"WRLFTotail", "PRLFTotail", "ForfeitTotail"})
                sum += exactOf(r.value(QString::fromLatin1(f)));
            sum -= exactOf(r.value(QStringLiteral("DerateTotail")));
            return QVariant::fromValue(money::roundDecimal(sum, scale));
        },
        QStringLiteral("应收金额"));
}

// The combo index starts at 0, hence the + 1: year 2024 with index 2 gives 202403. Changing the
// year or month loads nothing by itself; the lists follow at the next reopen.
int TRE_MasterDataFrm::yearMonth() const { return seYear->value() * 100 + cbMonth->currentIndex() + 1; }

void TRE_MasterDataFrm::FormShow() {
    TTreeQueryFrm::FormShow();
    try {
        cdsMaster->close();
        cdsMaster->open();
        cdsMaster->setReadOnly(true);
        // The company and user tree comes as a data packet from a procedure, so this dataset is
        // filled from the packet instead of by a statement.
        const CallResult r = m_dm.connection().callProcedure(QStringLiteral("SY_CompanyUserTree"),
                                                             {m_dm.vars().CurCompCode.trimmed()});
        cdsMaster2->close();
        cdsMaster2->openFromPacket(r.data);
        cdsMaster2->setReadOnly(true);
        dxDBTreeList1->fullExpand();
        // The click handler is called directly so that the window opens with the first master's
        // rows already loaded.
        cdsMaster->first();
        dxDBTreeMasterClick();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
}

// Rows are read by number, without walking the current record. Two rows with RecordTon 10 and 5,
// AddTon 2 and 0, CountTon 11 and 5 give 17 and 16; a closed list gives two zeros.
QPair<Decimal, Decimal> TRE_MasterDataFrm::totals(ClientDataSet& rows) {
    Exact use, count;
    if (rows.isActive()) {
        const int rt = rows.fieldIndex(QStringLiteral("RecordTon"));
        const int at = rows.fieldIndex(QStringLiteral("AddTon"));
        const int ct = rows.fieldIndex(QStringLiteral("CountTon"));
        for (int r = 0; r < rows.recordCount(); ++r) {
            use += exactOf(rows.valueAt(r, rt)) + exactOf(rows.valueAt(r, at));
            count += exactOf(rows.valueAt(r, ct));
        }
    }
    return {use.toDecimal(), count.toDecimal()};
}

// Reloads both lists for the mode, key and period now set. Pending notes are discarded at the
// start, so a caller that wants them kept must save or ask before calling.
void TRE_MasterDataFrm::reopen() {
    PleaseWait wait(this);
    m_notes.clear();
    cdsDetail->close();
    if (m_readerMode) {
        cdsDetail->setStatement(QStringLiteral("RE_DATA.ofReader"));
        cdsDetail->setParams({{QStringLiteral("ym"), yearMonth()}, {QStringLiteral("reader"), m_reader}});
    } else {
        cdsDetail->setStatement(QStringLiteral("RE_DATA.ofMaster"));
        cdsDetail->setParams({{QStringLiteral("ym"), yearMonth()}, {QStringLiteral("master"), m_master}});
    }
    cdsDetail->open();
    cdsSub->close();
    // The lower list is reopened in reader mode too, without a master, so that the sub rows of the
    // master chosen before do not stay on screen.
    cdsSub->setParams({{QStringLiteral("ym"), yearMonth()}, {QStringLiteral("master"), m_readerMode ? QString() : m_master}});
    cdsSub->open();
    const auto m = totals(*cdsDetail);
    const auto s = totals(*cdsSub);
    lblMasterUse->setText(QStringLiteral("用户实抄总水量：") + m.first.toString());
    lblMasterCount->setText(QStringLiteral("计算后应收总水量：") + m.second.toString());
    lblSubUse->setText(QStringLiteral("分表实抄总水量：") + s.first.toString());
    lblSubCount->setText(QStringLiteral("分摊后应收总水量：") + s.second.toString());
    // Called directly so that memos and buttons match the new rows even if reopening gave no row
    // change signal, for example with an empty list.
    showNotes();
    SetActionsEnabled(true);
}

void TRE_MasterDataFrm::showNotes() {
    // Raised while the memos are filled and lowered as the last step, which tells the textChanged
    // handler that the text does not come from the user.
    m_showing = true;
    const auto note = [this](ClientDataSet* rows) -> QString {
        if (!rows->isActive() || rows->isEmpty())
            return QString();
        const int recNo = rows->fieldByName(QStringLiteral("RecNo")).asInteger();
        // A typed but unsaved note wins over the stored one, so moving away and back does not hide
        // it. This holds for the upper list only, as the lower memo cannot be edited.
        if (rows == cdsDetail && m_notes.contains(recNo))
            return m_notes.value(recNo);
        return rows->fieldByName(QStringLiteral("RE_Desc")).asString();
    };
    memoMaster->setPlainText(note(cdsDetail));
    memoSub->setPlainText(note(cdsSub));
    // With no current row, or with Audited at 1, the note can be read but not changed.
    const bool issued = !cdsDetail->isActive() || cdsDetail->isEmpty() ||
                        cdsDetail->fieldByName(QStringLiteral("Audited")).asInteger() == 1;
    memoMaster->setReadOnly(issued);
    m_showing = false;
}

// Sends each pending note through DatasUpdate together with the other values of its row. Returns
// false as soon as one update has failed, but still tries the rest.
bool TRE_MasterDataFrm::savePending() {
    bool ok = true;
    // The loop runs over a copy because saved entries are removed from m_notes along the way,
    // which would invalidate an iterator on the map itself.
    const auto notes = m_notes;
    for (auto it = notes.begin(); it != notes.end(); ++it) {
        if (!cdsDetail->locate(QStringLiteral("RecNo"), {it.key()}))
            continue;
        // Reads from the current record, so it is valid only after the locate above has moved to
        // the note's row.
        const auto f = [this](const char* n) { return cdsDetail->fieldByName(QString::fromLatin1(n)); };
        // The update takes a whole set of reading values. Those of the row are passed back as
        // loaded, and only RE_Desc carries something new.
        ReadingValues v;
        v.RecNo = it.key();
        const auto day = [&](const char* n) {
            const QDateTime d = f(n).value().toDateTime();
            // A missing or invalid date is sent as an empty string, a valid one in the form
            // 2024-03-05 00:00:00.
            return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
        };
        v.LastDate = day("LastDate");
        v.ThisDate = day("ThisDate");
        v.LastTon = TMainDM::toDecimal(f("LastTon").value());
        v.ThisTon = TMainDM::toDecimal(f("ThisTon").value());
        v.MinusLastTon = TMainDM::toDecimal(f("MinusLastTon").value());
        v.MinusThisTon = TMainDM::toDecimal(f("MinusThisTon").value());
        v.AddTon = TMainDM::toDecimal(f("AddTon").value());
        v.DerateTon = TMainDM::toDecimal(f("DerateTon").value());
        v.ForfeitTon = TMainDM::toDecimal(f("ForfeitTon").value());
        v.Sources = f("Sources").asString().trimmed();
        v.REState = f("REState").asString().trimmed();
        v.RE_Desc = it.value();
        v.Novel = f("Novel").asInteger();
        v.NovelMsg = f("NovelMsg").asString();
        // Only a saved note leaves the map; a failed one stays pending and makes the result false,
        // which stops the action that asked.
        if (m_dm.DatasUpdate(v))
            m_notes.remove(it.key());
        else
            ok = false;
    }
    return ok;
}

// Yes lets the caller go on only if every update succeeded, and No drops the notes. Any other
// answer keeps them and stops the caller.
bool TRE_MasterDataFrm::askPending() {
    if (m_notes.isEmpty())
        return true;
    switch (m_msg.ask(kMasterDataCaption, QStringLiteral("数据集已经修改，是否保存？"), MsgButtons::YesNoCancel)) {
    case MsgAnswer::Yes:
        return savePending();
    case MsgAnswer::No:
        m_notes.clear();
        return true;
    default:
        return false;
    }
}

// The notes are settled first; if the user stays, the base class is not asked at all.
bool TRE_MasterDataFrm::FormCloseQuery() { return askPending() && TTreeQueryFrm::FormCloseQuery(); }

void TRE_MasterDataFrm::dxDBTreeMasterClick() {
    // Asked before m_readerMode and m_master change, so a cancelled question leaves the loaded
    // rows and the keys in step.
    if (!askPending())
        return;
    m_readerMode = false;
    // An empty master list leaves m_master empty, which in turn keeps the calculation disabled.
    m_master = cdsMaster->isActive() && !cdsMaster->isEmpty()
                   ? cdsMaster->fieldByName(QStringLiteral("CustID")).asString().trimmed()
                   : QString();
    reopen();
}

void TRE_MasterDataFrm::dxDBTreeList1Click() {
    if (!askPending())
        return;
    if (!cdsMaster2->isActive() || cdsMaster2->isEmpty())
        return;
    // Only a node with CompOrUser 1 supplies a reader code; for other nodes m_reader is cleared,
    // so the code of the reader chosen before is not reused.
    const bool user = cdsMaster2->fieldByName(QStringLiteral("CompOrUser")).asInteger() == 1;
    m_readerMode = true;
    m_reader = user ? cdsMaster2->fieldByName(QStringLiteral("UserCode")).asString().trimmed() : QString();
    reopen();
}

void TRE_MasterDataFrm::actRefreshExecute() {
    if (askPending())
        reopen();
}

void TRE_MasterDataFrm::SetActionsEnabled(bool Value) {
    TTreeQueryFrm::SetActionsEnabled(Value);
    // Covers a call that comes before the constructor has created actCalc. actEditSub needs no
    // test of its own, as it is created a few lines later with no call in between.
    if (!actCalc)
        return;
    const bool row = cdsDetail->isActive() && !cdsDetail->isEmpty();
    const bool read = row && cdsDetail->fieldByName(QStringLiteral("Recorded")).asInteger() != 0;
    // An unread row can be entered only while no note is pending, whereas a read row stays open to
    // editing, where openRow asks about the notes.
    actNew->setEnabled(row && !read && m_notes.isEmpty());
    actEdit->setEnabled(row && read);
    actSave->setEnabled(!m_notes.isEmpty());
    actCancel->setEnabled(!m_notes.isEmpty());
    actCalc->setEnabled(!m_readerMode && !m_master.isEmpty());
    actEditSub->setEnabled(cdsSub->isActive() && !cdsSub->isEmpty());
}

// Opens the dialog for the current row of either list, then reloads. An issued row is refused,
// with a message for the buttons and silently for a double click.
void TRE_MasterDataFrm::openRow(ClientDataSet* rows, bool doubleClick) {
    if (!rows->isActive() || rows->isEmpty())
        return;
    if (rows->fieldByName(QStringLiteral("Audited")).asInteger() == 1) {
        if (!doubleClick)
            ShowHint(m_msg, QStringLiteral("此数据已经审核，不能修改！"));
        return;
    }
    // The reload below would throw pending notes away, so the user decides about them before the
    // dialog opens.
    if (!askPending())
        return;
    // The number is kept before the dialog because reopen replaces the rows; it is needed again to
    // return to the same record. For row 1234 the condition reads " RecNo in (1234) order by
    // RecNo".
    const QString recNo = rows->fieldByName(QStringLiteral("RecNo")).asString().trimmed();
    ShowEditDlg(m_msg, new TRE_DATADlgFrm(m_dm, m_msg, this), QStringLiteral("M"),
                QStringLiteral(" RecNo in (") + recNo + QStringLiteral(") order by RecNo"), QVariant());
    reopen();
    rows->locate(QStringLiteral("RecNo"), {recNo.toInt()});
}

void TRE_MasterDataFrm::actNewExecute() { openRow(cdsDetail, false); }
void TRE_MasterDataFrm::actEditExecute() { openRow(cdsDetail, false); }
void TRE_MasterDataFrm::dxDBGrid1DblClick() { openRow(cdsDetail, true); }
void TRE_MasterDataFrm::editSubRow() { openRow(cdsSub, false); }

void TRE_MasterDataFrm::actSaveExecute() {
    savePending();
    reopen();
}

// With the map emptied, the reload makes showNotes put the stored RE_Desc back into the memo.
void TRE_MasterDataFrm::actCancelExecute() {
    m_notes.clear();
    reopen();
}

void TRE_MasterDataFrm::actCalcExecute() {
    // Repeats the conditions of the button because this method is public and can be called without
    // it.
    if (m_readerMode || m_master.isEmpty() || !cdsMaster->isActive() || cdsMaster->isEmpty())
        return;
    if (!cdsSub->isActive() || cdsSub->isEmpty()) {
        ShowHint(m_msg, QStringLiteral("没有找到分表数据，可能未定义总分结构！"));
        return;
    }
    const int calcType = cdsMaster->fieldByName(QStringLiteral("CalcType")).asInteger();
    const int apportionType = cdsMaster->fieldByName(QStringLiteral("ApportionType")).asInteger();
    // True when each row has been read and none has Audited at 1. Of two rows that are both read,
    // a single issued one is enough for false; a list without rows passes.
    const auto ready = [](ClientDataSet& rows) {
        const int rec = rows.fieldIndex(QStringLiteral("Recorded"));
        const int aud = rows.fieldIndex(QStringLiteral("Audited"));
        for (int r = 0; r < rows.recordCount(); ++r)
            if (!TMainDM::toBool(rows.valueAt(r, rec)) || rows.valueAt(r, aud).toInt() == 1)
                return false;
        return true;
    };
    // The type decides which list must be ready: 1 checks the sub meters' rows, 0 the master's
    // own. Other types go to the server without a check here.
    if (calcType == 1 && !ready(*cdsSub)) {
        ShowHint(m_msg, QStringLiteral("分表未抄完或者已经签发，请先抄完所有水表，并退回已经签发的记录，再计算总分水量！"));
        return;
    }
    if (calcType == 0 && !ready(*cdsDetail)) {
        ShowHint(m_msg, QStringLiteral("总表未抄完或者已经签发，请先抄完所有水表，并退回已经签发的记录，再计算总分水量！"));
        return;
    }
    {
        // The block ends this PleaseWait before reopen creates its own.
        PleaseWait wait(this);
        // The log entry is written only when the calculation reports success.
        if (m_dm.CalcMasterMeter(m_master, QString::number(yearMonth()), QString::number(calcType),
                                 QString::number(apportionType)))
            AddLog(m_dm, QStringLiteral("3015"),
                   QStringLiteral("总分表水量计量：记录号") +
                       cdsMaster->fieldByName(QStringLiteral("RecNo")).asString().trimmed() +
                       QStringLiteral(",总表用户编号：") + m_master);
    }
    m_notes.clear();
    // Loads the rows and totals afresh from the server, whatever the outcome of the call.
    reopen();
}

} // namespace aq
