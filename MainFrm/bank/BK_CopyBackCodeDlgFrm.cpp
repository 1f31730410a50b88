/*
 * Asks for a target bank and company and hands both back as codes; the copying itself is left to
 * the caller. The banks are read once in the constructor, while the company list stays empty until
 * the caller fills it through addCompany, which has to happen before selectCompany can find
 * anything.
 */
#include "MainFrm/bank/BK_CopyBackCodeDlgFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/bank/BankWindowParts.h"
#include "platform/dataset/ClientDataSet.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>

namespace aq {

TBK_CopyBackCodeDlgFrm::TBK_CopyBackCodeDlgFrm(TMainDM& dm, QWidget* parent) : TDlgComFrm(dm.vars(), parent) {
    setObjectName(QStringLiteral("BK_CopyBackCodeDlgFrm"));
    setWindowTitle(QStringLiteral("另存为..."));
    FormCreate();
    Label11->setText(QStringLiteral("请选择目标公司、银行....."));
    auto* form = new QFormLayout(content);
    cmbBank = new QComboBox(content);
    cmbBank->setObjectName(QStringLiteral("cmbBank"));
    cmbCompany = new QComboBox(content);
    cmbCompany->setObjectName(QStringLiteral("cmbCompany"));
    form->addRow(QStringLiteral("复制到目标银行"), cmbBank);
    form->addRow(QStringLiteral("复制到目标公司"), cmbCompany);
    ClientDataSet banks;
    // A lost connection is passed on to the caller, but other errors leave the dialog usable with
    // whatever banks were added so far.
    try {
        bankwin::openBanks(dm, banks);
        const int code = banks.fieldIndex(QStringLiteral("BankCode"));
        const int name = banks.fieldIndex(QStringLiteral("BankName"));
        for (int r = 0; r < banks.recordCount(); ++r)
            cmbBank->addItem(banks.valueAt(r, name).toString().trimmed(), banks.valueAt(r, code).toString().trimmed());
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception&) {
        // No banks: OK copies nothing.
    }
}

void TBK_CopyBackCodeDlgFrm::addCompany(const QString& text, const QString& value) { cmbCompany->addItem(text, value); }

// A value not in the list leaves the current selection as it is; selectBank does the same.
void TBK_CopyBackCodeDlgFrm::selectCompany(const QString& value) {
    const int i = cmbCompany->findData(value);
    if (i >= 0)
        cmbCompany->setCurrentIndex(i);
}

void TBK_CopyBackCodeDlgFrm::selectBank(const QString& code) {
    const int i = cmbBank->findData(code);
    if (i >= 0)
        cmbBank->setCurrentIndex(i);
}

// With no entry selected, currentData is an invalid QVariant and the result is an empty string.
QString TBK_CopyBackCodeDlgFrm::bank() const { return cmbBank->currentData().toString(); }
QString TBK_CopyBackCodeDlgFrm::company() const { return cmbCompany->currentData().toString(); }

} // namespace aq
