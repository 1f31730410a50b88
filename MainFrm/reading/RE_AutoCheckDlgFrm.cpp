/*
 * Runs one batch step over the ticked area books of a period: checking, issuing or restoring
 * reading rows, or calculating master meters, as setBatchMode chose. The first show fills the
 * reader and book lists; confirm then copies the ticked books and hands them one by one to
 * walkBook. That gathers rows into pages for the server in modes 0, 2 and 5, and calls processRow
 * for each master in mode 6. The work runs in the GUI thread: pump lets clicks through, cancel
 * sets m_stop and the loops test it. m_running and m_finished decide what the two buttons do.
 */
#include "MainFrm/reading/RE_AutoCheckDlgFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CustWindowParts.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace aq {

namespace {

// The name of the tick field, shared by the grid column, the double-click handler and tickAll. The
// filter in confirm spells it out, so a change here has to be made there too.
const QString kSelected = QStringLiteral("Selected");

// Whole percent for the progress bars, halves rounded up: 1 of 3 gives 33, 1 of 8 (12.5) gives 13.
// A count of zero gives 0 instead of a division by zero.
int percentOf(int n, int count) {
    return count <= 0 ? 0 : int(std::lround(double(n) / double(count) * 100.0));
}

} // namespace

TRE_AutoCheckDlgFrm::TRE_AutoCheckDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TDlgComFrm(dm.vars(), parent), m_dm(dm), m_msg(messages) {
    setObjectName(QStringLiteral("RE_AutoCheckDlgFrm"));
    FormCreate();
    auto* layout = new QVBoxLayout(content);
    auto* top = new QGridLayout;
    dxEdit1 = new QLineEdit(content);
    dxEdit1->setObjectName(QStringLiteral("dxEdit1"));
    dxEdit1->setReadOnly(true);
    dxEdit1->setText(QString::number(dm.vars().CurrPeriod));
    cbReader = new QComboBox(content);
    cbReader->setObjectName(QStringLiteral("cbReader"));
    cbAll = new QCheckBox(QStringLiteral("全选"), content);
    cbAll->setObjectName(QStringLiteral("cbAll"));
    cbClear = new QCheckBox(QStringLiteral("清除未抄表数据"), content);
    cbClear->setObjectName(QStringLiteral("cbClear"));
    top->addWidget(new QLabel(QStringLiteral("所属年月"), content), 0, 0);
    top->addWidget(dxEdit1, 0, 1);
    top->addWidget(new QLabel(QStringLiteral("抄表员"), content), 0, 2);
    top->addWidget(cbReader, 0, 3);
    top->addWidget(cbAll, 1, 1);
    top->addWidget(cbClear, 1, 3);
    layout->addLayout(top);
    layout->addWidget(new QLabel(QStringLiteral("选择范围："), content));
    cdsAreaBook = new ClientDataSet(this);
    cdsAreaBook->setObjectName(QStringLiteral("cdsAreaBook"));
    // The tick exists only in this dataset and is no column of the cached book list. It is
    // declared before the list is loaded, so every load comes with it.
    cdsAreaBook->addInternalCalcField(kSelected, FieldType::Boolean, QStringLiteral("选择"));
    dxDBGrid1 = new DBGrid(content);
    dxDBGrid1->setObjectName(QStringLiteral("dxDBGrid1"));
    dxDBGrid1->setDataSet(cdsAreaBook);
    dxDBGrid1->addColumn(kSelected, QStringLiteral("选择"), 40);
    dxDBGrid1->addColumn(QStringLiteral("AreaBook"), QStringLiteral("区册"), 90);
    dxDBGrid1->addColumn(QStringLiteral("BookName"), QStringLiteral("区册名称"), 160);
    layout->addWidget(dxDBGrid1, 1);
    lblBook = new QLabel(QStringLiteral("准备就绪......"), content);
    lblBook->setObjectName(QStringLiteral("lblBook"));
    pbBook = new QProgressBar(content);
    lblRow = new QLabel(content);
    lblRow->setObjectName(QStringLiteral("lblRow"));
    pbRow = new QProgressBar(content);
    for (QWidget* w : {static_cast<QWidget*>(lblBook), static_cast<QWidget*>(pbBook), static_cast<QWidget*>(lblRow),
                       static_cast<QWidget*>(pbRow)})
        layout->addWidget(w);

    PopupMenu1 = new QMenu(this);
    connect(PopupMenu1->addAction(QStringLiteral("全选")), &QAction::triggered, this, [this] { tickAll(true); });
    connect(PopupMenu1->addAction(QStringLiteral("全否")), &QAction::triggered, this,
            [this] { tickAll(false, true); });
    connect(dxDBGrid1, &DBGrid::contextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(dxDBGrid1->mapToGlobal(pos)); });
    // A double click turns the tick of that row over. The bounds test covers a list that is not
    // loaded or a row index that no longer fits.
    connect(dxDBGrid1, &DBGrid::rowDoubleClicked, this, [this](int row) {
        const int tick = cdsAreaBook->fieldIndex(kSelected);
        if (tick >= 0 && row >= 0 && row < cdsAreaBook->recordCount())
            cdsAreaBook->setValueAt(row, tick, !cdsAreaBook->valueAt(row, tick).toBool());
    });
    connect(cbAll, &QCheckBox::toggled, this, [this](bool on) { tickAll(on); });
    connect(cbReader, &QComboBox::currentIndexChanged, this, [this] { readerChanged(); });
    // Drops the click handlers that the base dialog connected to this object, so that a click on
    // either button runs only the handlers below. This must come before the new connects: a
    // disconnect without a named slot would remove those as well.
    QObject::disconnect(BitBtn1, &QPushButton::clicked, this, nullptr);
    QObject::disconnect(BitBtn2, &QPushButton::clicked, this, nullptr);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { confirm(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { cancel(); });
    m_readers = new ClientDataSet(this);
    resize(460, 520);
    // Has to come after the widgets are built, since it sets their texts and the state of cbClear.
    // A caller wanting another mode calls setBatchMode again.
    setBatchMode(0);
}

