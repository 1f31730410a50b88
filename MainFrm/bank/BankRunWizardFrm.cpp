/*
 * Builds the choices page, keeps header and status in step with the page index, and loads a report
 * procedure's answer into cdsList. Busy and setStatus belong together: setStatus lets Qt handle
 * events in the middle of a run, and m_busy with the disabled actions keeps them from starting
 * another step. Rows for the server are queued in Pages and go out in batches, so a run must
 * finish with send(). shown() turns failures into messages but rethrows a lost connection.
 */
#include "MainFrm/bank/BankRunWizardFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFormLayout>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QTabWidget>

namespace aq {

TBankRunWizardFrm::TBankRunWizardFrm(TMainDM& dm, MessageSeam& messages, const char* picture,
                                     QList<const char*> headers, QList<const char*> hints, QWidget* parent)
    : TWizardFrm(dm, messages, parent), m_picture(QString::fromLatin1(picture)), m_headers(std::move(headers)),
      m_hints(std::move(hints)) {
    // Page 0: the run.
    m_choices = new QFormLayout(Step0);
    cmbBank = bankrun::makeBankBox(Step0, QStringLiteral("cmbBank"));
    m_choices->addRow(QStringLiteral("银行代码:"), cmbBank);
    dxDateEdit1 = dateBox(Step0, "dxDateEdit1");
    m_choices->addRow(QStringLiteral("作帐日期:"), dxDateEdit1);
    RzRadioGroup1 =
        new bankrun::RadioGroup(Step0, QStringLiteral("RzRadioGroup1"), QStringLiteral("帐户类型:"), bankrun::accountKinds());
    m_choices->addRow(RzRadioGroup1->box());

    cdsList = new ClientDataSet(this);
    cdsList->setObjectName(QStringLiteral("cdsList"));
    // The base class's detail dataset and cdsList are one and the same object.
    dsDetail = cdsList;
    dxDBGrid1 = new DBGrid(this);
    dxDBGrid1->setObjectName(QStringLiteral("dxDBGrid1"));
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);

    actCancel->setVisible(true);
    bindAction(actPriorStep, [this] { actPriorStepExecute(); });
}

QDateEdit* TBankRunWizardFrm::dateBox(QWidget* parent, const char* name) {
    auto* d = new QDateEdit(parent);
    d->setObjectName(QString::fromLatin1(name));
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return d;
}

// Values that need the session or the server are set here rather than in the constructor. A
// picture that does not load leaves Image3 as it was.
void TBankRunWizardFrm::FormCreate() {
    TWizardFrm::FormCreate();
    const CommonVar& v = m_dm.vars();
    dxDateEdit1->setDate(v.LoginDate);
    bankrun::fillBanks(m_dm, *cmbBank);
    QImage picture;
    LoadJpegRes(v, m_picture, picture);
    if (!picture.isNull() && Image3)
        Image3->setPixmap(QPixmap::fromImage(picture));
}

int TBankRunWizardFrm::page() const { return RzPageControl1->currentIndex(); }

void TBankRunWizardFrm::showPage(int p) {
    RzPageControl1->setCurrentIndex(p);
    // value() gives null for a page beyond the list, which shows as an empty header.
    rpHeader->setText(QString::fromUtf8(m_headers.value(p)));
    if (const char* hint = m_hints.value(p))
        lblStatus->setText(QString::fromUtf8(hint));
}

void TBankRunWizardFrm::actPriorStepExecute() {
    // The flag is tested as well as the disabled action, because setStatus handles events while a
    // run is still going.
    if (m_busy || page() == 0)
        return;
    showPage(page() - 1);
    // The page returned to has another one after it, so the button goes back to its "next"
    // caption.
    actNextStep->setText(QStringLiteral("下一步"));
}

void TBankRunWizardFrm::setStatus(const QString& text, int percent) {
    lblStatus->setText(text);
    ProgressBar1->setValue(qBound(0, percent, 100));
    // Pending events every few hundredths of a second: the status and the
    // progress stay current without a repaint for every row, which would
    // cost more than the row itself.
    if (!m_sinceEvents.isValid() || m_sinceEvents.elapsed() >= kEventsEveryMs) {
        QCoreApplication::processEvents();
        m_sinceEvents.start();
    }
}

// Multiplying by 100.0 keeps the fraction for rounding: 1 of 3 gives 33, 2 of 3 gives 67. A count
// of zero gives 0 instead of a division by zero.
int TBankRunWizardFrm::percentOf(int done, int count) { return count > 0 ? qRound(done * 100.0 / count) : 0; }

QString TBankRunWizardFrm::bank() const { return bankrun::bankOf(*cmbBank); }

// The constant false lets a check end in "|| refuseChoice(...)", as requireBank does.
bool TBankRunWizardFrm::refuseChoice(const QString& text) {
    ShowHint(m_msg, text);
    cmbBank->setFocus();
    return false;
}

bool TBankRunWizardFrm::requireBank() {
    return !bank().isEmpty() || refuseChoice(QStringLiteral("请选择银行代码!"));
}

bool TBankRunWizardFrm::shown(const std::function<void()>& work) {
    try {
        work();
        return true;
    } catch (const ConnectionLost&) {
        // Caught ahead of the general handler, so that the caller's remaining steps do not run on
        // without a server.
        throw;
    } catch (const std::exception& e) {
        ShowPlain(m_msg, exceptionText(e));
        return false;
    }
}

bool TBankRunWizardFrm::openList(const QString& procedure, const QVariantList& arguments) {
    return shown([&] {
        // Called before the close, so a refused procedure leaves the earlier rows in place.
        const CallResult r = m_dm.connection().callProcedure(procedure, arguments);
        cdsList->close();
        cdsList->openFromPacket(r.data);
        cdsList->setReadOnly(true);
    });
}

// Sends as soon as kPageRows rows are waiting. A last, partly filled page stays queued until the
// caller calls send(); the destructor does not do it.
void TBankRunWizardFrm::Pages::add(PageRow row) {
    m_rows << std::move(row);
    if (m_rows.size() >= TMainDM::kPageRows)
        send();
}

void TBankRunWizardFrm::Pages::send() {
    if (m_rows.isEmpty())
        return;
    // The queue is emptied before the call, so a refused page is not sent again with the next
    // rows. Exceptions other than ServerError leave through here.
    const QList<PageRow> rows = std::exchange(m_rows, {});
    try {
        m_wizard.m_dm.runPage(m_functionCode, rows);
    } catch (const ServerError& e) {
        ShowPlain(m_wizard.m_msg, e.message());
    }
}

// Create it as a local object around the work. It must not be nested: the inner destructor enables
// the controls and clears m_busy without regard to an outer one.
TBankRunWizardFrm::Busy::Busy(TBankRunWizardFrm& wizard) : m_wizard(wizard) {
    m_wizard.m_busy = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (QAction* a : {m_wizard.actNextStep, m_wizard.actPriorStep, m_wizard.actCancel})
        a->setEnabled(false);
    m_wizard.dxDBGrid1->setEnabled(false);
}

TBankRunWizardFrm::Busy::~Busy() {
    for (QAction* a : {m_wizard.actNextStep, m_wizard.actPriorStep, m_wizard.actCancel})
        a->setEnabled(true);
    m_wizard.dxDBGrid1->setEnabled(true);
    QApplication::restoreOverrideCursor();
    m_wizard.m_busy = false;
}

} // namespace aq
