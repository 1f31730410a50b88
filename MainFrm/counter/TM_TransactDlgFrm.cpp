/*
 * Runs a wizard that charges many customers in one go: pick a toll type and meter books, list the
 * open rows, tick rows, then post the charges and print bills. The constructor builds the widgets,
 * FormCreate fills them, and next0, next1 and next2 each do the work of leaving one page and
 * return whether the step succeeded. cdsBooks holds the ticked books, cdsDetail the rows listed
 * from them, and next2 turns the ticked rows into a queue sent to the server page by page. Bill
 * numbers, late-fee choices and the consignment number live in the shared CommonVar and are saved
 * through AppSettings, so GetInvNo and SetInvNo have to run around each change of them.
 */
#include "MainFrm/counter/TM_TransactDlgFrm.h"

#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/LookupCache.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/counter/InvNoBlock.h"
#include "MainFrm/counter/TM_SetUpDlgFrm.h"
#include "platform/common/Common.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <QSet>
#include <QUuid>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace aq {

namespace {

const QString kCaption = QStringLiteral("系统提示");
// Compared with the next button's text in actCancelExecute to tell a finished wizard from an open
// one, so it has to match the text that button shows at the end.
const QString kFinish = QStringLiteral("完成");

// Back from 完成 the bill page keeps the finish texts.
const TBillWizardFrm::Pages kTransactPages{
    {
        {"欢迎使用本向导", "欢迎使用本向导...", "欢迎使用“批量收费向导”,请选择查询条件，点击\"下一步\"按钮！"},
        {"查看明细数据", "查看明细数据", "确认此明细数据无误后,点击\"下一步\"按钮!"},
        {"票据与收费", "票据与收费", "请选择付款方式和票据,点击\"下一步\"开始收费!"},
        {"完成", "完成", "批量收费已完成。"},
    },
    true};

// Codes are trimmed before they are compared or sent, so padding blanks from the database do not
// make equal codes differ.
QString text(const QVariant& v) { return v.toString().trimmed(); }

// A field may hold a Decimal or plain text. The Decimal is taken as it is, which avoids a round
// trip through text; anything that does not parse, an empty value included, counts as zero.
Decimal decimalOf(const QVariant& v) {
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return v.value<Decimal>();
    return Decimal::parse(v.toString().trimmed()).value_or(Decimal());
}

/// The function code of a batch charge's log lines.
constexpr int kBatchChargeLog = 5003004;

// Rounds to the nearest whole percent: 3 of 8 is 37.5 and gives 38. A count of 0 or less gives 0
// instead of a division by zero.
int percent(int pos, int count) { return count <= 0 ? 0 : int(std::lround(double(pos) * 100.0 / double(count))); }

} // namespace

// Only builds the widgets and sets the defaults that need no data; lists, dates and numbers come
// later in FormCreate.
TTM_TransactDlgFrm::TTM_TransactDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TBillWizardFrm(dm, messages, BillTable{nullptr, true}, kTransactPages, parent) {
    setObjectName(QStringLiteral("TM_TransactDlgFrm"));
    setWindowTitle(QStringLiteral("批量收费向导"));
    setProperty("Tag", 5012);
    // Waits in slices of 100 ms and handles events before each one, so the window keeps
    // repainting: 3 seconds are 30 rounds. Because events run here, clicks can arrive in the
    // middle of a charge run, which is why next2 disables the step buttons first. It is a member
    // that can be replaced, and next2 checks that it is set before calling it.
    pause = [](int seconds) {
        for (int i = 0; i < seconds * 10; ++i) {
            QApplication::processEvents();
            QThread::msleep(100);
        }
    };
    buildPages();
}

