#include "MainFrm/Common/DateTreeListFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "platform/appserver/ServerError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DBTreeList.h"

#include <QAbstractItemView>
#include <QAction>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <cmath>

namespace aq {

TDateTreeListFrm::TDateTreeListFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TTreeQueryFrm(dm, messages, parent) {
    ActList = new QAction(QStringLiteral("刷新列表"), this);
    ActList->setObjectName(QStringLiteral("ActList"));
    connect(ActList, &QAction::triggered, this, [this] { ActListExecute(); });

    RzGroup1->setCaption(QStringLiteral("日期"));
    auto* spins = new QWidget(RzGroup1->content());
    spins->setObjectName(QStringLiteral("Panel5"));
    auto* row = new QHBoxLayout(spins);
    row->setContentsMargins(2, 2, 2, 2);
    row->addWidget(new QLabel(QStringLiteral("所属年月"), spins));
    dxSpinEdit1 = new QSpinBox(spins);
    dxSpinEdit1->setObjectName(QStringLiteral("dxSpinEdit1"));
    dxSpinEdit1->setRange(1900, 9999);
    dxSpinEdit2 = new QSpinBox(spins);
    dxSpinEdit2->setObjectName(QStringLiteral("dxSpinEdit2"));
    dxSpinEdit2->setRange(1, 12);
    SpeedButton2 = new QToolButton(spins);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setDefaultAction(ActList);
    row->addWidget(dxSpinEdit1, 1);
    row->addWidget(dxSpinEdit2, 1);
    row->addWidget(SpeedButton2);
    static_cast<QBoxLayout*>(RzGroup1->content()->layout())->insertWidget(0, spins);
    dxDBTreeMaster->addColumn(QStringLiteral("_date"), QStringLiteral("日期"), 140);
    dxDBTreeMaster->setTreeFields(QStringLiteral("id"), QStringLiteral("parentID"));
    dxDBTreeMaster->view()->setContextMenuPolicy(Qt::ActionsContextMenu);
    dxDBTreeMaster->view()->addAction(ActList);
    connect(dxDBTreeMaster->view(), &QAbstractItemView::clicked, this, [this] { dxDBTreeMasterClick(); });
    resize(1000, 600);
}

void TDateTreeListFrm::presetPeriod() {
    const CommonVar& v = m_dm.vars();
    dxSpinEdit1->setValue(v.CurrPeriod > 0 ? v.CurrPeriod / 100 : v.LoginDate.year());
    dxSpinEdit2->setValue(v.CurrPeriod > 0 ? v.CurrPeriod % 100 : v.LoginDate.month());
}

void TDateTreeListFrm::loadDateTree(const QString& table, bool withCompany) {
    parts::Hourglass hourglass;
    QVariantList args{table, dxSpinEdit1->value(), dxSpinEdit2->value()};
    if (withCompany)
        args << m_dm.vars().CurCompCode.trimmed();
    try {
        const CallResult r = m_dm.connection().callProcedure(QStringLiteral("SY_GetComDateTree"), args);
        cdsMaster->close();
        cdsMaster->openFromPacket(r.data);
        cdsMaster->setReadOnly(true);
        dxDBTreeMaster->fullExpand();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const ServerError& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + e.message());
    }
}

Condition TDateTreeListFrm::companyCondition() const {
    if (m_dm.vars().CompParentNo == 0)
        return Condition::all({});
    return Condition::eq(QStringLiteral("CompCode"), m_dm.vars().CurCompCode.trimmed());
}

QDate TDateTreeListFrm::boxMonth() const { return QDate(dxSpinEdit1->value(), dxSpinEdit2->value(), 1); }

std::pair<QDate, QDate> TDateTreeListFrm::nodeRange() const {
    if (cdsMaster->fieldByName(QStringLiteral("id")).value().toInt() == 1)
        return {boxMonth(), boxMonth().addMonths(1)};
    const QDate day =
        QDate::fromString(cdsMaster->fieldByName(QStringLiteral("_date")).asString().left(10), Qt::ISODate);
    if (!day.isValid())
        return {};
    return {day, day.addDays(1)};
}

