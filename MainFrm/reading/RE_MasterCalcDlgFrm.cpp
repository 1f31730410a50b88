/*
 * Runs one server calculation per master meter for the area books the user ticks, all for a single
 * period. The constructor fixes the period and builds the widgets, and the first show event loads
 * the books and the company's masters through FormShow. BitBtn1Click then matches the ticked books
 * to the masters by AreaBook and calls CalcMasterMeter for each match in turn. Server refusals
 * gather in m_refused, which feeds the closing message and can still be read after the dialog has
 * closed.
 */
#include "MainFrm/reading/RE_MasterCalcDlgFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/LookupCache.h"
#include "MainFrm/MainDM.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace aq {

TRE_MasterCalcDlgFrm::TRE_MasterCalcDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TDlgComFrm(dm.vars(), parent), m_dm(dm), m_msg(messages) {
    setObjectName(QStringLiteral("RE_MasterCalcDlgFrm"));
    setWindowTitle(QStringLiteral("总分表计算"));
    yuTitle->setText(QStringLiteral("批量计算总分表水量,请选择计算所属年月..."));
    // The login date gives the fallback, so a login in March 2024 yields 2024 * 100 + 3 = 202403.
    // The YearMonth of CurrYearMonth replaces it only when above 190000, which keeps out zero and
    // other numbers too small to be a year and month.
    m_period = dm.vars().LoginDate.year() * 100 + dm.vars().LoginDate.month();
    if (dm.CurrYearMonth && dm.CurrYearMonth->isActive() && !dm.CurrYearMonth->isEmpty() &&
        dm.CurrYearMonth->fieldByName(QStringLiteral("YearMonth")).asInteger() > 190000)
        m_period = dm.CurrYearMonth->fieldByName(QStringLiteral("YearMonth")).asInteger();

    auto* v = new QVBoxLayout(content);
    v->addWidget(new QLabel(QStringLiteral("请选择要计算的水费所属年月"), content));
    edtPeriod = new QLineEdit(QString::number(m_period), content);
    // The edit only displays the period; the server calls use m_period.
    edtPeriod->setReadOnly(true);
    v->addWidget(edtPeriod);
    cdsBooks = new ClientDataSet(this);
    cdsBooks->setObjectName(QStringLiteral("cdsBooks"));
    cdsBooks->setConnection(&dm.connection());
    cdsBooks->setStatement(QStringLiteral("Cache.V_AreaBooks"));
    // The tick is a field added on the client beside the statement's own columns. BitBtn1Click
    // reads it back to find the chosen books.
    cdsBooks->addInternalCalcField(QStringLiteral("Selected"), FieldType::Boolean, QStringLiteral("选择"));
    dxDBGrid1 = new DBGrid(content);
    dxDBGrid1->setObjectName(QStringLiteral("dxDBGrid1"));
    dxDBGrid1->setDataSet(cdsBooks);
    dxDBGrid1->addColumn(QStringLiteral("Selected"), QStringLiteral("选择"), 40);
    dxDBGrid1->addColumn(QStringLiteral("AreaBook"), QStringLiteral("区册号"), 90);
    dxDBGrid1->addColumn(QStringLiteral("BookName"), QStringLiteral("抄表册名称"), 180);
    v->addWidget(dxDBGrid1, 1);
    lblStatus = new QLabel(content);
    v->addWidget(lblStatus);
    ProgressBar1 = new QProgressBar(content);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    v->addWidget(ProgressBar1);
    cdsMasters = new ClientDataSet(this);
    cdsMasters->setObjectName(QStringLiteral("cdsMasters"));
    cdsMasters->setConnection(&dm.connection());
    cdsMasters->setStatement(QStringLiteral("CM_MasterMeter.withBooks"));
    cdsMasters->setReadOnly(true);
    // Connections from the button to this dialog are dropped first, so that a click runs
    // BitBtn1Click alone. That method closes the dialog itself when its run is over.
    disconnect(BitBtn1, nullptr, this, nullptr);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    FormCreate();
}