// Creates the widgets of all four steps first and connects them afterwards, so the initial values
// set during the building do not run the handlers connected below.
void TTM_TransactDlgFrm::buildPages() {
    // Step0: the criteria.
    QVBoxLayout* l0 = buildWelcome();
    auto* form = new QFormLayout;
    cbToll = new QComboBox(Step0);
    cbToll->setObjectName(QStringLiteral("dxLookupEdit1"));
    form->addRow(QStringLiteral("缴费类型"), cbToll);
    deChargeDate = new QDateEdit(Step0);
    deChargeDate->setObjectName(QStringLiteral("deChargeDate"));
    deChargeDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    deChargeDate->setEnabled(false); // the business date: the server's, not chosen here
    form->addRow(QStringLiteral("收费日期"), deChargeDate);
    cbBank = new QComboBox(Step0);
    cbBank->setObjectName(QStringLiteral("cbBank"));
    form->addRow(QStringLiteral("银行代码"), cbBank);
    edConsign = new QLineEdit(Step0);
    edConsign->setObjectName(QStringLiteral("edConsign"));
    edConsign->setMaxLength(10);
    form->addRow(QStringLiteral("托收单号"), edConsign);
    l0->addLayout(form);
    auto* range = new QGroupBox(QStringLiteral("选择范围"), Step0);
    auto* lr = new QVBoxLayout(range);
    cdsBooks = new ClientDataSet(this);
    cdsBooks->setObjectName(QStringLiteral("cdsBooks"));
    gdBooks = new DBGrid(range);
    gdBooks->setObjectName(QStringLiteral("gdBooks"));
    gdBooks->setDataSet(cdsBooks);
    lr->addWidget(gdBooks);
    cbAllBooks = new QCheckBox(QStringLiteral("全选"), range);
    lr->addWidget(cbAllBooks);
    l0->addWidget(range, 1);
    auto* lf = new QHBoxLayout;
    cbLateFee = new QCheckBox(QStringLiteral("收取滞纳金"), Step0);
    cbReCalc = new QCheckBox(QStringLiteral("重算滞纳金"), Step0);
    deLFEnd = new QDateEdit(Step0);
    deLFEnd->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    lf->addWidget(cbLateFee);
    lf->addWidget(cbReCalc);
    lf->addWidget(new QLabel(QStringLiteral("滞纳金截止"), Step0));
    lf->addWidget(deLFEnd);
    lf->addStretch(1);
    l0->addLayout(lf);

    // Step1: the rows.
    auto* l1 = new QVBoxLayout(Step1);
    cdsDetail = new ClientDataSet(this);
    cdsDetail->setObjectName(QStringLiteral("cdsDetail"));
    dsDetail = cdsDetail;
    gdDetail = new DBGrid(Step1);
    gdDetail->setObjectName(QStringLiteral("gdDetail"));
    gdDetail->setDataSet(cdsDetail);
    l1->addWidget(gdDetail);
    cbAllRows = new QCheckBox(QStringLiteral("全选"), Step1);
    cbAllRows->setObjectName(QStringLiteral("cbAllRows"));
    l1->addWidget(cbAllRows);

    // Step2: pay kind, bills, posting.
    QVBoxLayout* l2 = buildBillPage();
    auto* opts = new QHBoxLayout;
    btnSetInvNo = new QPushButton(QStringLiteral("设置票号"), Step2);
    chkPrintNow = new QCheckBox(QStringLiteral("立即打印"), Step2);
    // Ticked by default, but next2 prints at once only if at least one bill kind is ticked as
    // well.
    chkPrintNow->setChecked(true);
    sePrintCount = new QSpinBox(Step2);
    sePrintCount->setRange(1, 100);
    sePrintCount->setSingleStep(10);
    sePrintCount->setValue(10);
    seTimeOut = new QSpinBox(Step2);
    // 0 seconds means no pause at all; next2 skips the wait then.
    seTimeOut->setRange(0, 30);
    opts->addWidget(btnSetInvNo);
    opts->addWidget(chkPrintNow);
    opts->addWidget(new QLabel(QStringLiteral("每打印"), Step2));
    opts->addWidget(sePrintCount);
    opts->addWidget(new QLabel(QStringLiteral("笔，停顿"), Step2));
    opts->addWidget(seTimeOut);
    opts->addWidget(new QLabel(QStringLiteral("秒"), Step2));
    opts->addStretch(1);
    l2->addLayout(opts);
    ProgressBar1 = new QProgressBar(Step2);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    l2->addWidget(ProgressBar1);
    lblStatus = new QLabel(QStringLiteral("状态："), Step2);
    l2->addWidget(lblStatus);
    l2->addStretch(1);

    // Step3.
    auto* l3 = new QVBoxLayout(Step3);
    l3->addWidget(new QLabel(QStringLiteral("    恭喜恭喜！本次操作顺利完成！"), Step3));
    l3->addStretch(1);

    connect(cbToll, &QComboBox::currentIndexChanged, this, [this] { tollChanged(); });
    // Recalculation and its end date make sense only while late fees are charged, so both follow
    // this box. Clearing cbReCalc from code emits no clicked signal, so the saved choice in
    // CommonVar is not overwritten by this.
    connect(cbLateFee, &QCheckBox::toggled, this, [this](bool on) {
        cbReCalc->setEnabled(on);
        deLFEnd->setEnabled(on);
        if (!on)
            cbReCalc->setChecked(false);
    });
    // Copies the late-fee and print choices to the shared settings and saves them at once, so they
    // outlast the dialog even when it is cancelled.
    const auto remember = [this] {
        CommonVar& v = m_dm.vars();
        v.ReCalcLateFee = cbReCalc->isChecked();
        v.ReCalcLateFeeDate = deLFEnd->date();
        v.InvPrintWR = chkWR->isChecked();
        v.InvPrintPR = chkPR->isChecked();
        v.InvPrintWS = chkWS->isChecked();
        AppSettings(v).SaveInvNoSet();
    };
    // Listens to clicked, not toggled: only the user's own clicks are saved, while setChecked
    // calls made by tollChanged or FormCreate leave the settings alone.
    for (QCheckBox* c : {cbReCalc, chkWR, chkPR, chkWS})
        connect(c, &QCheckBox::clicked, this, remember);
    // dateChanged also fires when code sets the date, unlike clicked above, so tollChanged has to
    // block this signal while it fills in the date.
    connect(deLFEnd, &QDateEdit::dateChanged, this, remember);
    connect(cbAllBooks, &QCheckBox::clicked, this, [this] { tickAll(cdsBooks, true); });
    // Sets every row to the box's new state, so a second click clears them all.
    connect(cbAllRows, &QCheckBox::clicked, this, [this](bool on) { tickAll(cdsDetail, false, on); });
    connect(btnSetInvNo, &QPushButton::clicked, this, [this] {
        TTM_SetUpDlgFrm dlg(m_dm, m_msg, this, 10);
        // The setup dialog may have stored new number ranges, so the numbers shown here are read
        // again, but only after it was accepted.
        if (m_msg.execDialog(dlg) == QDialog::Accepted)
            GetInvNo();
    });
    // Typed numbers are stored when the field is left or Enter is pressed, not at each key, so
    // half-typed numbers are not checked.
    for (QLineEdit* e : {edWRCurr, edPRCurr, edWSCurr})
        connect(e, &QLineEdit::editingFinished, this, [this] { SetInvNo(); });

    // The grids' menu: on the page shown (books on Step0, rows on Step1).
    gridMenu = new QMenu(this);
    // step() is asked when the entry is chosen, not when the menu is built, so one menu can serve
    // both grids.
    gridMenu->addAction(QStringLiteral("全选"), this, [this] { tickAll(step() == 0 ? cdsBooks : cdsDetail, false); });
    gridMenu->addAction(QStringLiteral("反选"), this, [this] { tickAll(step() == 0 ? cdsBooks : cdsDetail, true); });
    gridMenu->addSeparator();
    gridMenu->addAction(QStringLiteral("导出"), this, [this] {
        m_support.exportGrid(step() == 0 ? gdBooks : gdDetail, windowTitle());
    });
    gridMenu->addAction(QStringLiteral("打印"), this, [this] { printTicked(); });
    gridMenu->addAction(QStringLiteral("打印管理"), this, [this] { actPrintManageExecute(true); });
    gridMenu->addAction(QStringLiteral("设置网格"), this, [this] { actSetGridExecute(); });
    for (DBGrid* grid : {gdBooks, gdDetail}) {
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(grid, &QWidget::customContextMenuRequested, this,
                [this, grid](const QPoint& at) { gridMenu->popup(grid->mapToGlobal(at)); });
    }
}