// Sets the mode and the texts that go with it; a number other than 2, 5 or 6 gets the texts of the
// data check. Clearing unread rows belongs to issuing, so cbClear is shown and preset in mode 2
// only, and confirm tests the mode along with the box.
void TRE_AutoCheckDlgFrm::setBatchMode(int mode) {
    m_mode = mode;
    struct Texts {
        const char* caption;
        const char* description;
    };
    const Texts t = mode == 2   ? Texts{"签发数据", "全部数据通过确认，并签发..."}
                    : mode == 5 ? Texts{"还原用水数据", "将用水数据从备份表中恢复..."}
                    : mode == 6 ? Texts{"总分表水量计算", "计算前请确认总表和分表已经抄表、并已审核通过"}
                                : Texts{"数据检查", "检查抄表数据是否异常..."};
    setWindowTitle(QString::fromUtf8(t.caption));
    yuTitle->setText(QString::fromUtf8(t.caption));
    Label11->setText(QString::fromUtf8(t.description));
    cbClear->setVisible(mode == 2);
    cbClear->setChecked(mode == 2);
}

// The lists are loaded at the first show, not in the constructor, and showing the dialog again
// keeps them together with the ticks.
void TRE_AutoCheckDlgFrm::showEvent(QShowEvent* event) {
    TDlgComFrm::showEvent(event);
    if (!m_loaded)
        loadLists();
}

void TRE_AutoCheckDlgFrm::loadLists() {
    // Set before the loading starts, so a load that fails is not tried again at the next show.
    m_loaded = true;
    const QString company = m_dm.vars().CurCompCode.trimmed();
    // Adding the first item to an empty combo box changes its current index, which would call
    // readerChanged in the middle of the filling.
    cbReader->blockSignals(true);
    cbReader->clear();
    // The blank first entry stands for no particular reader; readerChanged then shows the books
    // without a filter. The other entries show name and code, and carry the code as their data.
    cbReader->addItem(QString(), QString());
    if (custfiles::loadCacheFile(m_dm, *m_readers, custfiles::cacheName("V_Recorder_", company))) {
        const int code = m_readers->fieldIndex(QStringLiteral("suUserCode"));
        const int name = m_readers->fieldIndex(QStringLiteral("suUserName"));
        for (int r = 0; r < m_readers->recordCount(); ++r)
            cbReader->addItem(m_readers->valueAt(r, name).toString().trimmed() + QStringLiteral(" (") +
                                  m_readers->valueAt(r, code).toString().trimmed() + u')',
                              m_readers->valueAt(r, code).toString().trimmed());
    }
    cbReader->blockSignals(false);
    cdsAreaBook->close();
    custfiles::loadCacheFile(m_dm, *cdsAreaBook, custfiles::cacheName("V_AreaBooks", company));
}

