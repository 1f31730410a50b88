/*
 * Edits one meter state and brings its handheld code to a single spelling before the record is
 * posted.
 */
#include "MainFrm/reading/RE_StatesDlgFrm.h"

#include "platform/dataset/ClientDataSet.h"

#include <QLineEdit>

namespace aq {

// Only a whole number of 0 or more is rewritten: " 01 " becomes "1" and "00" becomes "0", while
// "-1", "A1" and an empty code are just trimmed.
QString normalizedHandheldCode(const QString& code) {
    const QString t = code.trimmed();
    bool ok = false;
    const int n = t.toInt(&ok);
    return ok && n >= 0 ? QString::number(n) : t;
}

TRE_StatesDlgFrm::TRE_StatesDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : custfiles::TCodeDlg(dm, messages, parent) {
    setObjectName(QStringLiteral("RE_StatesDlgFrm"));
    setWindowTitle(QStringLiteral("水表状态"));
    setStatement(QStringLiteral("RE_States"));
    addEdit(QStringLiteral("StateCode"), QStringLiteral("状态代码"), 20);
    addEdit(QStringLiteral("StateName"), QStringLiteral("状态名称"), 50);
    htCodeEdit = addEdit(QStringLiteral("HTCode"), QStringLiteral("对应代码"), 2);
    htCodeEdit->setToolTip(QStringLiteral("抄表机对应代码"));
    addEdit(QStringLiteral("StateDesc"), QStringLiteral("说    明"), 200);
    setFooter(QStringLiteral("    定义水表的状态..."));
}

void TRE_StatesDlgFrm::actPostExecute() {
    // Done in the edit before the base call, so that the post works with the rewritten text.
    htCodeEdit->setText(normalizedHandheldCode(htCodeEdit->text()));
    custfiles::TCodeDlg::actPostExecute();
}

void TRE_StatesDlgFrm::newRecord() {
    FDataSet->fieldByName(QStringLiteral("FixFlag")).setValue(0);
}

} // namespace aq