// Prints just the ticked detail rows by filtering the dataset for the time of the print. It works
// on cdsDetail whichever page is shown, and returns silently while nothing has been listed yet.
void TTM_TransactDlgFrm::printTicked() {
    if (!cdsDetail->isActive())
        return;
    cdsDetail->checkBrowseMode();
    const int sel = cdsDetail->fieldIndex(QStringLiteral("Selected"));
    bool any = false;
    // Stops at the first ticked row. The check comes before the filter is set, so an empty
    // selection ends in a message and not in an empty printout.
    for (int r = 0; r < cdsDetail->recordCount() && !any; ++r)
        any = cdsDetail->valueAt(r, sel).toBool();
    if (!any) {
        m_msg.showMessage(kCaption, QStringLiteral("没有选择任何记录，请选择要打印的记录!"), MsgIcon::Information);
        return;
    }
    // The grid shows the same dataset, so both the filter text and its on/off state are remembered
    // and put back after printing; otherwise the unticked rows would stay hidden.
    const bool wasFiltered = cdsDetail->isFiltered();
    const QString was = cdsDetail->filter();
    cdsDetail->setFilter(QStringLiteral("Selected = true"));
    cdsDetail->setFiltered(true);
    actPrintExecute();
    cdsDetail->setFilter(was);
    cdsDetail->setFiltered(wasFiltered);
}

// Fills the pages once the widgets exist. The order matters: the lists come before the fixed toll
// type is applied, and the saved settings are loaded before the controls that show them are set.
void TTM_TransactDlgFrm::FormCreate() {
    TWizardFrm::FormCreate();
    CommonVar& v = m_dm.vars();
    // The login date serves as the charge date; the computer's own date stands in only when no
    // valid login date is set.
    deChargeDate->setDate(v.LoginDate.isValid() ? v.LoginDate : QDate::currentDate());
    QImage picture;
    if (LoadJpegRes(v, QStringLiteral("Bankout"), picture) && Image3)
        Image3->setPixmap(QPixmap::fromImage(picture));
    // The toll types and banks from the operator's cache files, else from
    // the server's lists.
    const auto fill = [this, &v](QComboBox* box, const char* file, const char* statement, const char* key,
                                 const char* name) {
        ClientDataSet ds;
        try {
            LookupCache(v.AppPath, v.CurUserCode).load(ds, QString::fromLatin1(file));
        } catch (const std::exception&) {
            try {
                ds.openFromPacket(m_dm.select(QString::fromLatin1(statement)));
            } catch (const ConnectionLost&) {
                // A lost connection is passed on to the caller, here and in the other handlers of
                // this class. Any other failure leaves the list as it is, and the dialog still
                // opens.
                throw;
            } catch (const std::exception&) {
            }
        }
        fillCodes(box, ds, key, name);
    };
    // Stays in force until the end of FormCreate, so filling the list and choosing an entry do not
    // run tollChanged through the signal. That is why it is called by hand further down.
    const QSignalBlocker block(cbToll);
    fill(cbToll, "TM_Toll.Dat", "Cache.TM_Toll", "TollCode", "TollKinds");
    fill(cbBank, "BK_Banks.Dat", "Cache.BK_Banks", "BankCode", "BankName");
    // The books of the session's company (all for the head company).
    DataPacket books;
    try {
        books = m_dm.select(QStringLiteral("V_AreaBooks"));
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, exceptionText(e));
    }
    DataPacket shown;
    // Stays -1 when the packet has no CompanyCode column; the company test below is then skipped
    // and all books are shown.
    int company = -1;
    for (qsizetype i = 0; i < books.fields.size(); ++i) {
        const QString f = books.fields[i].name;
        if (f.compare(QStringLiteral("CompanyCode"), Qt::CaseInsensitive) == 0)
            company = int(i);
    }
    // Picks the wanted columns by name, ignoring case, and in this order, whatever order the
    // server sends. A column that is missing is left out. The rows are then copied through the
    // same index list, which keeps values and field definitions aligned.
    QList<int> cols;
    for (const char* f : {"AreaBook", "BookName", "coCompanyName"})
        for (qsizetype i = 0; i < books.fields.size(); ++i)
            if (books.fields[i].name.compare(QString::fromLatin1(f), Qt::CaseInsensitive) == 0) {
                cols << int(i);
                shown.fields << books.fields[i];
            }
    for (const Row& r : std::as_const(books.rows)) {
        if (v.CompParentNo != 0 && company >= 0 && text(r.value(company)) != v.CurCompCode.trimmed())
            continue;
        Row out;
        for (int c : cols)
            out << r.value(c);
        shown.rows << out;
    }
    // The tick column exists only on the client. It is declared after the old fields are cleared
    // and before the packet is opened; next0 prepares cdsDetail in the same order.
    cdsBooks->close();
    cdsBooks->clearFields();
    cdsBooks->addInternalCalcField(QStringLiteral("Selected"), FieldType::Boolean, QStringLiteral("选择"));
    cdsBooks->openFromPacket(shown);
    gdBooks->clearColumns();
    gdBooks->addColumn(QStringLiteral("Selected"), QStringLiteral("选择"), 40);
    gdBooks->addColumn(QStringLiteral("AreaBook"), QStringLiteral("区册号"), 90);
    gdBooks->addColumn(QStringLiteral("BookName"), QStringLiteral("册名"), 160);
    gdBooks->setEditable(true);
    // The grid is editable so that books can be ticked; the server's own columns are locked one by
    // one.
    for (const char* f : {"AreaBook", "BookName", "coCompanyName"})
        cdsBooks->setFieldReadOnly(QString::fromLatin1(f), true);

    AppSettings(v).LoadInvNoSet();
    // The next consignment number (the consignment run's server function);
    // where this server has none yet, the operator's own last number.
    try {
        edConsign->setText(TMainDM::toText(m_dm.functionValue(QStringLiteral("TM_GetConsignBillNo"), {})));
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception&) {
        edConsign->setText(v.CurConsignBillNo > 0 ? QString::number(v.CurConsignBillNo) : QString());
    }
    applyBillSwitches();
    GetInvNo();
    cbReCalc->setChecked(v.ReCalcLateFee);
    deLFEnd->setDate(v.LoginDate.isValid() ? v.LoginDate : QDate::currentDate());
    tollChanged();
    // A toll type fixed before the creation could not be selected while the list was empty, so it
    // is applied here, after the fill.
    if (!m_fixedToll.isEmpty())
        fixTollType(m_fixedToll);
    setPageTexts(0);
}

