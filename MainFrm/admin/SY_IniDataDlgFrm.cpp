/*
 * Moves finished rows into the history tables, driven by one dialog. okClicked() accepts the
 * password and the company ticks, then run() goes company by company, kind by kind and book by
 * book, and moveBook() collects a book's rows into pages that it sends through runPage(). The work
 * stays on the window's own thread, so cancelled() has to run the event loop between steps for the
 * cancel button to be heard. cancelClicked() only sets m_cancel, and the loops leave at their next
 * check of it. After a run the OK button reads "完成" and closes the dialog.
 */
#include "MainFrm/admin/SY_IniDataDlgFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/KeyCondition.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace aq {

namespace {

// Serves both as the dialog's Tag and as the function code that runPage() gets with each page of
// moves.
constexpr int kCarryForward = 1011;

} // namespace

// One row of the table in run(): the check box that switches the kind on, the statement that lists
// its rows, the texts for the progress labels and the log, and the call that moves a row. A new
// kind of data needs a row there and a check box; the loops need no change.
struct TSY_IniDataDlgFrm::Kind {
    QCheckBox* box;
    // Opened by moveBook() once for each book. The statement has to take a parameter named "book"
    // and return the row's key in its first column and the customer in its second, since both are
    // read by position.
    const char* statement;
    const char* companyText;
    const char* bookText;
    const char* rowText; // before "第[": the customer goes in %1, the company's short name in %2
    const char* logText; // key in %1, customer in %2
    // Only builds the call for one key. Nothing reaches the server until moveBook() hands the page
    // to runPage().
    std::function<QVariant(const QVariant&)> move; // the move of one row, as a page's call
};

TSY_IniDataDlgFrm::TSY_IniDataDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TDlgComFrm(dm.vars(), parent), m_dm(dm), m_msg(messages) {
    setObjectName(QStringLiteral("SY_IniDataDlgFrm"));
    setWindowTitle(QStringLiteral("数据结转"));
    setProperty("Tag", kCarryForward);
    FormCreate();
    Label11->setText(QStringLiteral("请选择操作的公司及操作的内容..."));
    auto* layout = new QVBoxLayout(content);

    auto* kinds = new QGroupBox(QStringLiteral("选择操作内容："), content);
    auto* kindRow = new QHBoxLayout(kinds);
    // Each kind starts ticked, so a run moves all of them unless the operator unticks some.
    auto box = [&](const char* name, const char* caption) {
        auto* b = new QCheckBox(QString::fromUtf8(caption), kinds);
        b->setObjectName(QString::fromLatin1(name));
        b->setChecked(true);
        kindRow->addWidget(b);
        return b;
    };
    cbWater = box("cbWater", "用水数据");
    cbCharges = box("cbCharges", "收费数据");
    cbBills = box("cbBills", "票据信息");
    cbBank = box("cbBank", "银行代扣历史");
    cbSanitation = box("cbSanitation", "环卫费数据");
    layout->addWidget(kinds);

    auto* companies = new QGroupBox(QStringLiteral("选择公司："), content);
    auto* companyBox = new QVBoxLayout(companies);
    cdsCompany = new ClientDataSet(this);
    cdsCompany->setObjectName(QStringLiteral("cdsCompany"));
    // The tick is a column of the local dataset, not of the company statement. The tick methods
    // write it and okClicked() and run() read it back.
    cdsCompany->addInternalCalcField(QStringLiteral("Selected"), FieldType::Boolean, QStringLiteral("选择"));
    cdsCompany->setStatement(QStringLiteral("SY_Company.choices"));
    dxDBGrid1 = new DBGrid(companies);
    dxDBGrid1->setObjectName(QStringLiteral("dxDBGrid1"));
    dxDBGrid1->setDataSet(cdsCompany);
    dxDBGrid1->addColumn(QStringLiteral("Selected"), QStringLiteral("选择"), 40);
    dxDBGrid1->addColumn(QStringLiteral("coCompanyCode"), QStringLiteral("公司代码"), 80);
    dxDBGrid1->addColumn(QStringLiteral("coCompanyName"), QStringLiteral("公司名称"), 200);
    companyBox->addWidget(dxDBGrid1);
    cbAll = new QCheckBox(QStringLiteral("全选"), companies);
    cbAll->setObjectName(QStringLiteral("cbAll"));
    companyBox->addWidget(cbAll);
    layout->addWidget(companies, 1);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->addAction(QStringLiteral("全选"), this, [this] { tickAll(true); });
    PopupMenu1->addAction(QStringLiteral("反选"), this, [this] { invertTicks(); });
    dxDBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal gives the position in the grid's own coordinates, while popup() wants screen
    // coordinates.
    connect(dxDBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(dxDBGrid1->mapToGlobal(at)); });
    // The link goes one way: the box sets every tick, but ticking single rows or inverting them
    // leaves the box as it was. It may therefore stay checked while some companies are not ticked.
    connect(cbAll, &QCheckBox::toggled, this, [this](bool on) { tickAll(on); });

    auto* password = new QGroupBox(QStringLiteral("操作密码："), content);
    auto* passwordRow = new QHBoxLayout(password);
    passwordRow->addWidget(new QLabel(QStringLiteral("密码"), password));
    edPassword = new QLineEdit(password);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setEchoMode(QLineEdit::Password);
    passwordRow->addWidget(edPassword);
    layout->addWidget(password);

    auto* progress = new QGridLayout;
    lblBook = new QLabel(QStringLiteral("准备就绪......"), content);
    pbBook = new QProgressBar(content);
    lblRow = new QLabel(QStringLiteral("准备就绪......"), content);
    pbRow = new QProgressBar(content);
    for (QProgressBar* b : {pbBook, pbRow}) {
        // Both bars count in percent, whatever the number of books or rows.
        b->setRange(0, 100);
        b->setValue(0);
    }
    progress->addWidget(lblBook, 0, 0);
    progress->addWidget(pbBook, 1, 0);
    progress->addWidget(lblRow, 2, 0);
    progress->addWidget(pbRow, 3, 0);
    layout->addLayout(progress);
    resize(580, 640);

    // The head company carries forward for every company, a branch for itself.
    const CommonVar& v = dm.vars();
    // The restriction has to be in place before open(). A company with a parent then sees a single
    // choice, its own code.
    if (v.CompParentNo != 0)
        cdsCompany->setWhere(Condition::eq(QStringLiteral("coCompanyCode"), v.CurCompCode));
    cdsCompany->setConnection(&dm.connection());
    cdsCompany->open();

    // Without this a click on cancel would wait in the queue until run() had returned. Since it
    // lets other clicks through as well, run() disables the OK button, the grid and the select-all
    // box while it works.
    pump = [] { QCoreApplication::processEvents(); };
    // Drops the handlers this dialog already has on the two buttons. Otherwise a click would also
    // run those, next to okClicked() or cancelClicked().
    QObject::disconnect(BitBtn1, &QPushButton::clicked, this, nullptr);
    QObject::disconnect(BitBtn2, &QPushButton::clicked, this, nullptr);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { okClicked(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { cancelClicked(); });
}

