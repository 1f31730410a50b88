/*
 * Leads the operator through handing a bank its direct-debit run, or taking such a run back. One
 * press of the next-step action moves one page: the choices are checked and the rows listed into
 * cdsList, the list is looked through, then the run is written or cancelled. A new run is first
 * held on the server customer by customer and listed again, and only that second listing goes into
 * the file. A run already issued skips the hold and is written from the first listing. cdsList is
 * the shared state: both grids, the hold, the cancelling and the two file writers read it.
 */
#include "MainFrm/bank/BK_OutDiskWizardFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/GridExport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace aq {

// Builds the widgets of the four pages first and connects the signals last, so that setting up a
// control does not run a handler while later controls are still null. Values that depend on the
// login or on system parameters are left to FormCreate.
TBK_OutDiskWizardFrm::TBK_OutDiskWizardFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TBankRunWizardFrm(dm, messages, "Bankout", {"选择作帐条件", "查看明细数据", "汇总作帐数据", "导出磁盘文件"},
                        {nullptr, "确认此明细数据无误后,点击\"下一步\"按钮!",
                         "请选择汇总类型,点击\"下一步\"开始生成汇总数据!", nullptr},
                        parent) {
    setObjectName(QStringLiteral("BK_OutDiskWizardFrm"));
    setWindowTitle(QStringLiteral("银行代扣作帐向导"));
    // The same number is handed to Pages by cancelRun and lockRows; keep the three alike.
    setProperty("Tag", 5210);

    // Page 0: the run's choices.
    QFormLayout* form = choices();
    CheckBox1 = new QCheckBox(QStringLiteral("查询已出盘数据"), Step0);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    form->addRow(CheckBox1);
    auto* fees = new QHBoxLayout;
    CheckBox2 = new QCheckBox(QStringLiteral("收取滞纳金"), Step0);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    CheckBox3 = new QCheckBox(QStringLiteral("重算滞纳金"), Step0);
    CheckBox3->setObjectName(QStringLiteral("CheckBox3"));
    dxDateEdit2 = dateBox(Step0, "dxDateEdit2");
    fees->addWidget(CheckBox2);
    fees->addWidget(CheckBox3);
    fees->addWidget(new QLabel(QStringLiteral("滞纳金截止"), Step0));
    fees->addWidget(dxDateEdit2);
    form->addRow(fees);
    RzRadioGroup2 = new bankrun::RadioGroup(Step0, QStringLiteral("RzRadioGroup2"), QString(),
                                            {QStringLiteral("出盘"), QStringLiteral("取消")});
    form->addRow(RzRadioGroup2->box());
    RzRadioGroup3 = new bankrun::RadioGroup(Step0, QStringLiteral("RzRadioGroup3"), QStringLiteral("文件类型："),
                                            {QStringLiteral("文本文件(*.TXT)"), QStringLiteral("Excel文件(*.XLS)")});
    form->addRow(RzRadioGroup3->box());
    auto* file = new QHBoxLayout;
    dxButtonEdit1 = new QLineEdit(Step0);
    dxButtonEdit1->setObjectName(QStringLiteral("dxButtonEdit1"));
    btnFile = new QToolButton(Step0);
    btnFile->setText(QStringLiteral("..."));
    file->addWidget(dxButtonEdit1, 1);
    file->addWidget(btnFile);
    form->addRow(QStringLiteral("保存文件:"), file);

    // Page 1: the rows of the run.
    auto* list = new QVBoxLayout(Step1);
    list->addWidget(dxDBGrid1);
    // The workbook's columns: fixed, whatever layout the operator gave the list.
    gridFile = new DBGrid(this);
    gridFile->setObjectName(QStringLiteral("gridFile"));
    gridFile->setVisible(false);
    // Both grids get the same columns in the same order and share cdsList, so the hidden gridFile
    // follows each new query without being filled itself. A column added in this loop appears on
    // the screen and in the exported workbook alike.
    for (DBGrid* g : {dxDBGrid1, gridFile}) {
        const int date = g->addColumn(QStringLiteral("作帐日期"), QStringLiteral("委托日期"), 80);
        g->setColumnDisplayFormat(date, QStringLiteral("yyyymmdd"));
        const int cust = g->addColumn(QStringLiteral("用户编号"), QStringLiteral("客户编号"), 100);
        g->setColumnFooter(cust, SummaryKind::Count, QStringLiteral("合计:0"));
        g->addColumn(QStringLiteral("银行代码"), QStringLiteral("付款人开户行行号"), 110);
        g->addColumn(QStringLiteral("银行帐号"), QStringLiteral("付款人账号"), 140);
        g->addColumn(QStringLiteral("帐户名称"), QStringLiteral("付款人名称"), 140);
        g->addColumn(QStringLiteral("协议编号"), QStringLiteral("付款协议号"), 100);
        const int amount = g->addColumn(QStringLiteral("应扣金额"), QStringLiteral("金额"), 90);
        g->setColumnAlignment(amount, Qt::AlignRight | Qt::AlignVCenter);
        g->setColumnFooter(amount, SummaryKind::Sum, QStringLiteral("0.00"));
        // The bank's remark column: always empty, but the bank's workbook has it.
        GridColumn remark;
        remark.name = QStringLiteral("Remark");
        remark.caption = QStringLiteral("附言（可选）");
        remark.width = 90;
        g->addColumn(remark);
        g->setShowFooter(true);
        g->setDataSet(cdsList);
    }
    // Added to the visible grid only, after the shared loop, so these two never reach the
    // workbook. They start hidden but already carry a sum footer for when they are shown.
    for (const char* hidden : {"预存结余", "本期欠费"}) {
        const int c = dxDBGrid1->addColumn(QString::fromUtf8(hidden), QString::fromUtf8(hidden), 80);
        dxDBGrid1->setColumnFooter(c, SummaryKind::Sum, QStringLiteral("0.00"));
        dxDBGrid1->setColumnVisible(c, false);
    }

    // Page 2: progress.
    auto* work = new QVBoxLayout(Step2);
    work->addWidget(lblStatus);
    work->addWidget(ProgressBar1);
    work->addStretch(1);
    auto* done = new QVBoxLayout(Step3);
    done->addWidget(new QLabel(QStringLiteral("银行代扣文件已生成。"), Step3));
    done->addStretch(1);

    // Ticking the box puts the action back to its first choice, writing, so cancelling an issued
    // run takes a separate, deliberate choice afterwards.
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            RzRadioGroup2->setItemIndex(0);
        updateControls();
    });
    // Recalculating makes sense only while late fees are charged, so clearing the one clears the
    // other; the disabled box then cannot keep a tick that query would still send.
    connect(CheckBox2, &QCheckBox::toggled, this, [this](bool on) {
        if (!on)
            CheckBox3->setChecked(false);
        updateControls();
    });
    // A change of choice signals twice, once for the button released and once for the one pressed.
    // That does no harm, because updateControls works everything out from the current state.
    connect(RzRadioGroup2, &QButtonGroup::idToggled, this, [this](int, bool) { updateControls(); });
    connect(btnFile, &QToolButton::clicked, this, [this] { chooseFile(); });
    bindAction(actNextStep, [this] { actNextStepExecute(); });
    showPage(0);
}