// Locks the wizard to one toll type. It may be called before or after FormCreate: with an empty
// list it only remembers the code, and FormCreate calls it again.
void TTM_TransactDlgFrm::fixTollType(const QString& code) {
    // Kept for the creation, which fills the list; applied at once when filled.
    m_fixedToll = code;
    setProperty("Tag", 5303);
    if (cbToll->count() == 0)
        return;
    const int i = cbToll->findData(code);
    if (i >= 0) {
        cbToll->setCurrentIndex(i);
    } else {
        // A code the list does not know is added with itself as text and data, so currentData()
        // still returns it to next0 and next2.
        cbToll->addItem(code, code);
        cbToll->setCurrentIndex(cbToll->count() - 1);
    }
    cbToll->setEnabled(false);
    // Called directly because the list's signal may be blocked, as it is during FormCreate, or may
    // not fire when the entry was already the current one.
    tollChanged();
}

// Sets the late-fee controls for the chosen toll type. Each type has its own switch: "001" uses
// TM_LFfont, "005" uses TM_LFadv and the others use TM_LFbank; a value of 0 turns the three
// controls off.
void TTM_TransactDlgFrm::tollChanged() {
    CommonVar& v = m_dm.vars();
    const QString toll = cbToll->currentData().toString().trimmed();
    const char* sw = "TM_LFbank";
    if (toll == QStringLiteral("001")) {
        AppSettings(v).LoadInvNoSet();
        sw = "TM_LFfont";
    } else if (toll == QStringLiteral("005")) {
        sw = "TM_LFadv";
    }
    const bool on = param(sw) != 0;
    // Without the block on deLFEnd, setting the date below would save it as if the user had chosen
    // it. cbLateFee is not blocked: its handler may clear cbReCalc, so cbReCalc is set again
    // afterwards from the saved choice.
    const QSignalBlocker b1(cbReCalc), b2(deLFEnd);
    cbLateFee->setEnabled(on);
    cbLateFee->setChecked(on);
    cbReCalc->setEnabled(on);
    cbReCalc->setChecked(on && v.ReCalcLateFee);
    deLFEnd->setEnabled(on);
    const QDate login = v.LoginDate.isValid() ? v.LoginDate : QDate::currentDate();
    // With late fees on, a saved end date wins; otherwise the login date is used, or today if
    // there is none.
    deLFEnd->setDate(on && v.ReCalcLateFeeDate.isValid() ? v.ReCalcLateFeeDate : login);
}

// Adds this wizard's own print settings to the numbers the base class shows. A saved count of 0 or
// less leaves the box at its present value.
void TTM_TransactDlgFrm::GetInvNo() {
    TBillWizardFrm::GetInvNo();
    const CommonVar& v = m_dm.vars();
    if (v.InvPrintCount > 0)
        sePrintCount->setValue(v.InvPrintCount);
    seTimeOut->setValue(v.InvPrintTimeOut);
}