// The stored code is trimmed before the comparison but the argument is not, so pass it without
// blanks. A code that is not in the list changes nothing.
void TSY_IniDataDlgFrm::tickCompany(const QString& code, bool on) {
    const int f = cdsCompany->fieldIndex(QStringLiteral("coCompanyCode"));
    const int tick = cdsCompany->fieldIndex(QStringLiteral("Selected"));
    for (int r = 0; r < cdsCompany->recordCount(); ++r)
        if (cdsCompany->valueAt(r, f).toString().trimmed() == code)
            cdsCompany->setValueAt(r, tick, on);
}

void TSY_IniDataDlgFrm::tickAll(bool on) {
    const int tick = cdsCompany->fieldIndex(QStringLiteral("Selected"));
    for (int r = 0; r < cdsCompany->recordCount(); ++r)
        cdsCompany->setValueAt(r, tick, on);
}

void TSY_IniDataDlgFrm::invertTicks() {
    const int tick = cdsCompany->fieldIndex(QStringLiteral("Selected"));
    for (int r = 0; r < cdsCompany->recordCount(); ++r)
        cdsCompany->setValueAt(r, tick, !TMainDM::toBool(cdsCompany->valueAt(r, tick)));
}

// Runs the pending events first and reads the flag afterwards, so a click made during the last
// step counts at once. The loops call this where they can stop cleanly and test m_cancel alone
// where no further events need to run.
bool TSY_IniDataDlgFrm::cancelled() {
    if (pump)
        pump();
    if (m_cancel)
        BitBtn1->setEnabled(true);
    return m_cancel;
}

void TSY_IniDataDlgFrm::okClicked() {
    // The caption is the state: run() sets it to "完成" at its end, and from then on the button
    // closes the dialog instead of starting another run.
    if (BitBtn1->text() == QStringLiteral("完成")) {
        accept();
        return;
    }
    // The typed password is checked for the operator who is logged in. An empty answer means
    // refusal, and the dialog stays open for another try.
    const QString stored =
        m_dm.callMethod(QStringLiteral("CheckUser"), {m_dm.vars().CurUserCode, edPassword->text()}).toString();
    if (stored.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("操作员密码不正确！"));
        return;
    }
    // One ticked company is enough. The kinds are not checked here: with none ticked, run() passes
    // over every company without moving a row.
    bool any = false;
    const int tick = cdsCompany->fieldIndex(QStringLiteral("Selected"));
    for (int r = 0; r < cdsCompany->recordCount(); ++r)
        any = any || TMainDM::toBool(cdsCompany->valueAt(r, tick));
    if (!any) {
        ShowHint(m_msg, QStringLiteral("请选择要操作的公司名称！"));
        return;
    }
    run();
}