// Sets the starting choices once the base class has done its own set-up. The late-fee end date
// starts as the login date and is replaced only when the parameter is on and a valid recalculation
// date is stored.
void TBK_OutDiskWizardFrm::FormCreate() {
    TBankRunWizardFrm::FormCreate();
    const CommonVar& v = m_dm.vars();
    dxDateEdit2->setDate(v.LoginDate);
    if (bankrun::sysParamOn(m_dm, "TM_LFbank")) {
        CheckBox2->setChecked(true);
        CheckBox3->setChecked(v.ReCalcLateFee);
        if (v.ReCalcLateFeeDate.isValid())
            dxDateEdit2->setDate(v.ReCalcLateFeeDate);
    } else {
        CheckBox2->setChecked(false);
    }
    // Called explicitly because toggled is emitted only on a real change: a box that already had
    // the wanted state would leave the enabled states as they were built.
    updateControls();
}

// Derives each enabled state from the boxes and the action choice alone, so it can be called at
// any time and in any order. The file controls are open only while the first action, writing, is
// selected.
void TBK_OutDiskWizardFrm::updateControls() {
    CheckBox3->setEnabled(CheckBox2->isChecked());
    dxDateEdit2->setEnabled(CheckBox2->isChecked());
    RzRadioGroup2->setEnabled(CheckBox1->isChecked());
    const bool write = RzRadioGroup2->itemIndex() == 0;
    RzRadioGroup3->setEnabled(write);
    dxButtonEdit1->setEnabled(write);
    btnFile->setEnabled(write);
}

