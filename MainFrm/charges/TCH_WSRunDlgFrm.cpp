/*
 * Runs one month's fee job over the ranges a user has ticked; the Kind given to the constructor
 * makes that job initialising, auditing or clearing. The constructor builds the controls and fills
 * the grid through loadRanges, startRun checks the ticks and has a clearing confirmed, and run
 * then walks the ranges. Clearing makes one server call per range, while the other two kinds first
 * read the range's items and make a call for each. callOne turns an ordinary failure into a
 * message and a false result so that the run goes on, but lets ConnectionLost through. Done,
 * Skipped and Refused are reset when a run starts and collect its outcome.
 */
#include "MainFrm/charges/TCH_WSRunDlgFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "platform/common/Condition.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace aq {

TCH_WSRunDlgFrm::TCH_WSRunDlgFrm(Kind kind, TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TRangeRunDlgFrm(dm, messages, parent), m_kind(kind) {
    switch (kind) {
    case Kind::Init:
        setObjectName(QStringLiteral("CH_WSTotailDlgFrm"));
        setWindowTitle(QStringLiteral("环卫费初始化"));
        setProperty("Tag", 4019001);
        break;
    case Kind::Audit:
        setObjectName(QStringLiteral("CH_WSBatAuditDlgFrm"));
        // This kind serves auditing and its reversal, told apart by Mode. TCH_WSTotailFrm::openRun
        // replaces this title when it sets Mode to "0".
        setWindowTitle(QStringLiteral("环卫费批量审核"));
        setProperty("Tag", 4019002);
        break;
    case Kind::Clear:
        setObjectName(QStringLiteral("CH_WSClearDlgFrm"));
        setWindowTitle(QStringLiteral("清除环卫费"));
        setProperty("Tag", 4019004);
        break;
    }
    auto* box = new QVBoxLayout(content);
    auto* heading = new QLabel(kind == Kind::Init    ? QStringLiteral("请选择初始化条件及范围、所属年月...")
                               : kind == Kind::Audit ? QStringLiteral("请选择要审核的条件及范围、所属年月...")
                                                     : QStringLiteral("请选择要清除的条件及范围、所属年月..."),
                               content);
    box->addWidget(heading);
    auto* periodRow = new QHBoxLayout;
    dxSpinEdit1 = new QSpinBox(content);
    dxSpinEdit1->setObjectName(QStringLiteral("dxSpinEdit1"));
    // The limits of the two boxes keep year * 100 + month a six-digit number whose last two digits
    // are a real month.
    dxSpinEdit1->setRange(2000, 2099);
    dxSpinEdit2 = new QSpinBox(content);
    dxSpinEdit2->setObjectName(QStringLiteral("dxSpinEdit2"));
    dxSpinEdit2->setRange(1, 12);
    // CurrPeriod holds year and month in one number: 202403 / 100 gives 2024 and 202403 % 100
    // gives 3. With zero or a negative value today's year and month are taken instead.
    const int period = m_vars.CurrPeriod;
    setPeriod(period > 0 ? period / 100 : QDate::currentDate().year(),
              period > 0 ? period % 100 : QDate::currentDate().month());
    periodRow->addWidget(new QLabel(QStringLiteral("所属年月"), content));
    periodRow->addWidget(dxSpinEdit1);
    periodRow->addWidget(new QLabel(QStringLiteral("年"), content));
    periodRow->addWidget(dxSpinEdit2);
    periodRow->addWidget(new QLabel(QStringLiteral("月"), content));
    periodRow->addSpacing(20);
    periodRow->addWidget(new QLabel(QStringLiteral("选择条件"), content));
    rbBook = new QRadioButton(QStringLiteral("区册"), content);
    rbSubArea = new QRadioButton(QStringLiteral("社区"), content);
    // Checked before the connect below, so that this change does not call loadRanges while
    // cdsRange is still null.
    rbBook->setChecked(true);
    periodRow->addWidget(rbBook);
    periodRow->addWidget(rbSubArea);
    periodRow->addStretch(1);
    box->addLayout(periodRow);
    // One connection is enough: the buttons share a parent and exclude each other, so picking
    // either one toggles rbBook once. Connecting rbSubArea as well would load the ranges twice.
    connect(rbBook, &QRadioButton::toggled, this, [this] { loadRanges(); });

    dxDBGrid1 = buildRanges(QStringLiteral("cdsRange"), QStringLiteral("代码"), QStringLiteral("名称"), 180,
                            kind == Kind::Init ? QStringLiteral("全否") : QStringLiteral("反选"));
    // The same object as the base class's m_ranges, not a copy. It has to be set before the first
    // loadRanges call, which dereferences it.
    cdsRange = m_ranges;
    box->addWidget(dxDBGrid1, 1);

    lblStatus = new QLabel(QStringLiteral("准备就绪......"), content);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    ProgressBar1 = new QProgressBar(content);
    ProgressBar2 = new QProgressBar(content);
    for (QProgressBar* bar : {ProgressBar1, ProgressBar2}) {
        bar->setRange(0, 100);
        bar->setValue(0);
    }
    box->addWidget(lblStatus);
    box->addWidget(ProgressBar1);
    box->addWidget(ProgressBar2);

    FormCreate();
    // A failed first load is shown and leaves the dialog usable, so that the other view can still
    // be tried. A lost connection is passed on to whoever is creating the dialog.
    try {
        loadRanges();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
}

// The spin boxes clamp what they are given: year 1999 becomes 2000 and month 13 becomes 12.
void TCH_WSRunDlgFrm::setPeriod(int year, int month) {
    dxSpinEdit1->setValue(year);
    dxSpinEdit2->setValue(month);
}

// The packet is fetched completely before cdsRange is closed, so a failed query leaves the
// previous ranges and their ticks in place.
void TCH_WSRunDlgFrm::loadRanges() {
    ProviderConnection& c = m_dm.connection();
    DataPacket p = fetchRest(c, c.open(rbBook->isChecked() ? QStringLiteral("WSRange.books")
                                                            : QStringLiteral("WSRange.subAreas"),
                                        {{QStringLiteral("company"), m_vars.CurCompCode}}));
    cdsRange->close();
    cdsRange->openFromPacket(p);
    cdsRange->first();
}

// Returns true when the server call went through. The answer is written only then, and only if the
// caller passed a pointer, so a caller's preset value survives a failure. A return value that is
// not a number arrives as 0.
bool TCH_WSRunDlgFrm::callOne(const QString& proc, const QVariantList& args, int* answer) {
    try {
        const CallResult r = m_dm.connection().callProcedure(proc, args);
        if (answer)
            *answer = r.returnValue.toInt();
        return true;
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, exceptionText(e));
        return false;
    }
}

void TCH_WSRunDlgFrm::startRun() {
    // The ticks are read once, and this list is handed on to run, so the question and the run
    // concern the same ranges.
    const QList<Range> ranges = tickedRanges();
    if (ranges.isEmpty()) {
        ShowHint(m_msg, m_kind == Kind::Init    ? QStringLiteral(" 请选择重算垃圾费的范围!  ")
                        : m_kind == Kind::Audit ? QStringLiteral("   请选择要审核的范围!  ")
                                                : QStringLiteral("   请选择要清除的范围!  "));
        return;
    }
    // Clearing deletes rows of every ticked range: asked first.
    if (m_kind == Kind::Clear &&
        m_msg.ask(QStringLiteral("系统提示"),
                  QStringLiteral("  确定要清除所选范围%1年%2月未审核的环卫费吗？  ")
                      .arg(dxSpinEdit1->value())
                      .arg(dxSpinEdit2->value()),
                  MsgButtons::OkCancel, MsgIcon::Question) != MsgAnswer::Ok)
        return;
    run(ranges);
}

void TCH_WSRunDlgFrm::run(const QList<Range>& ranges) {
    // Year 2024 and month 3 give 2024 * 100 + 3 = 202403. Month and view are read once, before the
    // loop, because processEvents lets the window handle input during the run and every range must
    // be treated alike.
    const int ym = dxSpinEdit1->value() * 100 + dxSpinEdit2->value();
    const bool book = rbBook->isChecked();
    Done = Skipped = Refused = 0;
    beginRun();
    lblStatus->setText(QStringLiteral("正在打开任务列表，请稍候..."));
    const int n = int(ranges.size());
    try {
        // Stop is tested here and again after processEvents, since a press of Cancel is delivered
        // inside that call. Without the second test one more range would be started.
        for (int i = 0; i < n && !Stop; ++i) {
            QCoreApplication::processEvents();
            if (Stop)
                break;
            const Range& range = ranges[i];
            // Counts the range that is about to start, so the bar reaches its last step when the
            // last range begins, not when it ends.
            ProgressBar1->setValue(percent(i + 1, n));
            // Clearing needs no item list. The procedure takes 0 for a book or 1 for a sub-area
            // and returns the number of rows, so Done counts rows here while Refused counts
            // ranges: answers of 12 and 5 and one failure give Done 17 and Refused 1.
            if (m_kind == Kind::Clear) {
                lblStatus->setText(QStringLiteral("正在清除:[%1]的环卫费数据,第[%2]册/共[%3]册").arg(range.name).arg(i + 1).arg(n));
                int count = 0;
                if (callOne(QStringLiteral("CH_WSTotailClear"), {book ? 0 : 1, range.code, ym}, &count)) {
                    Done += count;
                    AddLog(m_dm, QStringLiteral("4019004"),
                           QStringLiteral("清除环卫费:[%1],所属年月:%2,%3条").arg(range.code).arg(ym).arg(count));
                } else {
                    ++Refused;
                }
                continue;
            }
            // The code in a range is a book or a sub-area depending on the view, so the column it
            // is compared with must follow the same choice as the query in loadRanges.
            const Condition where = Condition::eq(book ? QStringLiteral("AreaBook") : QStringLiteral("SubArea"), range.code);
            QList<QVariant> items;
            if (m_kind == Kind::Init) {
                lblStatus->setText(QStringLiteral("正在处理:[%1]/[%2]").arg(i + 1).arg(n));
                ProviderConnection& c = m_dm.connection();
                const DataPacket p = fetchRest(
                    c, c.open(QStringLiteral("WSInit.meters"), {{QStringLiteral("company"), m_vars.CurCompCode}}, -1,
                              RowQuery{where, {}}));
                // The first column is taken by position, so WSInit.meters must keep the value that
                // CH_IniWSDatas expects in front.
                for (const Row& r : p.rows)
                    items << r.value(0).toString().trimmed();
            } else {
                lblStatus->setText(
                    QStringLiteral("正在处理:[%1]的数据,第[%2]册/共[%3]册").arg(range.name).arg(i + 1).arg(n));
                lblStatus->setText(QStringLiteral("正在打开环卫数据列表"));
                ProviderConnection& c = m_dm.connection();
                // Mode selects the rows here and is sent again with each call below, so it must
                // not change during a run. Text that is not a number converts to 0 and acts like
                // "0".
                const DataPacket p = fetchRest(c, c.open(QStringLiteral("WSBatch.rows"),
                                                         {{QStringLiteral("company"), m_vars.CurCompCode},
                                                          {QStringLiteral("ym"), ym},
                                                          {QStringLiteral("mode"), Mode.toInt()}},
                                                         -1, RowQuery{where, {}}));
                for (const Row& r : p.rows)
                    items << r.value(0);
            }
            // The items are all in memory before the first call, so changes that the calls make to
            // the data cannot disturb the loop. A range without items makes no call.
            const int m = int(items.size());
            for (int j = 0; j < m; ++j) {
                // The order matters: events first, then the hook, then the test of Stop, so a
                // Cancel pressed in either place spares this very item. The break leaves the inner
                // loop, and the outer condition then ends the run.
                QCoreApplication::processEvents();
                if (onItem)
                    onItem(i, j);
                if (Stop)
                    break;
                ProgressBar2->setValue(percent(j + 1, m));
                // Preset to 1 because the audit call passes no pointer for the answer. A
                // successful audit therefore counts as done, and only initialising can count an
                // item as skipped.
                int answer = 1;
                bool ok;
                if (m_kind == Kind::Init) {
                    lblStatus->setText(QStringLiteral("正在批量处理数据:[%1]/[%2]").arg(j + 1).arg(m));
                    ok = callOne(QStringLiteral("CH_IniWSDatas"), {items[j], ym, m_vars.CurUserCode}, &answer);
                } else {
                    lblStatus->setText(QStringLiteral("正在批量审核环卫数据:[%1]/[%2]").arg(j + 1).arg(m));
                    ok = callOne(QStringLiteral("spCH_WSTotail"),
                                 {items[j], m_vars.CurUserCode, m_vars.LoginDate.toString(QStringLiteral("yyyy-MM-dd")),
                                  Mode.toInt()});
                }
                // Failure is tested first, since the answer is still 1 after a refused call. Three
                // meters with the answers 1, 0 and an error give Done 1, Skipped 1 and Refused 1.
                if (!ok)
                    ++Refused;
                else if (answer == 0)
                    ++Skipped;
                else
                    ++Done;
            }
        }
    } catch (const ConnectionLost&) {
        // The rethrow bypasses endRun below, so the run is given up here first.
        abandonRun();
        throw;
    } catch (const std::exception& e) {
        // Reached by failures outside callOne, such as reading a range's items. The try block
        // encloses the whole loop, so the remaining ranges are not visited.
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
    lblStatus->setText(QStringLiteral("批量处理数据完成。"));
    // Initialising alone ends with a message box, which also tells how many items the server
    // answered with 0.
    if (m_kind == Kind::Init)
        ShowHint(m_msg, Skipped > 0 ? QStringLiteral("   批量处理数据完成!  \n已审核的%1条环卫费未重新初始化。").arg(Skipped)
                                    : QStringLiteral("   批量处理数据完成!  "));
    endRun();
    ProgressBar1->setValue(0);
    ProgressBar2->setValue(0);
}

} // namespace aq