// Stores the typed bill numbers, saves them and shows them again as stored. Returns false when
// storeTypedNumbers refuses them, and nothing is saved then. When invMng() is false there is
// nothing to store, and that counts as success.
bool TTM_TransactDlgFrm::SetInvNo() {
    if (!invMng())
        return true;
    if (!storeTypedNumbers())
        return false;
    CommonVar& v = m_dm.vars();
    bool ok = false;
    const int consign = edConsign->text().trimmed().toInt(&ok);
    // An empty or non-numeric consignment number keeps the last stored one.
    if (ok)
        v.CurConsignBillNo = consign;
    AppSettings(v).SaveInvNoSet();
    GetInvNo();
    return true;
}

// Either flips each row's tick or sets them all to `on`; with `invert` true, `on` is not looked
// at. A dataset that is not open is left alone.
void TTM_TransactDlgFrm::tickAll(ClientDataSet* ds, bool invert, bool on) {
    if (!ds->isActive())
        return;
    ds->checkBrowseMode();
    const int sel = ds->fieldIndex(QStringLiteral("Selected"));
    for (int r = 0; r < ds->recordCount(); ++r)
        ds->setValueAt(r, sel, invert ? !ds->valueAt(r, sel).toBool() : on);
}

// Leaves the criteria page: checks the input, lists the rows of all ticked books and builds the
// detail grid. Any failure returns false and stays on the page. The old listing is closed before
// the query, so a failed query leaves no outdated rows to charge.
bool TTM_TransactDlgFrm::next0() {
    CommonVar& v = m_dm.vars();
    const QString toll = cbToll->currentData().toString().trimmed();
    const QString refused = batch::checkCriteria(toll, cbBank->currentData().toString(), edConsign->text());
    if (!refused.isEmpty()) {
        m_msg.showMessage(kCaption, refused, MsgIcon::Information);
        (refused.contains(QStringLiteral("银行")) ? static_cast<QWidget*>(cbBank)
         : refused.contains(QStringLiteral("托收")) ? static_cast<QWidget*>(edConsign)
                                                    : static_cast<QWidget*>(cbToll))
            ->setFocus();
        return false;
    }
    if (toll == QStringLiteral("006")) {
        // Set here as well because SetInvNo returns early when invMng() is false and would then
        // not take over the number.
        v.CurConsignBillNo = edConsign->text().trimmed().toInt();
        SetInvNo(); // its messages do not stop the step
    }
    cdsBooks->checkBrowseMode();
    QStringList books;
    const int sel = cdsBooks->fieldIndex(QStringLiteral("Selected"));
    const int book = cdsBooks->fieldIndex(QStringLiteral("AreaBook"));
    for (int r = 0; cdsBooks->isActive() && r < cdsBooks->recordCount(); ++r)
        if (cdsBooks->valueAt(r, sel).toBool())
            books << text(cdsBooks->valueAt(r, book));
    if (books.isEmpty()) {
        m_msg.showMessage(kCaption, QStringLiteral("   没有选择抄表册范围,请选择抄表册 "), MsgIcon::Information);
        return false;
    }
    DataPacket all;
    {
        // The inner block ends the hourglass before the "nothing found" message below is shown.
        parts::Hourglass cursor;
        cdsDetail->close();
        const QString date = deChargeDate->date().toString(Qt::ISODate);
        const QString lfEnd = deLFEnd->date().toString(Qt::ISODate);
        // Queries one book at a time and joins the rows under the first field list received, so
        // the procedure has to return the same columns in the same order for each book. It starts
        // from an empty packet, which lets the second call replace the first result instead of
        // doubling it.
        const auto listBooks = [&] {
            all = DataPacket();
            for (const QString& b : std::as_const(books)) {
                const DataPacket p =
                    m_dm.connection()
                        .callProcedure(QStringLiteral("TM_BatQueryDATA"),
                                       {0, toll, cbBank->currentData().toString().trimmed(), b, date,
                                        BoolToStr(cbLateFee->isChecked()).toInt(),
                                        BoolToStr(cbReCalc->isChecked()).toInt(), lfEnd, param("TM_ChargeDate"),
                                        param("TM_Day")})
                        .data;
                if (all.fields.isEmpty())
                    all.fields = p.fields;
                all.rows += p.rows;
            }
        };
        try {
            listBooks();
            // 重算滞纳金: the listed customers' late fees are computed again up
            // to the end date (the late-fee run, one transaction a customer;
            // the listing itself never writes), then the books are listed again.
            if (cbLateFee->isChecked() && cbReCalc->isChecked() && !all.rows.isEmpty()) {
                int cust = -1;
                for (qsizetype i = 0; i < all.fields.size(); ++i)
                    if (all.fields[i].name.compare(QStringLiteral("CustID"), Qt::CaseInsensitive) == 0)
                        cust = int(i);
                // A customer appears once for each listed row; with three open months the fees
                // would be computed three times without this set.
                QSet<QString> done;
                for (const Row& r : std::as_const(all.rows)) {
                    const QString c = r.value(cust).toString().trimmed();
                    if (c.isEmpty() || done.contains(c))
                        continue;
                    done << c;
                    if (!m_dm.SetLateFees(c, lfEnd, 0))
                        break; // shown; the stored fees stand
                }
                // Also reached after the loop stopped early, so customers already recomputed show
                // their new fees and the rest their stored ones.
                listBooks();
            }
        } catch (const ConnectionLost&) {
            throw;
        } catch (const std::exception& e) {
            ShowHintError(m_msg, exceptionText(e));
            return false;
        }
    }
    if (all.rows.isEmpty()) {
        m_msg.showMessage(kCaption, QStringLiteral("未找到您要查询的数据，请检查查询我条件!"), MsgIcon::Information);
        return false;
    }
    cdsDetail->clearFields();
    cdsDetail->addInternalCalcField(QStringLiteral("Selected"), FieldType::Boolean, QStringLiteral("选择"));
    cdsDetail->openFromPacket(all);
    // Set from code, this emits no clicked signal, so tickAll does not run; the box merely matches
    // the fresh, unticked list.
    cbAllRows->setChecked(false);
    // Puts a customer's rows next to each other, by meter and then by month.
    cdsDetail->setIndexFieldNames(QStringLiteral("CustID;MeterNo;YearMonth"));
    // Amounts and record numbers are what next2 charges by, so the user may change nothing but the
    // tick.
    for (int i = 0; i < cdsDetail->fieldCount(); ++i)
        if (cdsDetail->fieldInfo(i).def.name != QStringLiteral("Selected"))
            cdsDetail->setFieldReadOnly(cdsDetail->fieldInfo(i).def.name, true);
    gdDetail->clearColumns();
    gdDetail->clearBands();
    const int state = gdDetail->addBand(QStringLiteral("状态"));
    const int custBand = gdDetail->addBand(QStringLiteral("用户资料"));
    const int use = gdDetail->addBand(QStringLiteral("用水数据"));
    const int water = gdDetail->addBand(QStringLiteral("水费"));
    const int sewage = gdDetail->addBand(QStringLiteral("污水处理费"));
    const int total = gdDetail->addBand(QStringLiteral("合计"));
    // One row of the column table below: field name, caption, band and whether the column is shown
    // at first.
    struct Col {
        const char* field;
        const char* caption;
        int band;
        bool visible;
    };
    const Col cols[] = {{"Selected", "选择", state, true},       {"MeterNo", "水表编号", state, true},
                        {"YearMonth", "年月", state, true},       {"FullName", "用户名称", custBand, true},
                        {"CustID", "用户编号", custBand, false},  {"Address", "地址", custBand, false},
                        {"Phone", "电话", custBand, false},       {"Recorder", "抄表员", custBand, false},
                        {"ThisDate", "抄表日期", use, true},      {"LastTon", "上期示值", use, true},
                        {"ThisTon", "本期示值", use, true},       {"AddTon", "追补水量", use, true},
                        {"CountTon", "应收水量", use, true},      {"WRTotail", "水费", water, true},
                        {"WRLFTotail", "滞纳金", water, true},    {"ForfeitTotail", "罚款", water, true},
                        {"DerateTotail", "减免", water, true},    {"PRTotail", "污水处理费", sewage, true},
                        {"PRLFTotail", "滞纳金", sewage, true},   {"SumTotail", "合计", total, true}};
    for (const Col& c : cols) {
        const int col = gdDetail->addColumn(QString::fromLatin1(c.field), QString::fromUtf8(c.caption), 80);
        gdDetail->setColumnBand(col, c.band);
        gdDetail->setColumnVisible(col, c.visible);
        // A QByteArray compares by content; comparing the bare char pointers with == would compare
        // addresses.
        const QByteArray f(c.field);
        if (f == "MeterNo")
            gdDetail->setColumnFooter(col, SummaryKind::Count);
        else if (f == "CountTon" || f == "SumTotail" || f == "WRTotail" || f == "PRTotail")
            gdDetail->setColumnFooter(col, SummaryKind::Sum);
        if (f == "SumTotail")
            gdDetail->setColumnFont(col, gdDetail->font(), Qt::red);
        if (f == "ThisDate")
            gdDetail->setColumnDisplayFormat(col, QStringLiteral("yyyy-mm-dd"));
        // The company's display decimals of the amounts.
        const char* scale = f == "PRTotail" ? "pTotalScale" : (f == "WRTotail" || f == "SumTotail") ? "wTotalScale" : nullptr;
        if (scale) {
            // Limits the setting to 0 to 4 decimals: 2 gives "0.00", 7 is cut to 4 and gives
            // "0.0000", and 0 gives "0" without a point.
            const int places = std::clamp(param(scale), 0, 4);
            gdDetail->setColumnDisplayFormat(col, places == 0 ? QStringLiteral("0")
                                                              : QStringLiteral("0.") + QString(places, u'0'));
        }
    }
    gdDetail->setShowBands(true);
    gdDetail->setShowFooter(true);
    gdDetail->setEditable(true);
    showPage(1);
    return true;
}