// Puts together the bank code in capitals, a fixed part, the login date as yyMMdd and the
// extension of the chosen type. Bank "ab" on 5 March 2024 gives ABDSSC240305.txt, or .xls for a
// workbook. The date is the login date, not the run's date.
QString TBK_OutDiskWizardFrm::defaultFileName() const {
    return bank().toUpper() + QStringLiteral("DSSC") +
           m_dm.vars().LoginDate.toString(QStringLiteral("yyMMdd")) +
           (RzRadioGroup3->itemIndex() == 1 ? QStringLiteral(".xls") : QStringLiteral(".txt"));
}

void TBK_OutDiskWizardFrm::chooseFile() {
    const bool book = RzRadioGroup3->itemIndex() == 1;
    const QString name = m_msg.getSaveFileName(QStringLiteral("保存文件"), QString(), defaultFileName(),
                                               book ? QStringLiteral("(*.xls) Excel文件 (*.xls)")
                                                    : QStringLiteral("(*.txt) 文本文件 (*.txt)"));
    // An empty name means that the dialog was cancelled; the name entered before is then kept.
    if (!name.isEmpty())
        dxButtonEdit1->setText(name);
}

// Does the work of the page being left and moves on only if it succeeded, so after a refusal the
// operator stays on the page and can press again. Leaving page 1 only shows the progress page;
// nothing is held or cancelled until the next press.
void TBK_OutDiskWizardFrm::actNextStepExecute() {
    if (m_busy)
        return;
    switch (step()) {
    case 0:
        if (gather())
            showPage(1);
        break;
    case 1:
        showPage(2);
        ProgressBar1->setValue(0);
        break;
    case 2:
        // Cancelling needs both the issued-data box and the second action; any other combination
        // writes the file.
        if (CheckBox1->isChecked() && RzRadioGroup2->itemIndex() == 1)
            cancelRun();
        else
            writeRun();
        break;
    default:
        accept();
    }
}

// Fills cdsList for the chosen bank and date. The period is sent as one number, year times 100
// plus month, so 15 March 2024 goes as 202403. The last argument selects between rows still to be
// issued (false) and rows already issued (true); the other arguments come from the page 0
// controls, so these must not change between the listing and the writing.
bool TBK_OutDiskWizardFrm::query(bool issued) {
    const QDate day = dxDateEdit1->date();
    return openList(QStringLiteral("BK_Out_Sum"),
                    {m_dm.vars().CurCompCode, bank(), day.year() * 100 + day.month(), day.toString(Qt::ISODate),
                     RzRadioGroup1->itemIndex(), bankrun::bankFee(m_dm, bank()).toString(2),
                     bankrun::boolText(CheckBox2->isChecked()), bankrun::boolText(CheckBox3->isChecked()),
                     dxDateEdit2->date().toString(Qt::ISODate), bankrun::boolText(issued)});
}

// The late fees of the bank's customers up to the end date, one customer per
// call of the late-fee run; the listing itself never writes.
bool TBK_OutDiskWizardFrm::recalcLateFees() {
    // Lists the run only to learn its customers; gather queries again afterwards, so that the
    // amounts are read after the recalculation.
    if (!query(false))
        return false;
    const int custField = cdsList->fieldIndex(QStringLiteral("用户编号"));
    QStringList customers;
    for (int r = 0; r < cdsList->recordCount(); ++r)
        customers << cdsList->valueAt(r, custField).toString().trimmed();
    // Stops at the first call that fails. Customers handled before it are not put back here, and
    // gather then gives up without listing.
    for (const QString& cust : customers)
        if (!shown([&] {
                m_dm.connection().callProcedure(QStringLiteral("RE_SetLateFees"),
                                                {cust, dxDateEdit2->date().toString(Qt::ISODate), 0});
            }))
            return false;
    return true;
}

// Checks what can refuse the run cheaply, the bank and its layout, before the late-fee calls that
// change server data. The layout is required for a workbook too, although only writeText uses it.
bool TBK_OutDiskWizardFrm::gather() {
    if (!requireBank())
        return false;
    // Kept apart from the result of shown, so that a failed load and a bank without a layout
    // remain two different refusals.
    bool noLayout = false;
    if (!shown([&] { noLayout = bankrun::loadLayout(m_dm, QStringLiteral("BK_FormatOut"), bank()).isEmpty(); }))
        return false;
    if (noLayout)
        return refuseChoice(QStringLiteral("未找到此银行作帐格式，请先定义此银行的作帐格式!"));
    Busy busy(*this);
    // Fees are recalculated only for a new run with both late-fee boxes ticked; the amounts of an
    // issued run are listed without touching them.
    if (!CheckBox1->isChecked() && CheckBox2->isChecked() && CheckBox3->isChecked() && !recalcLateFees())
        return false;
    if (!query(CheckBox1->isChecked()))
        return false;
    if (cdsList->isEmpty())
        return refuseChoice(QStringLiteral("未找到银行代扣数据，请检查!"));
    return true;
}

