/*
 * Calculates late fees up to a cut-off date, for one customer or for the ticked books. startRun
 * decides between the two: a customer number leads to a single server call, an empty box to
 * runBooks. runBooks reads a book's rows into memory, turns each into a prepared call with its log
 * text and sends these in pages. Stop is tested between books and between rows, after the window's
 * events have been handled. A failure to read a book or a refused page is shown and the next book
 * follows, while ConnectionLost ends the run and goes on to the caller.
 */
#include "MainFrm/charges/TRE_CalcWRLFDlgFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CustWindowParts.h"
#include "MainFrm/pickers/CustQueryDlgFrm.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace aq {

namespace {

// Serves as the dialog's own tag, as the number for its log entries and as the first argument of
// runPage.
constexpr int kTag = 3024;
const QString kReady = QStringLiteral("准备就绪......");

} // namespace

TRE_CalcWRLFDlgFrm::TRE_CalcWRLFDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TRangeRunDlgFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("RE_CalcWRLFDlgFrm"));
    setWindowTitle(QStringLiteral("滞纳金计算"));
    setProperty("Tag", kTag);

    auto* box = new QVBoxLayout(content);
    auto* form = new QFormLayout;
    edCustID = new QLineEdit(content);
    edCustID->setObjectName(QStringLiteral("edCustID"));
    edCustID->setProperty(pickerProperty(), true);
    // Lets eventFilter see the double click that opens the customer picker.
    edCustID->installEventFilter(this);
    form->addRow(QStringLiteral("用户编号"), edCustID);
    dtEndDate = new QDateEdit(content);
    dtEndDate->setObjectName(QStringLiteral("dtEndDate"));
    dtEndDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dtEndDate->setCalendarPopup(true);
    // The login date is the default cut-off; today's date steps in when that date is not valid.
    dtEndDate->setDate(m_vars.LoginDate.isValid() ? m_vars.LoginDate : QDate::currentDate());
    form->addRow(QStringLiteral("截止日期"), dtEndDate);
    // 清除滞纳金 has no use: the choice stays hidden at 0 (the server refuses 1).
    cbCalcType = new QComboBox(content);
    // The index of this box is not read when a run starts: both ways of calculating pass a literal
    // 0 to the server.
    cbCalcType->setObjectName(QStringLiteral("cbCalcType"));
    cbCalcType->addItems({QStringLiteral("计算滞纳金"), QStringLiteral("清除滞纳金")});
    cbCalcType->setCurrentIndex(0);
    cbCalcType->setVisible(false);
    box->addLayout(form);

    auto* rangeRow = new QHBoxLayout;
    rangeRow->addWidget(new QLabel(QStringLiteral("选择范围："), content));
    rangeRow->addStretch(1);
    CheckBox1 = new QCheckBox(QStringLiteral("全选"), content);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    rangeRow->addWidget(CheckBox1);
    box->addLayout(rangeRow);

    dxDBGrid1 = buildRanges(QStringLiteral("cdsAreaBook"), QStringLiteral("区册号"), QStringLiteral("册名"), 160,
                            QStringLiteral("反选"));
    // This and the next three names point to objects of the base class, so they can be taken over
    // only after buildRanges has run.
    cdsAreaBook = m_ranges;
    PopupMenu1 = m_rangeMenu;
    N1 = m_tickAll;
    N2 = m_invert;
    box->addWidget(dxDBGrid1, 1);

    // Uses clicked and not toggled, so the ticks change when the user operates the box, but not
    // when code calls setChecked.
    connect(CheckBox1, &QCheckBox::clicked, this, [this](bool on) { tickAll(on); });

    lblBook = new QLabel(kReady, content);
    lblBook->setObjectName(QStringLiteral("lblBook"));
    ProgressBar1 = new QProgressBar(content);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    lblRow = new QLabel(kReady, content);
    lblRow->setObjectName(QStringLiteral("lblRow"));
    ProgressBar2 = new QProgressBar(content);
    ProgressBar2->setObjectName(QStringLiteral("ProgressBar2"));
    for (QProgressBar* bar : {ProgressBar1, ProgressBar2}) {
        bar->setRange(0, 100);
        bar->setValue(0);
    }
    box->addWidget(lblBook);
    box->addWidget(ProgressBar1);
    box->addWidget(lblRow);
    box->addWidget(ProgressBar2);

    // Connection and statement are set once here; runBooks changes just the book parameter and
    // opens it again for each book.
    cdscom = new ClientDataSet(this);
    cdscom->setObjectName(QStringLiteral("cdscom"));
    cdscom->setConnection(&m_dm.connection());
    cdscom->setStatement(QStringLiteral("LateFees.bookRows"));

    // The company's books from the cache file the login wrote.
    ClientDataSet file;
    // The company code is part of the file name: 01 gives V_AreaBooks01.Dat. If the file cannot be
    // loaded, the constructor goes on without putting any books into the grid.
    if (custfiles::loadCacheFile(m_dm, file, QStringLiteral("V_AreaBooks") + m_vars.CurCompCode.trimmed() +
                                                 QStringLiteral(".Dat"))) {
        DataPacket books;
        FieldDef key, name;
        key.name = QStringLiteral("AreaBook");
        key.size = 21;
        name.name = QStringLiteral("BookName");
        name.size = 50;
        // The field order must match the order of the values in the rows appended below, the code
        // first and then the name.
        books.fields = {key, name};
        // The two columns are not equally needed. Without AreaBook (k below 0) the loop adds no
        // rows, while without BookName the books are listed with an empty name.
        const int k = file.fieldIndex(QStringLiteral("AreaBook")), n = file.fieldIndex(QStringLiteral("BookName"));
        for (int r = 0; k >= 0 && r < file.recordCount(); ++r)
            books.rows.append(Row{file.valueAt(r, k), n >= 0 ? file.valueAt(r, n) : QVariant()});
        cdsAreaBook->openFromPacket(books);
        cdsAreaBook->first();
    }

    FormCreate();
}