void TRE_AutoCheckDlgFrm::readerChanged() {
    if (!cdsAreaBook->isActive())
        return;
    // The ticks go while the previous reader's rows are still the visible ones. A tick left on a
    // row that the new filter hides would still count in confirm, which filters by tick alone.
    tickAll(false);
    // The box is reset silently, as its toggled signal would run tickAll a second time.
    cbAll->blockSignals(true);
    cbAll->setChecked(false);
    cbAll->blockSignals(false);
    const QString reader = cbReader->currentData().toString().trimmed();
    if (reader.isEmpty()) {
        cdsAreaBook->setFiltered(false);
    } else {
        // Doubling the quotes keeps a code with an apostrophe inside the filter's string: A'1
        // becomes 'A''1'.
        cdsAreaBook->setFilter(QStringLiteral("EmpCode='%1'").arg(QString(reader).replace(u'\'', QStringLiteral("''"))));
        cdsAreaBook->setFiltered(true);
    }
    cdsAreaBook->first();
    // With m_finished cleared, the next click on BitBtn1 starts a run instead of closing the
    // dialog.
    m_running = m_finished = false;
}

// Works on the rows the current filter lets through, so with a reader chosen only that reader's
// books change. With invert set, value is ignored and each tick is turned over. The controls are
// held off during the loop, so the grid need not follow each row.
void TRE_AutoCheckDlgFrm::tickAll(bool value, bool invert) {
    if (!cdsAreaBook->isActive())
        return;
    parts::Hourglass cursor;
    const int tick = cdsAreaBook->fieldIndex(kSelected);
    cdsAreaBook->disableControls();
    for (int r = 0; r < cdsAreaBook->recordCount(); ++r)
        cdsAreaBook->setValueAt(r, tick, invert ? !cdsAreaBook->valueAt(r, tick).toBool() : value);
    cdsAreaBook->enableControls();
}

// Lets the window repaint and a click on BitBtn2 reach cancel while a batch runs. Other handlers
// can run here too, so code after a pump must not count on the widgets being unchanged.
void TRE_AutoCheckDlgFrm::pump() {
    QCoreApplication::processEvents();
}

// During a run this only asks for a stop: the loops see m_stop at their next test, and rows
// already sent to the server stay processed. When no run is going on, it closes the dialog as
// rejected.
void TRE_AutoCheckDlgFrm::cancel() {
    if (m_running && !m_finished) {
        if (m_msg.ask(kHintCaption(), QStringLiteral("确定要取消本次操作吗?"), MsgButtons::OkCancel) == MsgAnswer::Ok) {
            m_stop = true;
            m_running = false;
            BitBtn1->setEnabled(true);
        }
        return;
    }
    reject();
}