// Releases the listed rows with the same procedure that lockRows holds them with: zero amounts,
// empty row lists and a final 0 in place of 1. It closes the wizard through reject, so page 3,
// which announces a written file, is never shown for a cancelled run.
void TBK_OutDiskWizardFrm::cancelRun() {
    if (m_msg.ask(kHintCaption(), QStringLiteral("  您确认要取消出盘数据吗？  "), MsgButtons::OkCancel) != MsgAnswer::Ok)
        return;
    {
        Busy busy(*this);
        lblStatus->setText(QStringLiteral(" 正在取消出盘数据, 请稍等..."));
        const CommonVar& v = m_dm.vars();
        const QDate day = dxDateEdit1->date();
        const int custField = cdsList->fieldIndex(QStringLiteral("用户编号"));
        const int count = cdsList->recordCount();
        Pages pages(*this, 5210);
        for (int r = 0; r < count; ++r) {
            const QString cust = cdsList->valueAt(r, custField).toString();
            setStatus(QStringLiteral("正在取消用户编号:[%1]的出盘数据,第[%2]/[%3]").arg(cust.trimmed()).arg(r + 1).arg(count),
                      percentOf(r + 1, count));
            const QVariant zero = QVariant::fromValue(Decimal());
            pages.add({{TMainDM::pageCall(QStringLiteral("BK_SetBanked"),
                                          {v.CurCompCode, cust, day.year() * 100 + day.month(), day.toString(Qt::ISODate),
                                           zero, zero, zero, zero, QString(), QString(), 0})},
                       QString(), QStringLiteral("取消银行代扣出盘失败:用户编号:[%1]").arg(cust.trimmed())});
        }
        pages.send();
    }
    ShowHint(m_msg, u'"' + dxDateEdit1->date().toString(QStringLiteral("yyyy-MM-dd")) +
                        QStringLiteral("\"作帐任务已经取消,您可以重新作帐!"));
    reject();
}

// Tests the name without opening or creating anything, so a refused name leaves no trace on the
// disk. A later write can still fail and is reported by the writer.
bool TBK_OutDiskWizardFrm::checkFileName() {
    const QString path = dxButtonEdit1->text().trimmed();
    if (path.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("请选择作帐文件保存文件!"));
        dxButtonEdit1->setFocus();
        return false;
    }
    const QString want = RzRadioGroup3->itemIndex() == 1 ? QStringLiteral(".xls") : QStringLiteral(".txt");
    // The comparison is case sensitive: run.txt passes for a text file, RUN.TXT does not.
    if (!path.endsWith(want)) {
        ShowHint(m_msg, QStringLiteral("保存文件的扩展名与所选文件类型不相符!"));
        dxButtonEdit1->setFocus();
        return false;
    }
    const QFileInfo info(path);
    const QFileInfo folder(info.absolutePath());
    // An existing file must itself be writable; for a new one the folder decides. A name without a
    // folder is resolved against the current directory.
    if (!folder.isDir() || !folder.isWritable() || (info.exists() && !info.isWritable())) {
        ShowHint(m_msg, QStringLiteral("文件[%1]不能写入,请选择其他文件!").arg(path));
        dxButtonEdit1->setFocus();
        return false;
    }
    return true;
}