// Ignored during a calculation, so the customer number cannot be replaced while it is in use. A
// cancelled or empty pick leaves the text as it was.
void TRE_CalcWRLFDlgFrm::edCustIDDblClick() {
    if (m_inLoop)
        return;
    TCustQueryDlgFrm picker(m_dm, m_msg, this);
    picker.MultiPick = 0;
    if (m_msg.execDialog(picker) == QDialog::Accepted && picker.cdsDetail->isActive() && !picker.cdsDetail->isEmpty())
        edCustID->setText(picker.cdsDetail->fieldByName(QStringLiteral("CustID")).asString().trimmed());
}

// A customer number takes precedence: when the box holds one, the ticked books are ignored. Text
// made of blanks counts as empty.
void TRE_CalcWRLFDlgFrm::startRun() {
    const QString cutOff = dtEndDate->date().toString(QStringLiteral("yyyy-MM-dd"));
    const QString cust = edCustID->text().trimmed();
    if (!cust.isEmpty()) {
        // One customer: the book grid is not used. The server shows its own
        // failure; 完成 is told only after success.
        m_inLoop = true;
        // The button is off while the server works, so the same calculation cannot be started a
        // second time from it.
        BitBtn1->setEnabled(false);
        const bool ok = m_dm.SetLateFees(cust, cutOff, 0);
        BitBtn1->setEnabled(true);
        m_inLoop = false;
        if (ok) {
            AddLog(m_dm, QString::number(kTag), QStringLiteral("计算滞纳金:用户编号[%1]").arg(cust));
            ShowHint(m_msg, QStringLiteral(" 计算滞纳金:用户编号[%1]完成!  ").arg(cust));
        }
        return;
    }
    runBooks();
}