// Reads the switches and numbers again on each entry, since they may have changed after
// FormCreate, and clears the progress of an earlier run.
bool TTM_TransactDlgFrm::next1() {
    applyBillSwitches();
    GetInvNo();
    ProgressBar1->setValue(0);
    showPage(2);
    return true;
}

// Checks before any posting that each ticked bill kind has a number left for each customer, one
// bill per customer and kind. With 12 left and 15 customers it names the kind, shows both figures
// and returns false; the first kind that falls short ends the check.
bool TTM_TransactDlgFrm::billsSuffice(int customers) {
    if (!invMng())
        return true;
    const CommonVar& v = m_dm.vars();
    struct Need {
        QCheckBox* tick;
        int left;
        QString name;
    };
    // The water bill draws on the receipt numbers when InvBillType is 1 and on the invoice numbers
    // otherwise, the same choice next2 passes to TM_SetInvDatas.
    const Need needs[] = {{chkWR, v.InvBillType == 1 ? v.WRBillLeft : v.WRInvLeft, lblWater->text()},
                          {chkPR, v.PRInvLeft, QStringLiteral("行政事业票据")},
                          {chkWS, v.WSInvLeft, QStringLiteral("公用事业票据")}};
    for (const Need& n : needs)
        if (n.tick->isChecked() && n.left < customers) {
            m_msg.showMessage(kCaption,
                              QStringLiteral("%1剩余票数[%2]不足本次收费的%3笔,请先设置票号!")
                                  .arg(n.name)
                                  .arg(n.left)
                                  .arg(customers),
                              MsgIcon::Information);
            return false;
        }
    return true;
}