// Queues one hold for each listed customer, carrying the amounts the operator saw. False means
// only that the unpaid rows could not be read, in which case nothing was queued. The outcome of
// the single holds is not returned; writeRun learns it by listing the run again.
bool TBK_OutDiskWizardFrm::lockRows() {
    lblStatus->setText(QStringLiteral(" 正在锁定已出盘的用水数据, 请稍等..."));
    const CommonVar& v = m_dm.vars();
    const QDate day = dxDateEdit1->date();
    const int count = cdsList->recordCount();
    auto f = [&](const char* n) { return cdsList->fieldIndex(QString::fromUtf8(n)); };
    // An amount of the row as the procedure takes it: the exact type.
    auto amount = [&](int r, const char* n) { return QVariant::fromValue(TMainDM::toDecimal(cdsList->valueAt(r, f(n)))); };
    // The unpaid rows of the bank's customers, read once: each hold sends
    // its customer's, and the server compares them with what it holds.
    QHash<QString, QString> water, sanitation;
    if (!shown([&] {
            water = bankrun::unpaidRowsOfBank(m_dm, "RE_Data", bank());
            sanitation = bankrun::unpaidRowsOfBank(m_dm, "CH_WSTotail", bank());
        }))
        return false;
    Pages pages(*this, 5210);
    for (int r = 0; r < count; ++r) {
        const QString cust = cdsList->valueAt(r, f("用户编号")).toString();
        setStatus(QStringLiteral("正在锁定用户编号:[ %1]的用水数据,第[%2]/[%3]").arg(cust.trimmed()).arg(r + 1).arg(count),
                  percentOf(r + 1, count));
        // Both maps are looked up by the trimmed customer number, while the procedure gets the
        // number as listed. A customer without unpaid rows of one kind sends an empty string for
        // it.
        pages.add({{TMainDM::pageCall(QStringLiteral("BK_SetBanked"),
                                      {v.CurCompCode, cust, day.year() * 100 + day.month(), day.toString(Qt::ISODate),
                                       amount(r, "预存结余"), amount(r, "本期欠费"), amount(r, "手续费"), amount(r, "应扣金额"),
                                       water.value(cust.trimmed()), sanitation.value(cust.trimmed()), 1})},
                   QString(), QStringLiteral("银行代扣作帐失败:用户编号:[%1]").arg(cust.trimmed())});
    }
    pages.send();
    return true;
}

// Turns the listed rows into bytes by the bank's layout and saves them; false means that the
// reason has been shown. The layout is loaded anew here, not kept from gather.
bool TBK_OutDiskWizardFrm::writeText(const QString& path) {
    try {
        const auto layout = bankrun::loadLayout(m_dm, QStringLiteral("BK_FormatOut"), bank());
        QList<bank::QueryRow> rows;
        const int count = cdsList->recordCount();
        for (int r = 0; r < count; ++r) {
            setStatus(QStringLiteral("正在操作TXT文件,第[%1]/[%2]").arg(r + 1).arg(count), percentOf(r + 1, count));
            rows << bankrun::queryRow(*cdsList, r);
        }
        // The whole content is built in memory before the target is opened, so a row that the
        // layout refuses leaves an existing file untouched.
        const QByteArray bytes = bank::WriteCollectionFile(rows, layout);
        // Written whole or not at all: a cut file would still reach the bank.
        QSaveFile file(path);
        // QSaveFile writes to a temporary file and replaces the target only in commit. A failed or
        // short write returns before that, and the temporary is dropped with the object.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            ShowHintError(m_msg, QStringLiteral("文件[%1]写入失败: %2").arg(path, file.errorString()));
            return false;
        }
        return true;
    } catch (const bank::BankFileError& e) {
        ShowHintError(m_msg, e.text());
    } catch (const ConnectionLost&) {
        // Passed on to the caller rather than shown here as a failure of the file; keep this
        // handler ahead of the general one below.
        throw;
    } catch (const std::exception& e) {
        ShowPlain(m_msg, exceptionText(e));
    }
    return false;
}

// Any refusal returns with page 2 still showing, so the step can be tried again.
void TBK_OutDiskWizardFrm::writeRun() {
    // The name first: a name the file cannot take never holds a row.
    if (!checkFileName())
        return;
    const QString path = dxButtonEdit1->text().trimmed();
    {
        Busy busy(*this);
        // An issued run is already held, so the rows that gather listed are written as they are.
        if (!CheckBox1->isChecked()) {
            if (!lockRows())
                return;
            // The file is written only from what the server holds for the run.
            if (!query(true))
                return;
            if (cdsList->isEmpty()) {
                refuseChoice(QStringLiteral("未找到银行代扣数据，请检查!"));
                return;
            }
        }
        if (RzRadioGroup3->itemIndex() == 1) {
            QString why;
            // Exports the hidden grid, which by now shows the rows of the latest query, whatever
            // columns the operator moved or hid in the visible one.
            if (!gridexport::exportGrid(*gridFile, gridexport::Format::Excel, path, &why)) {
                ShowHintError(m_msg, QStringLiteral("文件[%1]写入失败: %2").arg(path, why));
                return;
            }
        } else if (!writeText(path)) {
            return;
        }
    }
    // Reached only after the file has been written. The next press falls into the default branch
    // of actNextStepExecute and accepts the dialog, hence the new caption.
    showPage(3);
    actNextStep->setText(QStringLiteral("完成"));
}

} // namespace aq