void TRE_AutoCheckDlgFrm::confirm() {
    // After a run the same button closes the dialog as accepted.
    if (m_finished) {
        accept();
        return;
    }
    if (!cdsAreaBook->isActive())
        return;
    cdsAreaBook->checkBrowseMode();
    // The tick filter takes the place of the reader filter, so from here on recordCount and the
    // row indexes speak of ticked books only.
    cdsAreaBook->setFilter(QStringLiteral("Selected = 1"));
    cdsAreaBook->setFiltered(true);
    if (cdsAreaBook->recordCount() == 0) {
        ShowHint(m_msg, QStringLiteral(" 请选择区册!  "));
        cdsAreaBook->setFiltered(false);
        return;
    }
    if (m_mode == 2 && cbClear->isChecked() &&
        m_msg.ask(kHintCaption(), QStringLiteral("确定要清除未抄表数据吗?"), MsgButtons::OkCancel) != MsgAnswer::Ok)
        return;
    const int period = dxEdit1->text().trimmed().toInt();
    m_notApportioned.clear();
    m_running = true;
    m_finished = false;
    BitBtn1->setEnabled(false);
    cdsAreaBook->disableControls();
    const int count = cdsAreaBook->recordCount();
    const int bookField = cdsAreaBook->fieldIndex(QStringLiteral("AreaBook"));
    const int nameField = cdsAreaBook->fieldIndex(QStringLiteral("BookName"));
    // The books are copied before the first pump, so a change to the dataset or its filter while
    // events are processed cannot shift the list being walked.
    QList<std::pair<QString, QString>> books;
    for (int r = 0; r < count; ++r)
        books.append({cdsAreaBook->valueAt(r, bookField).toString().trimmed(),
                      cdsAreaBook->valueAt(r, nameField).toString().trimmed()});
    try {
        for (int i = 0; i < books.size(); ++i) {
            if (m_stop) {
                BitBtn1->setEnabled(true);
                break;
            }
            pump();
            const auto& [book, name] = books[i];
            lblBook->setText(QStringLiteral("正在处理:[%1]的数据,第[%2]册/共[%3]册").arg(name).arg(i + 1).arg(count));
            pbBook->setValue(percentOf(i + 1, count));
            const bool go = walkBook(book, name, period);
            pump();
            lblRow->setText(QStringLiteral("批量处理数据完成。"));
            if (m_mode == 2 && cbClear->isChecked()) {
                pump();
                lblBook->setText(
                    QStringLiteral("正在清除:[%1]的未抄表数据,第[%2]册/共[%3]册").arg(name).arg(i + 1).arg(count));
                try {
                    m_dm.connection().callProcedure(QStringLiteral("RE_DatasClear"), {book, period});
                    // Its own log code: the clearing belongs to the issue run.
                    AddLog(m_dm, QStringLiteral("3017"), QStringLiteral("清除:[%1]的未抄表数据").arg(name));
                } catch (const ConnectionLost&) {
                    // Caught apart from other errors, so that a lost connection reaches the caller
                    // and is not dropped by the handler below.
                    throw;
                } catch (const std::exception&) {
                    // A failed clearing leaves the rows; the run goes on.
                }
            }
            if (!go)
                break;
        }
    } catch (const ConnectionLost&) {
        // The exception leaves the dialog here, so the grid is released and the run marked as over
        // first; cancel then closes without asking.
        cdsAreaBook->enableControls();
        m_running = false;
        m_finished = true;
        throw;
    } catch (const std::exception& e) {
        ShowSysError(m_msg, exceptionText(e));
    }
    // Reached after a full walk, a stop and a reported error alike, so each of them leaves the
    // dialog ready to be closed with BitBtn1.
    cdsAreaBook->enableControls();
    m_running = false;
    m_finished = true;
    BitBtn1->setEnabled(true);
    BitBtn1->setText(QStringLiteral("完成"));
    if (!m_notApportioned.isEmpty())
        ShowHint(m_msg, QStringLiteral("以下总表未计算：\n") + m_notApportioned.join(u'\n'));
}

// Processes the rows of one book. False means that they could not be read or that a stop was
// noticed between two rows, and confirm then goes to no further book; true means the loop came to
// its end.
bool TRE_AutoCheckDlgFrm::walkBook(const QString& book, const QString& bookName, int period) {
    (void)bookName;
    CallResult rows;
    try {
        // Masters are asked for by book alone and get the period later, in processRow; the other
        // modes pass mode, book and period to one shared procedure.
        rows = m_mode == 6 ? m_dm.connection().callProcedure(QStringLiteral("RE_BookMasters"), {book})
                           : m_dm.connection().callProcedure(QStringLiteral("RE_BookRows"), {m_mode, book, period});
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        // The book's rows could not be read: the walk ends.
        ShowHint(m_msg, exceptionText(e));
        m_stop = true;
        return false;
    }
    const int n = int(rows.data.rows.size());
    // Lower-case names make the column lookup below independent of how the server spells them.
    QStringList names;
    for (const FieldDef& f : rows.data.fields)
        names << f.name.toLower();
    // Checks, issue and restore send the book's rows in pages, each row's
    // log entry in its transaction; a row refused is shown and the others
    // go on. A page refused as such ends the walk, as a failed row did.
    QList<PageRow> page;
    auto send = [&] {
        if (page.isEmpty())
            return;
        const int code = pageCode();
        QList<PageRow> out;
        // The page is emptied before the call, so rows of a page that failed are not sent a second
        // time by a later send.
        out.swap(page);
        try {
            m_dm.runPage(code, out);
        } catch (const ConnectionLost&) {
            throw;
        } catch (const std::exception& e) {
            ShowSysError(m_msg, exceptionText(e));
            m_stop = true;
        }
    };
    for (int i = 0; i < n; ++i) {
        if (m_stop) {
            // Rows gathered before the stop are still sent; they have already been counted in the
            // progress shown. After a failed page there is nothing left, and send returns at once.
            send();
            BitBtn1->setEnabled(true);
            return false;
        }
        pump();
        lblRow->setText(QStringLiteral("正在批量处理数据:[%1]/[%2]").arg(i + 1).arg(n));
        pbRow->setValue(percentOf(i + 1, n));
        QVariantList row;
        // pageRow and processRow read these values by position: 0 recno, 1 meterno, 2 custid, 3
        // calctype, 4 apportiontype. A column missing from the answer gives an empty value, so the
        // later ones keep their places.
        for (const char* f : {"recno", "meterno", "custid", "calctype", "apportiontype"})
            row << (names.contains(QLatin1String(f)) ? rows.data.rows[i].value(int(names.indexOf(QLatin1String(f))))
                                                      : QVariant());
        // In a paged mode the row only joins the page here; the server sees it when the page is
        // full or at the send after the loop.
        if (pageCode() != 0) {
            page << pageRow(row);
            if (page.size() >= TMainDM::kPageRows)
                send();
            continue;
        }
        try {
            processRow(row, period);
        } catch (const ConnectionLost&) {
            throw;
        } catch (const std::exception& e) {
            ShowSysError(m_msg, exceptionText(e));
            m_stop = true;
        }
    }
    // Sends the last, partly filled page. In mode 6 no page was ever filled, so this does nothing.
    send();
    return true;
}

