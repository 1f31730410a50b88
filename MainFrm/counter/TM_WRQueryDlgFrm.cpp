/*
 * Looks up the water readings of one meter and lets the operator pick from them. Query fills
 * cdsDetail for the typed number, started by Enter or by FormShow when the box is already filled.
 * A pick by button or double-click must pass currentAllowed, which applies LatestOnly and
 * UnpaidOnly. With MultiPick the button also gathers the ticked rows into PickedRecNos for the
 * caller.
 */
#include "MainFrm/counter/TM_WRQueryDlgFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>

namespace aq {

namespace {

// Accepts a flag stored as boolean, number or text: 1, "1" and "True" count as set; 0, "0",
// "false" and an empty value do not.
bool wrTruthy(const QVariant& v) {
    const QString t = v.toString().trimmed();
    return v.toBool() || t == QLatin1String("1") || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

} // namespace

TTM_WRQueryDlgFrm::TTM_WRQueryDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TDlgQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("TM_WRQueryDlgFrm"));
    setWindowTitle(QStringLiteral("用水数据查询"));
    if (Label11)
        Label11->setText(QStringLiteral("请输入水表编号，并回车查询用水数据..."));
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
    auto* head = new QFrame(this);
    auto* hl = new QHBoxLayout(head);
    edMeterNo = new QLineEdit(head);
    edMeterNo->setObjectName(QStringLiteral("edMeterNo"));
    edMeterNo->installEventFilter(this);
    hl->addWidget(new QLabel(QStringLiteral("水表编号"), head));
    hl->addWidget(edMeterNo);
    hl->addStretch(1);
    if (QLayout* body = Panel1->layout()) {
        // A layout adds at its end, so the grid is taken out and added again to get the input line
        // above it.
        body->removeWidget(dxDBGrid1);
        body->addWidget(head);
        body->addWidget(dxDBGrid1);
    }
    const std::pair<const char*, const char*> cols[] = {
        {"Charged", "已收"},    {"RecNo", "记录号"},     {"MeterNo", "水表号"},   {"YearMonth", "年月"},
        {"FullName", "用户名称"}, {"LastTon", "上期行度"}, {"ThisTon", "本期行度"}, {"ThisDate", "抄表日期"},
        {"AddTon", "追补水量"}, {"CountTon", "应收水量"}, {"WRTotail", "水费"},    {"PRTotail", "污水费"},
        {"SumTotail", "合计"}};
    // Fields that already have a column are skipped, so none appears twice.
    for (const auto& [f, c] : cols)
        if (dxDBGrid1->columnByField(QString::fromLatin1(f)) < 0)
            dxDBGrid1->addColumn(QString::fromLatin1(f), QString::fromUtf8(c), 72);
    actQuery->setVisible(false);
    // Drops the click connections to this dialog made so far; otherwise an earlier handler would
    // run beside BitBtn1Click. It has to come before the new connect.
    disconnect(BitBtn1, &QPushButton::clicked, this, nullptr);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
}

void TTM_WRQueryDlgFrm::FormShow() {
    TDlgQueryFrm::FormShow();
    // An empty box is skipped here, as Query would greet the operator with a hint.
    if (!edMeterNo->text().trimmed().isEmpty())
        Query();
}

// True means the query ran, even if it found no rows. On a lost connection the exception goes on
// to the caller; other errors empty the list and are shown.
bool TTM_WRQueryDlgFrm::Query() {
    const QString meter = edMeterNo->text().trimmed();
    if (meter.isEmpty()) {
        ShowHint(messages(), QStringLiteral(" 水表编号不能为空，请输入水表编号! "));
        return false;
    }
    try {
        const QDate login = dm().vars().LoginDate.isValid() ? dm().vars().LoginDate : QDate::currentDate();
        const DataPacket p =
            dm().connection().callProcedure(QStringLiteral("RE_DatasHistory"), {meter, login.year()}).data;
        cdsDetail->close();
        cdsDetail->openFromPacket(p);
        // This order brings the latest reading to row 0, which currentAllowed relies on.
        cdsDetail->setSort({{QStringLiteral("YearMonth"), true}, {QStringLiteral("RecNo"), true}});
        cdsDetail->first();
        return true;
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        cdsDetail->close();
        ShowHintError(messages(), QStringLiteral("错误原因：") + exceptionText(e));
        return false;
    }
}

// Checks the current row and explains a refusal. Under LatestOnly the cursor is also moved to the
// row that would be accepted.
bool TTM_WRQueryDlgFrm::currentAllowed() {
    if (!cdsDetail->isActive() || cdsDetail->isEmpty())
        return false;
    if (LatestOnly && cdsDetail->currentRow() != 0) {
        ShowHint(messages(), QStringLiteral(" 必须选择最后一期的用水记录！  "));
        cdsDetail->first();
        return false;
    }
    if (UnpaidOnly && wrTruthy(cdsDetail->currentValue(cdsDetail->fieldIndex(QStringLiteral("Charged"))))) {
        ShowHint(messages(), QStringLiteral(" 必须选择未缴费记录！  "));
        return false;
    }
    return true;
}

void TTM_WRQueryDlgFrm::BitBtn1Click() {
    if (MultiPick) {
        // Ticks may cover older readings, so the latest-row rule is switched off before
        // currentAllowed runs below.
        LatestOnly = false;
        QStringList picked;
        const int sel = cdsDetail->fieldIndex(QStringLiteral("Selected"));
        const int rec = cdsDetail->fieldIndex(QStringLiteral("RecNo"));
        const int charged = cdsDetail->fieldIndex(QStringLiteral("Charged"));
        // Under UnpaidOnly, charged rows are left out without a message: ticks on 101, 102
        // (charged) and 103 give "101,103". Without a Selected field nothing is picked.
        for (int r = 0; sel >= 0 && cdsDetail->isActive() && r < cdsDetail->recordCount(); ++r)
            if (cdsDetail->valueAt(r, sel).toBool() && !(UnpaidOnly && wrTruthy(cdsDetail->valueAt(r, charged))))
                picked << cdsDetail->valueAt(r, rec).toString().trimmed();
        PickedRecNos = picked.join(u',');
        if (PickedRecNos.isEmpty()) {
            ShowHint(messages(), QStringLiteral(" 未选择任何欠费记录！  "));
            return;
        }
    }
    if (currentAllowed())
        accept();
}

void TTM_WRQueryDlgFrm::dxDBGrid1DblClick() {
    if (currentAllowed())
        accept();
}

bool TTM_WRQueryDlgFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edMeterNo && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Query();
            // Consumed, so that Enter does not also press the dialog's default button.
            return true;
        }
    }
    return TDlgQueryFrm::eventFilter(watched, event);
}

} // namespace aq