// Works through the ticked books one after another. The date and the list of books are read before
// the loop, so later changes to the controls do not affect a run in progress.
void TRE_CalcWRLFDlgFrm::runBooks() {
    const QList<Range> books = tickedRanges();
    if (books.isEmpty()) {
        ShowHint(m_msg, QStringLiteral(" 请选择区册!  "));
        return;
    }
    const QString cutOff = dtEndDate->date().toString(QStringLiteral("yyyy-MM-dd"));
    const QString tag = QString::number(kTag);
    beginRun();
    cdsAreaBook->first();
    const int n = int(books.size());
    for (int i = 0; i < n && !Stop; ++i) {
        QCoreApplication::processEvents();
        // A Cancel handled by processEvents takes effect here, before this book's rows are read.
        if (Stop)
            break;
        const Range& book = books[i];
        lblBook->setText(QStringLiteral("正在计算:[%1]的滞纳金,第[%2]册/共[%3]册").arg(book.name).arg(i + 1).arg(n));
        ProgressBar1->setValue(percent(i + 1, n));
        // Pairs of RecNo and CustID, copied out so that cdscom can be closed before the
        // calculation starts.
        QList<std::pair<QVariant, QString>> rows;
        try {
            // The dataset is closed first because it is reused: the new book parameter takes
            // effect with the open that follows.
            cdscom->close();
            cdscom->setParams({{QStringLiteral("book"), book.code}});
            cdscom->open();
            // The loop below runs to recordCount(), so the rows must all have arrived by then.
            cdscom->fetchAll();
            const int rec = cdscom->fieldIndex(QStringLiteral("RecNo")), cust = cdscom->fieldIndex(QStringLiteral("CustID"));
            for (int r = 0; r < cdscom->recordCount(); ++r)
                rows.append({cdscom->valueAt(r, rec), cdscom->valueAt(r, cust).toString().trimmed()});
            cdscom->close();
        } catch (const ConnectionLost&) {
            // Neither endRun nor the closing message is reached once the exception leaves, so the
            // run is given up here.
            abandonRun();
            throw;
        } catch (const std::exception& e) {
            // The book's rows could not be read: shown, no book line, next book.
            cdscom->close();
            ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
            continue;
        }
        const int m = int(rows.size());
        // Starts the row bar afresh, so a book without rows does not keep showing the previous
        // book's progress.
        ProgressBar2->setValue(0);
        // The book's rows go in pages: each row's late fee with its log
        // entry in the same transaction, a page a call.
        QList<PageRow> page;
        // Sends the gathered rows and empties the page. The test for an empty page matters for the
        // last call: when the number of rows is an exact multiple of kPageRows, nothing is left
        // over. If runPage throws, the page is not cleared, but it belongs to this book and goes
        // away with it.
        auto send = [&] {
            if (!page.isEmpty())
                m_dm.runPage(kTag, page);
            page.clear();
        };
        try {
            // This loop mainly gathers: the server is called when a page is full, so a row shown
            // as being calculated may still be waiting in the page.
            for (int j = 0; j < m; ++j) {
                QCoreApplication::processEvents();
                if (onRow)
                    onRow(i, j);
                if (Stop)
                    break;
                const auto& [recNo, cust] = rows[j];
                lblRow->setText(QStringLiteral("正在计算用户[%1],第[%2]笔/共:[%3]笔").arg(cust).arg(j + 1).arg(m));
                ProgressBar2->setValue(percent(j + 1, m));
                // The log text travels with the call, so each row is recorded under its record
                // number and customer number. The record number is passed as a 64-bit integer.
                page << PageRow{{TMainDM::pageCall(QStringLiteral("RE_SetLateFeesOne"), {recNo.toLongLong(), cutOff, 0})},
                                QStringLiteral("计算滞纳金:记录号:[%1],用户编号:[%2]").arg(recNo.toString(), cust),
                                QString()};
                if (page.size() >= TMainDM::kPageRows)
                    send();
            }
            // Sends the last, partly filled page. It is also reached after a Stop: with rows 0 to
            // 4 waiting and Stop noticed at row 5, those five are still calculated and logged.
            send();
        } catch (const ConnectionLost&) {
            abandonRun();
            throw;
        } catch (const ServerError& e) {
            // The page as such was refused: shown, and the next book.
            ShowHintError(m_msg, QStringLiteral("错误原因：") + e.message());
        }
        lblRow->setText(QStringLiteral("批量处理数据完成。"));
        AddLog(m_dm, tag, QStringLiteral("计算滞纳金:区册号[%1]").arg(book.code));
    }
    ShowHint(m_msg, QStringLiteral("   批量处理数据完成!  "));
    endRun();
}

bool TRE_CalcWRLFDlgFrm::eventFilter(QObject* watched, QEvent* event) {
    // Returning true consumes the double click, so the edit box does not also select a word in its
    // text.
    if (watched == edCustID && event->type() == QEvent::MouseButtonDblClick) {
        edCustIDDblClick();
        return true;
    }
    return TDlgComFrm::eventFilter(watched, event);
}

} // namespace aq