// Gives the code that runPage gets for the mode's pages. Zero also tells walkBook not to page at
// all but to call processRow for each row.
int TRE_AutoCheckDlgFrm::pageCode() const {
    switch (m_mode) {
    case 0:
        return 3016;
    case 2:
        return 3017;
    case 5:
        return 3023013;
    default:
        return 0; // the masters' apportioning goes a master a call
    }
}

// Pairs a row's server call with its log text, so that both travel in one page. walkBook comes
// here only for modes with a page code, so the default branch serves mode 5. A new paged mode
// needs a case in both methods.
PageRow TRE_AutoCheckDlgFrm::pageRow(const QVariantList& row) const {
    const qint64 recNo = row.value(0).toLongLong();
    const QString meter = row.value(1).toString().trimmed();
    switch (m_mode) {
    case 0:
        return {{m_dm.DatasCheckCall(recNo)}, QStringLiteral("自动检查数据：记录号%1,水表号：%2").arg(recNo).arg(meter), {}};
    case 2:
        return {{m_dm.DatasAuditCall(recNo, 1)}, QStringLiteral("签发用水数据：记录号%1,水表号：%2").arg(recNo).arg(meter), {}};
    default:
        return {{TMainDM::DatasMoveCall(recNo, 1)},
                QStringLiteral("从历史表中转回：记录号%1,水表号：%2").arg(recNo).arg(meter),
                {}};
    }
}

bool TRE_AutoCheckDlgFrm::processRow(const QVariantList& row, int period) {
    const qint64 recNo = row.value(0).toLongLong();
    switch (m_mode) {
    case 6: {
        // A master the server refuses, an issued one and one with nothing to
        // apportion are named at the end; the walk goes on.
        const QString master = row.value(2).toString().trimmed();
        int answer = 0;
        // A refusal is caught here because walkBook answers an exception from this method by
        // stopping the whole run.
        try {
            answer = m_dm.connection()
                         .callProcedure(QStringLiteral("RE_MasterCalc"), {master, period, row.value(3), row.value(4)})
                         .returnValue.toInt();
        } catch (const ServerError& e) {
            m_notApportioned << u'[' + master + u']' + e.message().trimmed();
            return true;
        }
        // An answer of 0 means calculated and is the only one logged; 1 means the master is
        // already issued, and other values count as having no sub-meter readings. Those two join
        // the list that confirm shows at the end.
        if (answer == 0)
            AddLog(m_dm, QStringLiteral("3015"),
                   QStringLiteral("总分表水量计量：记录号%1,总表用户编号：%2").arg(recNo).arg(master));
        else if (answer == 1)
            m_notApportioned << u'[' + master + QStringLiteral("]总表的抄表数据已经签发,跳过。");
        else
            m_notApportioned << u'[' + master + QStringLiteral("]没有分表的抄表数据,无水量可分摊。");
        return true;
    }
    default:
        return false;
    }
}

} // namespace aq