void TRE_MasterCalcDlgFrm::showEvent(QShowEvent* event) {
    TDlgComFrm::showEvent(event);
    // Qt can send several show events to one window. The flag limits loading to the first, since a
    // reload would replace the book rows and the ticks in them. It is set before FormShow so that
    // a message shown there cannot lead to a second load.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TRE_MasterCalcDlgFrm::FormShow() {
    const QString company = m_dm.vars().CurCompCode.trimmed();
    try {
        // The books of the login's cache file, else of the server.
        const QString file = LookupCache(m_dm.vars().AppPath, m_dm.vars().CurUserCode)
                                 .path(QStringLiteral("V_AreaBooks%1.Dat").arg(company));
        cdsBooks->close();
        if (!file.isEmpty() && QFileInfo::exists(file))
            cdsBooks->loadFromFile(file);
        else
            cdsBooks->open();
        // The statement gets no company parameter, so the filter narrows the books after either
        // way of loading. Quotes in the code are doubled to keep the expression whole: A'1 becomes
        // CompanyCode='A''1'.
        cdsBooks->setFilter(QStringLiteral("CompanyCode='") + QString(company).replace(u'\'', QStringLiteral("''")) +
                            u'\'');
        cdsBooks->setFiltered(true);
        cdsMasters->close();
        cdsMasters->setParams({{QStringLiteral("company"), company}});
        cdsMasters->open();
    } catch (const ConnectionLost&) {
        // This handler stands before the general one so that a lost connection reaches the caller
        // instead of ending as a hint here.
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
        // Leaving here keeps a failed load from also being reported as a missing master structure.
        return;
    }
    if (cdsMasters->isEmpty())
        ShowHint(m_msg, QStringLiteral("未定义总分结构，请先定义总分结构,再录入总表的抄表数据！"));
}

void TRE_MasterCalcDlgFrm::BitBtn1Click() {
    QSet<QString> books;
    const int tick = cdsBooks->fieldIndex(QStringLiteral("Selected"));
    const int book = cdsBooks->fieldIndex(QStringLiteral("AreaBook"));
    if (cdsBooks->isActive())
        for (int r = 0; r < cdsBooks->recordCount(); ++r)
            if (TMainDM::toBool(cdsBooks->valueAt(r, tick)))
                books.insert(cdsBooks->valueAt(r, book).toString().trimmed());
    if (books.isEmpty()) {
        ShowHint(m_msg, QStringLiteral(" 请选择区册!  "));
        return;
    }
    struct Master {
        QString cust, address, calcType, apportionType;
    };
    // The masters are copied out before the run, so the loop does not depend on the dataset while
    // processEvents lets other handlers work.
    QList<Master> chosen;
    for (int r = 0; r < cdsMasters->recordCount(); ++r) {
        const auto v = [&](const char* f) {
            return cdsMasters->valueAt(r, cdsMasters->fieldIndex(QString::fromLatin1(f))).toString().trimmed();
        };
        // Both sides of the match are trimmed, so padded book codes still meet. The two types pass
        // through toInt, which turns empty or non-numeric text into "0" for the server.
        if (books.contains(v("AreaBook")))
            chosen.append({v("CustID"), v("Address"), QString::number(v("CalcType").toInt()),
                           QString::number(v("ApportionType").toInt())});
    }
    // processEvents below delivers clicks during the run; with the buttons disabled, a second
    // click cannot start a nested run or close the dialog halfway.
    BitBtn1->setEnabled(false);
    BitBtn2->setEnabled(false);
    m_refused.clear();
    for (int i = 0; i < chosen.size(); ++i) {
        const Master& m = chosen[i];
        lblStatus->setText(QStringLiteral("正在计算:[") + m.address + QStringLiteral("]的总分表水量"));
        // With three masters the bar shows 0, 33 and 66, and the line after the loop brings it to
        // 100. An empty list never reaches this division.
        ProgressBar1->setValue(i * 100 / int(chosen.size()));
        QCoreApplication::processEvents();
        try {
            m_dm.connection().callProcedure(QStringLiteral("CalcMasterMeter"),
                                            {m.cust, QString::number(m_period), m.calcType, m.apportionType});
        } catch (const ServerError& e) {
            // Refused whole by the server; the other masters go on.
            m_refused << u'[' + m.cust + u']' + e.message().trimmed();
        }
    }
    ProgressBar1->setValue(100);
    BitBtn1->setEnabled(true);
    BitBtn2->setEnabled(true);
    QString done = QStringLiteral("计算总分表水量完成！");
    if (!m_refused.isEmpty())
        done += QStringLiteral("\n以下总表未计算：\n") + m_refused.join(u'\n');
    ShowHint(m_msg, done);
    accept();
}

} // namespace aq
