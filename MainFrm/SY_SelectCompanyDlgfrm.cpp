/*
 * Offers a list of companies in a grid and hands back the code and name of the row chosen. The
 * constructor only builds the widgets and names the query; the first show opens it, limited to
 * AllowedCompanies, so the caller must set that field before showing the dialog. Double click,
 * Return in the grid and the button all end in accept(), after which the caller reads chosenCode()
 * and chosenName().
 */
#include "MainFrm/SY_SelectCompanyDlgfrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "platform/common/Common.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetModel.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace aq {

TSY_SelectCompanyDlgfrm::TSY_SelectCompanyDlgfrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TDlgComFrm(dm.vars(), parent), m_dm(dm), m_msg(messages) {
    setObjectName(QStringLiteral("SY_SelectCompanyDlgfrm"));
    setWindowTitle(QStringLiteral("选择公司"));
    FormCreate();
    Label11->setText(QStringLiteral("请选择可以管理的子公司..."));
    auto* layout = new QVBoxLayout(content);
    GroupBox1 = new QGroupBox(QStringLiteral("请选要修改的区册"), content);
    auto* inner = new QVBoxLayout(GroupBox1);
    dxDBGrid3 = new QTableView(GroupBox1);
    dxDBGrid3->setObjectName(QStringLiteral("dxDBGrid3"));
    dxDBGrid3->setSelectionBehavior(QAbstractItemView::SelectRows);
    dxDBGrid3->setSelectionMode(QAbstractItemView::SingleSelection);
    dxDBGrid3->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dxDBGrid3->verticalHeader()->setVisible(false);
    dxDBGrid3->horizontalHeader()->setStretchLastSection(true);
    inner->addWidget(dxDBGrid3);
    layout->addWidget(GroupBox1);
    cdsAreaBook = new ClientDataSet(this);
    cdsAreaBook->setObjectName(QStringLiteral("cdsAreaBook"));
    cdsAreaBook->setStatement(QStringLiteral("SY_Company.choices"));
    m_model = new DataSetModel(cdsAreaBook, this);
    dxDBGrid3->setModel(m_model);
    // A double click on a list without a usable code leaves the dialog open.
    connect(dxDBGrid3, &QTableView::doubleClicked, this, [this] {
        if (!chosenCode().isEmpty())
            accept();
    });
    // Removes whatever this object had connected to the button's click before, so that
    // BitBtn1Click alone decides whether the dialog closes.
    QObject::disconnect(BitBtn1, &QPushButton::clicked, this, nullptr);
    connect(BitBtn1, &QPushButton::clicked, this, &TSY_SelectCompanyDlgfrm::BitBtn1Click);
    resize(420, 360);
}

void TSY_SelectCompanyDlgfrm::showEvent(QShowEvent* event) {
    TDlgComFrm::showEvent(event);
    // Showing the dialog again keeps the list and the selection of the first time.
    if (!m_shown)
        FormShow();
}

void TSY_SelectCompanyDlgfrm::FormShow() {
    m_shown = true;
    // The dataset is closed before its connection and condition change, which also allows FormShow
    // to be called again directly.
    cdsAreaBook->close();
    cdsAreaBook->setConnection(&m_dm.connection());
    // Each allowed code is matched whole, as a value of the condition.
    QVariantList codes;
    for (const QString& c : SetStringToStrings(AllowedCompanies, u";"))
        if (!c.trimmed().isEmpty())
            codes << c.trimmed();
    // Blank entries are dropped, so "01; 02;;" asks for 01 and 02. With no code left, an empty
    // in-list is avoided and a not-equal condition is used instead.
    cdsAreaBook->setWhere(codes.isEmpty() ? Condition::compare(QStringLiteral("coCompanyCode"), CondOp::Ne, QString())
                                          : Condition::in(QStringLiteral("coCompanyCode"), codes));
    cdsAreaBook->open();
    cdsAreaBook->fetchAll();
    cdsAreaBook->setDisplayLabel(QStringLiteral("coCompanyCode"), QStringLiteral("公司代码"));
    cdsAreaBook->setDisplayLabel(QStringLiteral("coCompanyName"), QStringLiteral("公司名称"));
    if (!cdsAreaBook->isEmpty())
        dxDBGrid3->selectRow(0);
}

QString TSY_SelectCompanyDlgfrm::chosenCode() const {
    if (!cdsAreaBook->isActive() || cdsAreaBook->isEmpty())
        return QString();
    // The grid's current row counts first; without one, the dataset's own current row is taken. A
    // negative row gives an empty text.
    const int row =
        dxDBGrid3->currentIndex().isValid() ? dxDBGrid3->currentIndex().row() : cdsAreaBook->currentRow();
    return row < 0 ? QString()
                   : cdsAreaBook->valueAt(row, cdsAreaBook->fieldIndex(QStringLiteral("coCompanyCode")))
                         .toString();
}

QString TSY_SelectCompanyDlgfrm::chosenName() const {
    if (!cdsAreaBook->isActive() || cdsAreaBook->isEmpty())
        return QString();
    const int row =
        dxDBGrid3->currentIndex().isValid() ? dxDBGrid3->currentIndex().row() : cdsAreaBook->currentRow();
    return row < 0 ? QString()
                   : cdsAreaBook->valueAt(row, cdsAreaBook->fieldIndex(QStringLiteral("coCompanyName")))
                         .toString();
}

// Compares without regard to case and stops at the first match. When nothing matches, the
// selection stays as it was.
bool TSY_SelectCompanyDlgfrm::selectCompany(const QString& code) {
    const int col = cdsAreaBook->fieldIndex(QStringLiteral("coCompanyCode"));
    for (int r = 0; r < cdsAreaBook->recordCount(); ++r) {
        if (cdsAreaBook->valueAt(r, col).toString().compare(code, Qt::CaseInsensitive) == 0) {
            // chosenCode() reads the current index and not the highlighted row, so both are set.
            dxDBGrid3->setCurrentIndex(m_model->index(r, 0));
            dxDBGrid3->selectRow(r);
            return true;
        }
    }
    return false;
}

void TSY_SelectCompanyDlgfrm::BitBtn1Click() {
    // The button refuses only a closed or empty list; otherwise it accepts the current row.
    if (!cdsAreaBook->isActive() || cdsAreaBook->isEmpty()) {
        ShowHint(m_msg, QStringLiteral("请选择要管理的公司！"));
        return;
    }
    accept();
}

bool TSY_SelectCompanyDlgfrm::FormKeyDown(QKeyEvent* event) {
    const int key = event->key();
    // Return confirms only while the grid has the focus; in other cases the base class handles the
    // key.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && focusWidget() == dxDBGrid3 &&
        !chosenCode().isEmpty()) {
        accept();
        return true;
    }
    return TDlgComFrm::FormKeyDown(event);
}

} // namespace aq