void TDateTreeListFrm::reopen(const Condition& where) {
    parts::Hourglass hourglass;
    PleaseWait wait(this, QStringLiteral(" 正在处理数据, 请稍等..."));
    cdsDetail->disableControls();
    try {
        cdsDetail->close();
        cdsDetail->setFiltered(false);
        cdsDetail->setFilter(QString());
        cdsDetail->setWhere(where);
        cdsDetail->open();
    } catch (const ConnectionLost&) {
        cdsDetail->enableControls();
        throw;
    } catch (const ServerError& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + e.message());
    }
    cdsDetail->enableControls();
    cdsDetailAfterScroll();
}

bool TDateTreeListFrm::busy() {
    const QCursor* c = QGuiApplication::overrideCursor();
    return c && c->shape() == Qt::WaitCursor;
}

void TDateTreeListFrm::addBands(const QList<ListBand>& bands, int width, int auditedWidth) {
    for (int b = 0; b < bands.size(); ++b) {
        int band = 0;
        if (b == 0 && dxDBGrid1->bandCount() > 0) {
            GridBand g = dxDBGrid1->band(0);
            g.caption = QString::fromUtf8(bands[0].caption);
            dxDBGrid1->setBand(0, g);
        } else {
            band = dxDBGrid1->addBand(QString::fromUtf8(bands[b].caption));
        }
        for (const ListColumn& c : bands[b].columns) {
            const QString field = QString::fromLatin1(c.field);
            dxDBGrid1->setColumnBand(
                dxDBGrid1->addColumn(field, QString::fromUtf8(c.caption),
                                     field == QLatin1String("Audited") ? auditedWidth : width),
                band);
        }
    }
    dxDBGrid1->setShowBands(true);
}

// ---------------------------------------------------------------- audit

void TDateTreeListFrm::addAuditActions() {
    actCopy->setVisible(false);
    actCopy->setEnabled(false);
    actAudit->setText(QStringLiteral("审核"));
    actAudit->setToolTip(QStringLiteral("审核"));
    actNAudit->setText(QStringLiteral("反审"));
    actNAudit->setToolTip(QStringLiteral("反审"));
    actAudit->setShortcut(QKeySequence(QStringLiteral("Ctrl+I")));
    actNAudit->setShortcut(QKeySequence(QStringLiteral("Ctrl+N")));
    ToolBar4->addActions({actNew, actEdit, actDel, actAudit, actNAudit});
}

void TDateTreeListFrm::SetAuditActions(bool audited, bool empty) {
    const bool open = !audited && !empty;
    actEdit->setEnabled(open);
    actDel->setEnabled(open);
    actAudit->setEnabled(open);
    actAudit->setVisible(open);
    actNAudit->setVisible(audited);
    actNAudit->setEnabled(audited);
}

bool TDateTreeListFrm::ownCompany(int row) const {
    const int comp = cdsDetail->fieldIndex(QStringLiteral("CompCode"));
    return cdsDetail->valueAt(row, comp).toString().trimmed().compare(m_dm.vars().CurCompCode.trimmed(),
                                                                       Qt::CaseInsensitive) == 0;
}

QString TDateTreeListFrm::logText(QAction* action, const QString& cust) const {
    return action->toolTip() + u'[' + windowTitle() + QStringLiteral("] 用户编号:") + cust;
}

QString TDateTreeListFrm::auditLogText(QAction* action, int row, const QString& cust) const {
    (void)row;
    return logText(action, cust);
}

bool TDateTreeListFrm::auditRefusalStopsRun(const QString& refusal) const {
    (void)refusal;
    return false;
}

void TDateTreeListFrm::refreshList() {
    try {
        if (cdsDetail->isActive())
            cdsDetail->refresh();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const ServerError& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + e.message());
    }
    cdsDetailAfterScroll();
}

