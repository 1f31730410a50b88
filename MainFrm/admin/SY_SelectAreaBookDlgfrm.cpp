/*
 * Lets the user tick companies in a grid and hands the choice back as one string of codes. The
 * first show loads the list and turns PickedCompanies into ticks; the menu commands change ticks
 * in bulk; the confirm button turns the ticks back into PickedCompanies. Between those steps the
 * choice lives in a tick column of the client dataset, not in the string. Both input strings must
 * therefore be filled before the first show, since a later show does not read them again.
 */
#include "MainFrm/admin/SY_SelectAreaBookDlgfrm.h"

#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/admin/AdminRules.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace aq {

namespace {

// Ties the wait cursor to a scope: the destructor takes it off again on any way out, an exception
// included. Qt stacks override cursors, so each set needs its own restore.
struct Hourglass {
    Hourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Hourglass() { QApplication::restoreOverrideCursor(); }
};

const QString kSelected = QStringLiteral("Selected");

} // namespace

TSY_SelectAreaBookDlgfrm::TSY_SelectAreaBookDlgfrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TDlgComFrm(dm.vars(), parent), m_dm(dm), m_msg(messages) {
    setObjectName(QStringLiteral("SY_SelectAreaBookDlgfrm"));
    setWindowTitle(QStringLiteral("选择公司"));
    FormCreate();
    Label11->setText(QStringLiteral("请选择可以管理的子公司..."));
    cdsCompany = new ClientDataSet(this);
    cdsCompany->setObjectName(QStringLiteral("cdsCompany"));
    cdsCompany->addInternalCalcField(kSelected, FieldType::Boolean, QStringLiteral("选择"));
    cdsCompany->setStatement(QStringLiteral("SY_Company.choices"));
    auto* layout = new QVBoxLayout(content);
    GroupBox1 = new QGroupBox(QStringLiteral("请选要修改的区册"), content);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* box = new QVBoxLayout(GroupBox1);
    dxDBGrid1 = new DBGrid(GroupBox1);
    dxDBGrid1->setObjectName(QStringLiteral("dxDBGrid1"));
    dxDBGrid1->setDataSet(cdsCompany);
    dxDBGrid1->addColumn(kSelected, QStringLiteral("选择"), 40);
    dxDBGrid1->addColumn(QStringLiteral("coCompanyCode"), QStringLiteral("公司代码"), 80);
    dxDBGrid1->addColumn(QStringLiteral("coCompanyName"), QStringLiteral("公司名称"), 160);
    box->addWidget(dxDBGrid1);
    layout->addWidget(GroupBox1);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    actSelectAll = PopupMenu1->addAction(QStringLiteral("全选"));
    actInvert = PopupMenu1->addAction(QStringLiteral("反选"));
    actClear = PopupMenu1->addAction(QStringLiteral("全清"));
    // The two flags are value and invert; with invert set, value is ignored.
    connect(actSelectAll, &QAction::triggered, this, [this] { tickAll(true, false); });
    connect(actInvert, &QAction::triggered, this, [this] { tickAll(false, true); });
    connect(actClear, &QAction::triggered, this, [this] { tickAll(false, false); });
    connect(dxDBGrid1, &DBGrid::contextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(dxDBGrid1->mapToGlobal(pos)); });
    resize(380, 380);
    // Cuts the links from this button to the dialog that exist so far, so that a click closes it
    // only through BitBtn1Click.
    QObject::disconnect(BitBtn1, &QPushButton::clicked, this, nullptr);
    connect(BitBtn1, &QPushButton::clicked, this, &TSY_SelectAreaBookDlgfrm::BitBtn1Click);
}

void TSY_SelectAreaBookDlgfrm::showEvent(QShowEvent* event) {
    TDlgComFrm::showEvent(event);
    // Qt sends a show event each time the dialog appears. The flag is set before loading, so a
    // repeated show keeps the rows and ticks as they are.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TSY_SelectAreaBookDlgfrm::FormShow() {
    try {
        cdsCompany->close();
        cdsCompany->setConnection(&m_dm.connection());
        // Rows with an empty code are left out. The operator's own company is excluded only when
        // OwnCompany holds more than blanks.
        QList<Condition> where{Condition::compare(QStringLiteral("coCompanyCode"), CondOp::Ne, QString())};
        if (!OwnCompany.trimmed().isEmpty())
            where << Condition::compare(QStringLiteral("coCompanyCode"), CondOp::Ne, OwnCompany.trimmed());
        cdsCompany->setWhere(Condition::all(where));
        cdsCompany->open();
        const int code = cdsCompany->fieldIndex(QStringLiteral("coCompanyCode"));
        const int tick = cdsCompany->fieldIndex(kSelected);
        // Keeps the grid from following every single tick while the rows are walked.
        cdsCompany->disableControls();
        for (int r = 0; r < cdsCompany->recordCount(); ++r)
            if (admin::companyListHas(PickedCompanies, cdsCompany->valueAt(r, code).toString()))
                cdsCompany->setValueAt(r, tick, true);
        cdsCompany->enableControls();
        cdsCompany->first();
    } catch (const ConnectionLost&) {
        // Passed on to the caller instead of being shown here. This handler must stay ahead of the
        // general one below.
        throw;
    } catch (const std::exception& e) {
        // The dialog stays open after the message; if the list did not open, BitBtn1Click later
        // cancels instead of saving.
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
}

// Rewrites the tick of every row. Ticks of on, off, on become off, on, off when inverting;
// otherwise each row simply takes value.
void TSY_SelectAreaBookDlgfrm::tickAll(bool value, bool invert) {
    if (!cdsCompany->isActive())
        return;
    Hourglass cursor;
    const int tick = cdsCompany->fieldIndex(kSelected);
    // The current row is remembered here and set again after the loop, if there was one.
    const int at = cdsCompany->recNo();
    cdsCompany->disableControls();
    for (int r = 0; r < cdsCompany->recordCount(); ++r)
        cdsCompany->setValueAt(r, tick, invert ? !cdsCompany->valueAt(r, tick).toBool() : value);
    if (at > 0)
        cdsCompany->setRecNo(at);
    cdsCompany->enableControls();
}

void TSY_SelectAreaBookDlgfrm::BitBtn1Click() {
    // A list that could not be loaded must not empty the operator's.
    if (!cdsCompany->isActive()) {
        reject();
        return;
    }
    QStringList picked;
    // Settles an edit still pending in the grid, so that a tick just made counts in the loop
    // below.
    cdsCompany->checkBrowseMode();
    const int code = cdsCompany->fieldIndex(QStringLiteral("coCompanyCode"));
    const int tick = cdsCompany->fieldIndex(kSelected);
    for (int r = 0; r < cdsCompany->recordCount(); ++r)
        if (cdsCompany->valueAt(r, tick).toBool())
            picked << cdsCompany->valueAt(r, code).toString().trimmed();
    // Replaces the old string instead of adding to it. With "01;02;" coming in, rows 01 and 03
    // loaded and 03 ticked by hand, "01;03;" goes out: 02 has no row and drops out.
    PickedCompanies = admin::joinCodes(picked);
    accept();
}

} // namespace aq