void TSY_IniDataDlgFrm::run() {
    BitBtn1->setEnabled(false);
    dxDBGrid1->setEnabled(false);
    cbAll->setEnabled(false);
    m_running = true;
    m_finished = false;
    m_cancel = false;
    Moved = 0;
    // The order here is the order in which a company's data is moved. Four of the calls pass the
    // key as a 64-bit number; TM_DetailMove gets it as text inside single quotes, so key 25 goes
    // out as '25'.
    const Kind kinds[] = {
        {cbWater, "SY.iniData.water", "的用水数据", "的用水数据,第[", "正在结转用户编号:[%1]的用水数据,第[",
         "转存用水数据,记录号:[%1],用户编号:[%2]",
         [](const QVariant& k) { return TMainDM::pageCall(QStringLiteral("RE_DatasMove"), {k.toLongLong(), 0}); }},
        {cbCharges, "SY.iniData.charges", "的收费数据", "的收费数据,第[", "正在结转用户编号:[%1]的收费数据,第[",
         "转存收费信息,记录号:[%1],用户编号:[%2]",
         [](const QVariant& k) {
             return TMainDM::pageCall(QStringLiteral("TM_DetailMove"), {QStringLiteral("'%1'").arg(k.toString()), 0});
         }},
        {cbBills, "SY.iniData.bills", "公司的票据信息", "的票据信息,第[", "正在结转,用户编号:[%1]的票据信息,第[",
         "转存票据信息,记录号:[%1],用户编号:[%2]",
         [](const QVariant& k) { return TMainDM::pageCall(QStringLiteral("TM_BillDetailMove"), {k.toLongLong(), 0}); }},
        {cbBank, "SY.iniData.bank", "的银行代扣历史信息", "的银行代扣历史信息,第[", "正在结转%2的银行代扣历史,第[",
         "转存银行代扣历史数据,记录号:[%1],用户编号:[%2]",
         [](const QVariant& k) { return TMainDM::pageCall(QStringLiteral("BK_HistoryMove"), {k.toLongLong(), 0}); }},
        {cbSanitation, "SY.iniData.sanitation", "的环卫费数据", "的环卫费数据,第[", "正在结转用户编号:[%1]的环卫费数据,第[",
         "转存环卫费数据,记录号:[%1],用户编号:[%2]",
         [](const QVariant& k) { return TMainDM::pageCall(QStringLiteral("CH_WSTotailMove"), {k.toLongLong(), 0}); }}};

    // The books of every company, in the book list's order.
    ClientDataSet books;
    // The book list is read once without a restriction and filtered by company in memory below, so
    // further companies and kinds cost no further query for it.
    books.setStatement(QStringLiteral("V_AreaBooks"));
    books.setConnection(&m_dm.connection());
    books.open();
    const int bookCode = books.fieldIndex(QStringLiteral("AreaBook"));
    const int bookName = books.fieldIndex(QStringLiteral("BookName"));
    const int bookCompany = books.fieldIndex(QStringLiteral("CompanyCode"));

    const int tick = cdsCompany->fieldIndex(QStringLiteral("Selected"));
    const int code = cdsCompany->fieldIndex(QStringLiteral("coCompanyCode"));
    const int name = cdsCompany->fieldIndex(QStringLiteral("coCompanyName"));
    struct Company {
        QString code, name;
    };
    // The ticked companies are copied out before the first move, so the loops depend neither on
    // the grid nor on the dataset's current row.
    QList<Company> ticked;
    for (int r = 0; r < cdsCompany->recordCount(); ++r)
        if (TMainDM::toBool(cdsCompany->valueAt(r, tick)))
            ticked << Company{cdsCompany->valueAt(r, code).toString().trimmed(),
                              cdsCompany->valueAt(r, name).toString().trimmed()};
    try {
        for (const Company& company : std::as_const(ticked)) {
            if (cancelled())
                break;
            for (const Kind& kind : kinds) {
                // The box is read anew for each company, so a kind unticked during the run is
                // skipped for the companies still to come.
                if (!kind.box->isChecked())
                    continue;
                lblBook->setText(QStringLiteral("正在结转") + company.name + QString::fromUtf8(kind.companyText));
                // The company's books are gathered first because the progress text needs their
                // total: "第[2]册/共[5]册" means the second of five.
                QList<std::pair<QString, QString>> own;
                for (int r = 0; r < books.recordCount(); ++r)
                    if (books.valueAt(r, bookCompany).toString().trimmed() == company.code)
                        own << std::pair{books.valueAt(r, bookCode).toString().trimmed(),
                                         books.valueAt(r, bookName).toString().trimmed()};
                // moveBook() returns early on a cancel without saying so. The test of m_cancel in
                // the loop condition notices it before the next book starts.
                for (int b = 0; b < own.size() && !m_cancel; ++b) {
                    if (cancelled())
                        break;
                    moveBook(kind, company.code, company.name, own[b].first, own[b].second, b + 1, int(own.size()));
                }
                if (m_cancel)
                    break;
            }
            if (m_cancel)
                break;
        }
    } catch (const ConnectionLost&) {
        // A lost connection is not reported here but passed on to the caller. This handler has to
        // stand before the general one.
        throw;
    } catch (const std::exception& e) {
        // A selection that fails ends the run; nothing half moved (each move is its own transaction).
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
    // Reached after a full run, a cancel and a reported error alike. In each case the next click
    // on the OK button closes the dialog.
    m_running = false;
    m_finished = true;
    BitBtn1->setEnabled(true);
    dxDBGrid1->setEnabled(true);
    cbAll->setEnabled(true);
    BitBtn1->setText(QStringLiteral("完成"));
}

void TSY_IniDataDlgFrm::moveBook(const Kind& kind, const QString& company, const QString& shortName,
                                 const QString& book, const QString& bookName, int bookNo, int bookCount) {
    Q_UNUSED(company);
    lblBook->setText(QStringLiteral("正在结转区册：") + bookName + QString::fromUtf8(kind.bookText) +
                     QString::number(bookNo) + QStringLiteral("]册/共[") + QString::number(bookCount) +
                     QStringLiteral("]册"));
    // Set before the book's rows are moved, so the bar shows the book being worked on: with three
    // books it reads 33, 67 and 100. The caller passes a count of at least 1, so the division
    // holds.
    pbBook->setValue(qRound(bookNo * 100.0 / bookCount));
    ClientDataSet rows;
    rows.setStatement(QString::fromLatin1(kind.statement));
    rows.setParams({{QStringLiteral("book"), book}});
    rows.setConnection(&m_dm.connection());
    rows.open();
    const int count = rows.recordCount();
    // The book's rows go in pages: each row moved with its log entry (or
    // its failure's) in the same transaction, a page a call.
    QList<PageRow> page;
    // Sends the collected rows and empties the page for the next ones. Only answers marked ok
    // count into Moved; a refused row does not stop the rest of the book. An empty page makes no
    // call, which covers a book without rows and a count that filled its last page exactly.
    auto send = [&] {
        if (page.isEmpty())
            return;
        for (const PageAnswer& a : m_dm.runPage(kCarryForward, page))
            Moved += a.ok ? 1 : 0;
        page.clear();
    };
    for (int n = 0; n < count; ++n) {
        if (cancelled())
            break;
        const QVariant key = rows.valueAt(n, 0);
        const QString cust = rows.valueAt(n, 1).toString().trimmed();
        lblRow->setText(QString::fromUtf8(kind.rowText).arg(cust, shortName) + QString::number(n + 1) +
                        QStringLiteral("]笔/共[") + QString::number(count) + QStringLiteral("]笔"));
        // Counts rows as they are put on the page, not as they are moved. The first of 8 rows
        // gives 12.5, shown as 13.
        pbRow->setValue(qRound((n + 1) * 100.0 / count));
        const QString logText = QString::fromUtf8(kind.logText).arg(key.toString().trimmed(), cust);
        // Both log texts travel with the row, one for success and one for failure, so the entry
        // can be written where the move is made.
        page << PageRow{{kind.move(key)}, logText, QStringLiteral("结转失败:") + logText};
        if (page.size() >= TMainDM::kPageRows)
            send();
    }
    // Sends the last, partly filled page, also after a cancel. If the cancel is seen at row 8 and
    // no page was full yet, rows 1 to 7 are still moved.
    send();
}

// Closes the dialog when no run is going on. Otherwise the click arrives from within cancelled(),
// so the run stands still until the question is answered, and then goes on or stops.
void TSY_IniDataDlgFrm::cancelClicked() {
    if (!m_running || m_finished) {
        done(QDialog::Rejected);
        return;
    }
    if (m_msg.ask(kHintCaption(), QStringLiteral("确定要取消本次操作吗?"), MsgButtons::OkCancel, MsgIcon::Question) ==
        MsgAnswer::Ok) {
        m_cancel = true;
        m_running = false;
        BitBtn1->setEnabled(true);
    }
}

void TSY_IniDataDlgFrm::reject() {
    // Esc and the window's close button ask like the cancel button.
    if (!m_running || m_finished)
        QDialog::reject();
    else
        cancelClicked();
}

} // namespace aq