// Posts the ticked rows. It first collects them into a queue and checks the bill numbers, and only
// then locks the buttons and sends pages. Returns true, showing the last page, when the loop
// reached the end of the queue; a refused customer or page does not stop it. Everything that can
// refuse the run as a whole comes before the first posting.
bool TTM_TransactDlgFrm::next2() {
    CommonVar& v = m_dm.vars();
    cdsDetail->checkBrowseMode();
    const QString toll = cbToll->currentData().toString().trimmed();
    QList<batch::TickedRow> ticked;
    const int sel = cdsDetail->fieldIndex(QStringLiteral("Selected"));
    const int cust = cdsDetail->fieldIndex(QStringLiteral("CustID"));
    const int rec = cdsDetail->fieldIndex(QStringLiteral("RecNo"));
    const int sum = cdsDetail->fieldIndex(QStringLiteral("SumTotail"));
    const int count = cdsDetail->isActive() ? cdsDetail->recordCount() : 0;
    for (int r = 0; r < count; ++r) {
        if (!cdsDetail->valueAt(r, sel).toBool())
            continue;
        lblStatus->setText(QStringLiteral("正在处理费用信息,用户编号[: ") + text(cdsDetail->valueAt(r, cust)) + u']');
        ProgressBar1->setValue(percent(r + 1, count));
        ticked << batch::TickedRow{text(cdsDetail->valueAt(r, cust)), text(cdsDetail->valueAt(r, rec)),
                                   decimalOf(cdsDetail->valueAt(r, sum))};
    }
    if (ticked.isEmpty()) {
        m_msg.showMessage(kCaption, QStringLiteral("数据集为空，请选择要批量收费的记录。"), MsgIcon::Information);
        return false;
    }
    const int payKind = cbPayKind->currentIndex();
    // The ticked rows become queue entries, each with a customer, a list of record numbers and the
    // amount to pay. From here on, counts and positions refer to these entries and not to grid
    // rows.
    const QList<batch::QueueEntry> queue = batch::buildQueue(ticked, toll, payKind);
    if (queue.isEmpty()) {
        m_msg.showMessage(kCaption, QStringLiteral("未选择任何数据!"), MsgIcon::Information);
        return false;
    }
    if (!billsSuffice(int(queue.size())))
        return false;

    // The loop below handles events between pages and during pauses, so a second click on Next or
    // Back could start a nested step; the buttons stay disabled until settle().
    m_running = true;
    m_stop = false;
    m_posted.clear();
    actNextStep->setEnabled(false);
    actPriorStep->setEnabled(false);
    actCancel->setEnabled(false);
    // Undoes the locking. It is called both at the normal end and before an exception is passed
    // on, so the dialog does not stay locked after an error.
    const auto settle = [this] {
        ProgressBar1->setValue(0);
        m_running = false;
        actNextStep->setEnabled(true);
        actPriorStep->setEnabled(true);
        actCancel->setEnabled(true);
    };
    // One request id per customer of this run: a page sent again after a
    // lost answer gets the first charges; a later run (Back and Next) is a
    // new request, which the server refuses for rows already collected.
    const QString run = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The print options are read once before the loop, so the whole run uses the same page size,
    // pauses and bill kinds.
    const bool printAny = chkWR->isChecked() || chkPR->isChecked() || chkWS->isChecked();
    const bool printNow = chkPrintNow->isChecked() && printAny;
    const int everyN = sePrintCount->value();
    const int wait = seTimeOut->value();
    const int wCount = param("TM_WCount");
    const int pCount = param("TM_PCount");
    const counter::Rules rules{param("Adv_Oddment"), TMainDM::toDecimal(paramValue("TM_MinusAdv"))};
    // The customers go to the server a page a call: each customer's posting,
    // its bill rows and its log line in one row of the page, whole or not at
    // all. Printing now, a page is the N customers printed between two
    // pauses, so the pauses and a cancel come as often as they did.
    const int pageSize = printNow ? std::clamp(everyN, 1, int(TMainDM::kPageRows)) : int(TMainDM::kPageRows);
    bool completed = true;
    try {
        for (int from = 0; from < queue.size(); from += pageSize) {
            QApplication::processEvents();
            // Tested between pages only: a page already sent is finished, and its charges stand.
            if (m_stop) {
                completed = false;
                break;
            }
            // The last page may be shorter: 25 entries at 10 a page give 0 to 10, 10 to 20 and 20
            // to 25.
            const int to = std::min(int(queue.size()), from + pageSize);
            QList<batch::QueueEntry> entries = queue.mid(from, to - from);
            if (toll != QStringLiteral("005")) {
                // The customers' advances as they stand now pay their part, as at the counter.
                QStringList custs;
                for (const batch::QueueEntry& e : std::as_const(entries))
                    custs << e.custId;
                // Read anew for each page, because postings of earlier pages may have used up part
                // of an advance. A customer missing from the map counts as having none.
                const QMap<QString, Decimal> advances = batch::advancesOf(m_dm, custs);
                for (batch::QueueEntry& e : entries)
                    batch::useAdvance(e, advances.value(e.custId), rules);
            }
            lblStatus->setText(QStringLiteral("正在处理收费信息,用户编号:[ %1],第：%2笔/共：%3笔")
                                   .arg(entries.last().custId)
                                   .arg(to)
                                   .arg(queue.size()));
            ProgressBar1->setValue(percent(to, int(queue.size())));
            QList<PageRow> page;
            for (int k = 0; k < entries.size(); ++k) {
                const batch::QueueEntry& e = entries[k];
                // The cash amount equals the payment for pay kind 0 and is zero for the others.
                const Decimal cash = e.payKind == 0 ? e.paid : Decimal();
                // The posting has to be the first call of the row, because the later calls and the
                // log line refer to its answer by index 0. The request id ends in the entry's
                // position in the whole queue, so entry 3 of the page starting at 10 gets "-13"
                // and no two entries of a run share an id.
                QVariantList calls{TMainDM::pageCall(
                    QStringLiteral("TM_RemitDATA"),
                    {v.CurUserCode, m_dm.loginDateText(), e.custId, e.recNoList, QVariant::fromValue(e.paid), e.payKind,
                     QVariant::fromValue(cash), e.tollType, QStringLiteral("批量收费"), QString(),
                     run + u'-' + QString::number(from + k)})};
                // Stands for the charge number that the server fills in when it runs the row; it
                // is not known yet while the page is being built.
                const QVariant charge = TMainDM::pageAnswer(0);
                if (chkWR->isChecked()) {
                    calls << TMainDM::pageFunction(QStringLiteral("CM_GetCustIsVAT"), {e.custId});
                    // The last argument refers to the answer of the call just added. After
                    // TM_RemitDATA (index 0) and CM_GetCustIsVAT (index 1) the list holds 2 calls,
                    // so size - 1 gives 1. A call inserted between these two statements would
                    // shift that reference.
                    calls << TMainDM::pageCall(QStringLiteral("TM_SetInvDatas"),
                                               {charge, wCount, v.InvBillType == 1 ? 1 : 0, 0,
                                                TMainDM::pageAnswer(int(calls.size()) - 1)});
                }
                if (chkPR->isChecked())
                    calls << TMainDM::pageCall(QStringLiteral("TM_SetInvDatas"), {charge, pCount, 4, 0, 0});
                if (chkWS->isChecked())
                    calls << TMainDM::pageCall(QStringLiteral("TM_SetInvDatas"), {charge, pCount, 5, 0, 0});
                PageRow row;
                row.calls = calls;
                row.logParts = {QStringLiteral("批量收费,流水号:["), charge,
                                QStringLiteral("],用户编号:[%1],实收金额:[%2]").arg(e.custId, e.paid.toString(2))};
                row.failLog = QStringLiteral("批量收费失败,用户编号:[%1],实收金额:[%2]").arg(e.custId, e.paid.toString(2));
                page << row;
            }
            QList<PageAnswer> answers;
            try {
                // Only a ServerError is handled here, and the loop goes on with the next page.
                // Other exceptions reach the outer handler, which unlocks the buttons and ends the
                // run.
                answers = m_dm.runPage(kBatchChargeLog, page); // a refused customer's reason is shown
            } catch (const ServerError& e) {
                // The page as such was refused: shown, nothing of it posted; the next page.
                ShowHintError(m_msg, e.message());
                continue;
            }
            // Answer k belongs to entry k of this page, so its place in the whole queue is from +
            // k + 1.
            for (int k = 0; k < answers.size(); ++k) {
                const QString chargeId = TMainDM::toText(answers[k].value).trimmed();
                if (!answers[k].ok || chargeId.isEmpty())
                    continue; // no log, bills or print
                m_posted << chargeId;
                if (printNow) {
                    const int position = from + k + 1;
                    // The position counts over the whole queue, not within the page: with 10 set,
                    // the waits fall at positions 10, 20 and so on.
                    if (everyN > 0 && position % everyN == 0 && wait > 0 && pause)
                        pause(wait);
                    PrintBills(m_dm, chargeId);
                }
            }
        }
    } catch (...) {
        settle();
        throw;
    }
    settle();
    if (completed)
        showPage(3);
    // After a stop this is false and the bill page stays; the charge numbers posted so far remain
    // in m_posted.
    return completed;
}

// Going back is allowed from each page; from the last one the finished run's progress is cleared
// first.
bool TTM_TransactDlgFrm::backFrom(int step) {
    if (step == 3)
        ProgressBar1->setValue(0);
    return true;
}

// Once the next button reads as finished, cancelling closes the dialog as accepted, since the
// charges are already posted. Before that it asks first, and any answer other than OK leaves the
// wizard open.
void TTM_TransactDlgFrm::actCancelExecute() {
    if (actNextStep->text() == kFinish) {
        accept();
        return;
    }
    if (m_msg.ask(kCaption, QStringLiteral("确定要取消本次操作吗?"), MsgButtons::OkCancel, MsgIcon::Question) !=
        MsgAnswer::Ok)
        return;
    m_stop = true;
    actNextStep->setEnabled(true);
    reject();
}

} // namespace aq
