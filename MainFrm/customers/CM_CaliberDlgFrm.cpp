/*
 * Builds the edit form for one row of the CM_Caliber statement and gives a new row its starting
 * values. Inputs appear in the order in which the constructor adds them, each tied to the field it
 * names. Text fields go through the base's addEdit, while the four consumption and size fields go
 * through addNumber, which can show a unit beside the box.
 */
#include "MainFrm/customers/CM_CaliberDlgFrm.h"

#include "platform/common/Decimal.h"
#include "platform/dataset/ClientDataSet.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace aq {

TCM_CaliberDlgFrm::TCM_CaliberDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : custfiles::TCodeDlg(dm, messages, parent) {
    setObjectName(QStringLiteral("CM_CaliberDlgFrm"));
    setWindowTitle(QStringLiteral("仪表型号"));
    setProperty("Tag", 2005);
    setStatement(QStringLiteral("CM_Caliber"));
    addEdit(QStringLiteral("CaliberCode"), QStringLiteral("型号代码"));
    addEdit(QStringLiteral("CaliberName"), QStringLiteral("型号名称"));
    addNumber(QStringLiteral("Diameter"), QStringLiteral("表径规格"), QStringLiteral("公分"));
    addNumber(QStringLiteral("MaxTon"), QStringLiteral("最大示值"), QStringLiteral("度"));
    addNumber(QStringLiteral("PegTon"), QStringLiteral("固定消费"), QString());
    addNumber(QStringLiteral("MinTon"), QStringLiteral("最低消费"), QStringLiteral("度"));
    addEdit(QStringLiteral("CaliberDesc"), QStringLiteral("说    明"));
    setFooter(QStringLiteral("定义仪表的表径规格，最大示值，最低消费，示值倍率..."));
}

void TCM_CaliberDlgFrm::addNumber(const QString& field, const QString& label, const QString& unit) {
    auto* row = new QWidget(content);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto* e = new QLineEdit(row);
    e->setObjectName(field);
    h->addWidget(e, 1);
    // PegTon passes an empty unit, so its row holds the edit alone; MaxTon gets 度 after it.
    if (!unit.isEmpty())
        h->addWidget(new QLabel(unit, row));
    form->addRow(label, row);
    bindField(e, field, label);
}

void TCM_CaliberDlgFrm::newRecord() {
    FDataSet->fieldByName(QStringLiteral("MinTon")).setValue(0);
    FDataSet->fieldByName(QStringLiteral("PegTon")).setValue(0);
    // Decimal is not a type QVariant converts implicitly, hence fromValue; the zeros above can be
    // passed as plain integers.
    FDataSet->fieldByName(QStringLiteral("Multiple")).setValue(QVariant::fromValue(Decimal(1)));
    FDataSet->fieldByName(QStringLiteral("Monitor")).setValue(false);
}

} // namespace aq
