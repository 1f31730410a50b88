/*
 * Drives a wizard of four pages, steps 0 to 3, and supplies the bill-number table that its pages
 * can use. next() calls the handler of the current step, prior() goes back if backFrom allows it,
 * and showPage sets the panel, the texts and the buttons together. For the bill table,
 * buildBillTable creates the controls, applyBillSwitches and GetInvNo set them from the parameters
 * and the session's CommonVar, and storeTypedNumbers passes typed numbers back to it. The table
 * must be built before the other three run, as they use its controls unchecked.
 */
#include "MainFrm/counter/BillWizardFrm.h"

#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/counter/InvNoBlock.h"
#include "platform/dataset/ClientDataSet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <optional>

namespace aq {

namespace {
const QString kNextText = QStringLiteral("下一步");
const QString kFinishText = QStringLiteral("完成");
constexpr int kLastPage = 3;
} // namespace

TBillWizardFrm::TBillWizardFrm(TMainDM& dm, MessageSeam& messages, const BillTable& table, const Pages& pages,
                               QWidget* parent)
    : TWizardFrm(dm, messages, parent), m_caption(QStringLiteral("系统提示")), m_table(table), m_pages(pages) {
    actCancel->setVisible(true);
    bindAction(actNextStep, [this] { next(); });
    bindAction(actPriorStep, [this] { prior(); });
    // The wizard starts with no page to go back to; showPage shows the button from step 1 on.
    actPriorStep->setVisible(false);
}

QVBoxLayout* TBillWizardFrm::buildWelcome() {
    auto* l0 = new QVBoxLayout(Step0);
    auto* welcome = new QLabel(QString::fromUtf8(m_pages.page[0].hint), Step0);
    welcome->setWordWrap(true);
    l0->addWidget(welcome);
    return l0;
}

// Fills a box with a blank entry first, so that no choice is possible, then one entry per row:
// code "01 " with name "ABC" shows "01 ABC" and carries "01" as its data.
void TBillWizardFrm::fillCodes(QComboBox* box, const ClientDataSet& ds, const char* key, const char* name) {
    box->clear();
    box->addItem(QString(), QString());
    // An index of -1 stands for a closed dataset or an absent field. Without the key no rows are
    // added; without the name the code stands alone.
    const int k = ds.isActive() ? ds.fieldIndex(QString::fromLatin1(key)) : -1;
    const int n = ds.isActive() ? ds.fieldIndex(QString::fromLatin1(name)) : -1;
    const auto text = [&ds](int r, int f) { return ds.valueAt(r, f).toString().trimmed(); };
    for (int r = 0; k >= 0 && r < ds.recordCount(); ++r)
        box->addItem(text(r, k) + u' ' + (n >= 0 ? text(r, n) : QString()), text(r, k));
}

QVBoxLayout* TBillWizardFrm::buildBillPage() {
    auto* l2 = new QVBoxLayout(Step2);
    auto* pay = new QFormLayout;
    cbPayKind = new QComboBox(Step2);
    cbPayKind->addItems({QStringLiteral("现金"), QStringLiteral("转帐凭证"), QStringLiteral("银联卡")});
    pay->addRow(QStringLiteral("选择付款方式"), cbPayKind);
    l2->addLayout(pay);
    l2->addWidget(buildBillTable(Step2));
    return l2;
}

void TBillWizardFrm::next() {
    if (busy())
        return;
    // The last page is recognised by the button's text, so code that sets another text there also
    // changes what this step does.
    if (actNextStep->text() == kFinishText) {
        accept();
        return;
    }
    // No page is changed here; a step's handler has to move on itself once its checks pass.
    const int s = step();
    if (s == 0)
        next0();
    else if (s == 1)
        next1();
    else if (s == 2)
        next2();
}

void TBillWizardFrm::prior() {
    if (busy())
        return;
    const int s = step();
    // The range is tested first, so backFrom is asked only for steps 1 to 3 and can refuse the
    // move.
    if (s < 1 || s > kLastPage || !backFrom(s))
        return;
    // Going back from step 3 with backKeepsLastTexts set shows page 2 under the texts of page 3;
    // from other steps the texts are replaced.
    showPage(s - 1, !(s == kLastPage && m_pages.backKeepsLastTexts));
}

void TBillWizardFrm::showPage(int step, bool texts) {
    setStep(step);
    const Page::Panel panel = m_pages.page[step].panel;
    // KeepPanel leaves the panel as the page before had it, so the result depends on the way the
    // page was reached.
    if (RzPanel2 && panel != Page::KeepPanel)
        RzPanel2->setVisible(panel == Page::ShowPanel);
    if (texts)
        setPageTexts(step);
    actPriorStep->setVisible(step > 0);
    actNextStep->setText(step == kLastPage ? kFinishText : kNextText);
    // Only the first page resets this text; on later pages it stays as last set.
    if (step == 0)
        actCancel->setText(QStringLiteral("取消"));
}

void TBillWizardFrm::setPageTexts(int step) {
    const Page& p = m_pages.page[step];
    setTexts(QString::fromUtf8(p.title), QString::fromUtf8(p.header), QString::fromUtf8(p.hint));
}

QGroupBox* TBillWizardFrm::buildBillTable(QWidget* page) {
    auto* bills = new QGroupBox(QStringLiteral("票据"), page);
    auto* g = new QGridLayout(bills);
    int c = 0;
    for (const char* h : {"票据类型", "打印", "起始票号", "剩余票数"})
        g->addWidget(new QLabel(QString::fromUtf8(h), bills), 0, c++);
    // Takes the addresses of the member pointers, so one helper creates the widgets and stores
    // them in the members. A null tick leaves the print column empty.
    const auto line = [&](int row, QLabel* label, QCheckBox** tick, QLineEdit** cur, QLineEdit** left) {
        g->addWidget(label, row, 0);
        if (tick) {
            *tick = new QCheckBox(bills);
            g->addWidget(*tick, row, 1);
        }
        *cur = new QLineEdit(bills);
        (*cur)->setValidator(new QIntValidator(0, 99999999, *cur));
        g->addWidget(*cur, row, 2);
        *left = new QLineEdit(bills);
        (*left)->setReadOnly(true);
        g->addWidget(*left, row, 3);
    };
    lblWater = new QLabel(QStringLiteral("水费发票"), bills);
    line(1, lblWater, &chkWR, &edWRCurr, &edWRLeft);
    line(2, new QLabel(QStringLiteral("行政事业票据"), bills), &chkPR, &edPRCurr, &edPRLeft);
    line(3, new QLabel(QStringLiteral("公用事业票据"), bills), &chkWS, &edWSCurr, &edWSLeft);
    // Without a vatTick text the VAT row gets no tick box, which is why chkVAT is tested before
    // use.
    line(4, new QLabel(QStringLiteral("增值税票据"), bills), m_table.vatTick ? &chkVAT : nullptr, &edZZCurr, &edZZLeft);
    if (chkVAT)
        chkVAT->setText(QString::fromUtf8(m_table.vatTick));
    // The VAT number is display only, and storeTypedNumbers does not read it.
    edZZCurr->setReadOnly(true);
    return bills;
}

// Opens the parameter dataset on first use. A failed open, an empty set and an unknown name all
// give an invalid QVariant, so callers need no error handling of their own.
QVariant TBillWizardFrm::paramValue(const char* name) {
    ClientDataSet* params = m_dm.SY_Params;
    try {
        if (!params->isActive())
            params->open();
        if (params->isEmpty() || params->fieldIndex(QString::fromLatin1(name)) < 0)
            return QVariant();
        return params->fieldByName(QString::fromLatin1(name)).value();
    } catch (const std::exception&) {
        return QVariant();
    }
}

int TBillWizardFrm::param(const char* name) { return TMainDM::toInt(paramValue(name)); }

QString TBillWizardFrm::paramText(const char* name) { return TMainDM::toText(paramValue(name)); }

// A number box is open only when number management is on and its own parameter is not zero.
// storeTypedNumbers later reads this enabled state as the print flags, so the boxes must be set
// before it runs.
void TBillWizardFrm::applyBillSwitches() {
    const bool mng = invMng();
    edWRCurr->setEnabled(mng && param("TM_InvWR") != 0);
    edPRCurr->setEnabled(mng && param("TM_InvPR") != 0);
    edWSCurr->setEnabled(mng && param("TM_InvWS") != 0);
}

void TBillWizardFrm::GetInvNo() {
    CommonVar& v = m_dm.vars();
    // When there is nothing to show for water, the label and both boxes keep their present
    // contents.
    if (const auto shown = invno::waterShown(v)) {
        lblWater->setText(shown->label);
        edWRCurr->setText(QString::number(shown->current));
        edWRLeft->setText(QString::number(shown->left));
    }
    // The range is loaded before the ZZ values are read below, so the boxes do not show the values
    // from before the load.
    if (m_table.loadVatRange)
        LoadVATNo(m_dm, v.CurCompCode);
    edZZCurr->setText(QString::number(v.ZZInvCurr));
    edZZLeft->setText(QString::number(v.ZZInvLeft));
    edPRCurr->setText(QString::number(v.PRInvCurr));
    edPRLeft->setText(QString::number(v.PRInvLeft));
    edWSCurr->setText(QString::number(v.WSInvCurr));
    edWSLeft->setText(QString::number(v.WSInvLeft));
    const bool mng = invMng();
    // Management, the parameter and the stored print choice together decide both whether the tick
    // can be changed and whether it is set.
    const invno::Switch wr = invno::printSwitch(mng, param("TM_InvWR") != 0, v.InvPrintWR);
    const invno::Switch pr = invno::printSwitch(mng, param("TM_InvPR") != 0, v.InvPrintPR);
    const invno::Switch ws = invno::printSwitch(mng, param("TM_InvWS") != 0, v.InvPrintWS);
    chkWR->setEnabled(wr.enabled);
    chkWR->setChecked(wr.checked);
    chkPR->setEnabled(pr.enabled);
    chkPR->setChecked(pr.checked);
    chkWS->setEnabled(ws.enabled);
    chkWS->setChecked(ws.checked);
}

bool TBillWizardFrm::storeTypedNumbers() {
    // Without number management the typed numbers are not looked at, and the page may go on.
    if (!invMng())
        return true;
    CommonVar& v = m_dm.vars();
    // Blank or unreadable text gives no value, which keeps it apart from a typed 0.
    const auto typed = [](QLineEdit* e) -> std::optional<int> {
        bool ok = false;
        const int n = e->text().trimmed().toInt(&ok);
        return ok ? std::optional<int>(n) : std::nullopt;
    };
    invno::Typed t;
    t.water = typed(edWRCurr);
    t.administrative = typed(edPRCurr);
    t.publicUtility = typed(edWSCurr);
    t.printWater = edWRCurr->isEnabled();
    t.printAdministrative = edPRCurr->isEnabled();
    t.printPublicUtility = edWSCurr->isEnabled();
    // An empty text means the numbers were accepted; otherwise it is the reason, shown to the
    // user, and false tells the caller to stay.
    const QString refused = invno::setInvNo(v, t);
    if (!refused.isEmpty()) {
        m_msg.showMessage(m_caption, refused, MsgIcon::Information);
        return false;
    }
    return true;
}

// Each label is tested because a form may lack it; the texts of those present are still set.
void TBillWizardFrm::setTexts(const QString& title, const QString& header, const QString& body) {
    if (yuTitle)
        yuTitle->setText(title);
    if (rpHeader)
        rpHeader->setText(header);
    if (Label11)
        Label11->setText(body);
}

} // namespace aq
