/*
 * Keeps the ticked list and the run state shared by the dialogs that work through ranges. An heir
 * builds the list with buildRanges and implements startRun, which brackets its work with beginRun
 * and endRun, or abandonRun when the run breaks off, and watches Stop between items. Those three
 * calls keep Running, Finished and m_inLoop in step. The button handlers read these flags to
 * decide whether a click starts a run, asks to stop it or closes the dialog.
 */
#include "MainFrm/charges/RangeRunDlgFrm.h"

#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QPushButton>
#include <cmath>

namespace aq {

TRangeRunDlgFrm::TRangeRunDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TDlgComFrm(dm.vars(), parent), m_dm(dm), m_msg(messages) {
    // The buttons' existing connections to this dialog go first, so that a click runs only the
    // handlers below and not also one wired by the base.
    disconnect(BitBtn1, &QPushButton::clicked, this, nullptr);
    disconnect(BitBtn2, &QPushButton::clicked, this, nullptr);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
}

DBGrid* TRangeRunDlgFrm::buildRanges(const QString& setName, const QString& codeCaption, const QString& nameCaption,
                                     int nameWidth, const QString& invertText) {
    // The set and its grid exist only from here on, so this must run before any method that
    // touches the ticks. The data loaded later has to bring AreaBook and BookName, which are
    // looked up by name.
    m_ranges = new ClientDataSet(this);
    m_ranges->setObjectName(setName);
    m_ranges->addInternalCalcField(QStringLiteral("Selected"), FieldType::Boolean, QStringLiteral("选择"));
    m_rangeGrid = new DBGrid(content);
    m_rangeGrid->setObjectName(QStringLiteral("dxDBGrid1"));
    m_rangeGrid->setDataSet(m_ranges);
    m_rangeGrid->addColumn(QStringLiteral("Selected"), QStringLiteral("选择"), 40);
    m_rangeGrid->addColumn(QStringLiteral("AreaBook"), codeCaption, 90);
    m_rangeGrid->addColumn(QStringLiteral("BookName"), nameCaption, nameWidth);
    m_rangeGrid->setKeyField(QStringLiteral("AreaBook"));
    m_rangeGrid->setEditable(true);
    m_rangeGrid->setMinimumHeight(160);
    m_rangeMenu = new QMenu(this);
    m_tickAll = m_rangeMenu->addAction(QStringLiteral("全选"));
    m_invert = m_rangeMenu->addAction(invertText);
    connect(m_tickAll, &QAction::triggered, this, [this] { tickAll(true); });
    connect(m_invert, &QAction::triggered, this, [this] { invertTicks(); });
    connect(m_rangeGrid, &DBGrid::contextMenuRequested, this,
            [this](const QPoint& pos) { m_rangeMenu->popup(m_rangeGrid->mapToGlobal(pos)); });
    return m_rangeGrid;
}

void TRangeRunDlgFrm::tick(const QString& code, bool on) {
    const int sel = m_ranges->fieldIndex(QStringLiteral("Selected"));
    const int key = m_ranges->fieldIndex(QStringLiteral("AreaBook"));
    // Cell values are trimmed but the code is not, so it must arrive without padding. The loop
    // goes on after a hit: rows sharing the code are all set, and an unknown code changes nothing.
    for (int r = 0; r < m_ranges->recordCount(); ++r)
        if (m_ranges->valueAt(r, key).toString().trimmed() == code)
            m_ranges->setValueAt(r, sel, on);
}

void TRangeRunDlgFrm::tickAll(bool on) {
    parts::Hourglass cursor;
    const int sel = m_ranges->fieldIndex(QStringLiteral("Selected"));
    m_rangeGrid->setUpdatesEnabled(false);
    for (int r = 0; r < m_ranges->recordCount(); ++r)
        m_ranges->setValueAt(r, sel, on);
    m_rangeGrid->setUpdatesEnabled(true);
}

void TRangeRunDlgFrm::invertTicks() {
    parts::Hourglass cursor;
    const int sel = m_ranges->fieldIndex(QStringLiteral("Selected"));
    m_rangeGrid->setUpdatesEnabled(false);
    for (int r = 0; r < m_ranges->recordCount(); ++r)
        m_ranges->setValueAt(r, sel, !m_ranges->valueAt(r, sel).toBool());
    m_rangeGrid->setUpdatesEnabled(true);
}

QList<TRangeRunDlgFrm::Range> TRangeRunDlgFrm::tickedRanges() {
    m_ranges->checkBrowseMode();
    QList<Range> ranges;
    const int sel = m_ranges->fieldIndex(QStringLiteral("Selected"));
    const int key = m_ranges->fieldIndex(QStringLiteral("AreaBook"));
    const int name = m_ranges->fieldIndex(QStringLiteral("BookName"));
    // The isActive test makes a closed set yield an empty list.
    for (int r = 0; m_ranges->isActive() && r < m_ranges->recordCount(); ++r)
        if (m_ranges->valueAt(r, sel).toBool())
            ranges.append({m_ranges->valueAt(r, key).toString().trimmed(), m_ranges->valueAt(r, name).toString().trimmed()});
    return ranges;
}

// The cast to double keeps the fraction that integer division would drop: 2 of 3 gives 66.67 and
// rounds to 67. With n at 0 the answer is 0 and nothing is divided.
int TRangeRunDlgFrm::percent(int i, int n) { return n <= 0 ? 0 : int(std::lround(double(i) / n * 100)); }

void TRangeRunDlgFrm::BitBtn1Click() {
    // Re-entrant clicks (events are handled between items) do nothing.
    if (m_inLoop)
        return;
    if (Finished) {
        accept();
        return;
    }
    startRun();
}

void TRangeRunDlgFrm::beginRun() {
    // A new run starts with no stop pending (a stop of an earlier run would
    // otherwise end it at once without a word).
    Stop = false;
    Running = true;
    Finished = false;
    m_inLoop = true;
    BitBtn1->setEnabled(false);
}

void TRangeRunDlgFrm::endRun() {
    BitBtn1->setText(QStringLiteral("完成"));
    Running = false;
    Finished = true;
    m_inLoop = false;
    BitBtn1->setEnabled(true);
}

// Finished stays false, as beginRun left it, and the caption is untouched, so 确认 can start another
// run.
void TRangeRunDlgFrm::abandonRun() {
    m_inLoop = false;
    Running = false;
    BitBtn1->setEnabled(true);
}

void TRangeRunDlgFrm::BitBtn2Click() {
    if (Running && !Finished) {
        if (m_msg.ask(QStringLiteral("系统提示"), QStringLiteral("确定要取消本次操作吗?"), MsgButtons::OkCancel,
                      MsgIcon::Question) == MsgAnswer::Ok)
            Stop = true; // the run stops at its next item; 确认 waits for its end
        return;
    }
    if (m_inLoop)
        return;
    // The class is named because a plain reject() would reach the override below, which calls this
    // method again without end.
    QDialog::reject();
}

void TRangeRunDlgFrm::reject() { BitBtn2Click(); }

void TRangeRunDlgFrm::closeEvent(QCloseEvent* event) {
    // Closing the window while a run goes on asks as 取消 does.
    if (m_inLoop) {
        // The window stays open even when the operator confirms, since that only sets Stop; it can
        // be closed once the run has ended.
        event->ignore();
        BitBtn2Click();
        return;
    }
    TDlgComFrm::closeEvent(event);
}

} // namespace aq