void TDateTreeListFrm::editTicked(const std::function<bool(const QString& recNo)>& editOne) {
    if (!CheckPower(m_dm, actEdit->property("Tag").toInt()) || !cdsDetail->isActive())
        return;
    const int sel = cdsDetail->fieldIndex(QStringLiteral("Selected"));
    const int aud = cdsDetail->fieldIndex(QStringLiteral("Audited"));
    const int rec = cdsDetail->fieldIndex(QStringLiteral("RecNo"));
    QList<std::pair<QString, bool>> rows; // key, own company
    for (int r = 0; r < cdsDetail->recordCount(); ++r)
        if (TMainDM::toBool(cdsDetail->valueAt(r, sel)) && !TMainDM::toBool(cdsDetail->valueAt(r, aud)))
            rows.append({cdsDetail->valueAt(r, rec).toString(), ownCompany(r)});
    if (rows.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("请选择要修改的记录！"));
        return;
    }
    for (const auto& [key, own] : rows)
        if (own && !editOne(key))
            break;
    refreshList();
}

bool TDateTreeListFrm::RunAuditProc(int recNo, int flag) {
    m_lastRefusal.clear();
    try {
        m_dm.connection().callProcedure(AuditProc, {recNo, m_dm.vars().CurUserCode,
                                                    m_dm.vars().LoginDate.toString(QStringLiteral("yyyy-MM-dd")), flag});
        return true;
    } catch (const ConnectionLost&) {
        throw;
    } catch (const ServerError& e) {
        m_lastRefusal = e.message();
        m_msg.showMessage(kHintCaption(), e.message(), MsgIcon::Error);
        return false;
    }
}

void TDateTreeListFrm::runAudit(bool audit) {
    if (busy())
        return;
    QAction* action = audit ? actAudit : actNAudit;
    const int tag = action->property("Tag").toInt();
    if (!CheckPower(m_dm, tag) || !cdsDetail->isActive())
        return;
    const int sel = cdsDetail->fieldIndex(QStringLiteral("Selected"));
    const int aud = cdsDetail->fieldIndex(QStringLiteral("Audited"));
    const int rec = cdsDetail->fieldIndex(QStringLiteral("RecNo"));
    // Progress and log name the document's customer, whatever its key.
    const int cust = cdsDetail->fieldIndex(QStringLiteral("CustID"));
    struct Item {
        int recNo;
        QString cust;
        bool worked; // not yet in the wanted state and of the session's company
        QString log;
    };
    QList<Item> items;
    for (int r = 0; r < cdsDetail->recordCount(); ++r) {
        if (!TMainDM::toBool(cdsDetail->valueAt(r, sel)))
            continue;
        const QString c = cdsDetail->valueAt(r, cust).toString().trimmed();
        items.append({cdsDetail->valueAt(r, rec).toInt(), c,
                      TMainDM::toBool(cdsDetail->valueAt(r, aud)) != audit && ownCompany(r),
                      audit ? auditLogText(action, r, c) : logText(action, c)});
    }
    if (items.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("数据集为空，不能进行此操作。"));
        return;
    }
    {
        parts::Hourglass hourglass;
        PleaseWait wait(this);
        wait.setPercent(0);
        dxDBGrid1->setEnabled(false);
        for (int n = 0; n < items.size(); ++n) {
            const Item& it = items[n];
            if (!it.worked)
                continue;
            QCoreApplication::processEvents();
            if (TJDFrm* panel = wait.panel())
                panel->Caption->setText((audit ? QStringLiteral(" 正在审核数据:[") : QStringLiteral(" 正在反审数据:[")) +
                                        it.cust + u']');
            wait.setPercent(int(std::lround((n + 1) * 100.0 / items.size())));
            if (!RunAuditProc(it.recNo, audit ? 1 : 0)) {
                if (audit && auditRefusalStopsRun(m_lastRefusal))
                    break;
                continue;
            }
            // Only what the server accepted is logged.
            AddLog(m_dm, QString::number(tag), it.log);
        }
        dxDBGrid1->setEnabled(true);
    }
    refreshList();
}

} // namespace aq
