#include "MainFrm/Common/DlgQueryFrm.h"

#include "MainFrm/MainDM.h"
#include "platform/grid/DBGrid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace aq {

TDlgQueryFrm::TDlgQueryFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent) : TQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("DlgQueryFrm"));
    setDialogBehaviour();
    resize(760, 500);
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    const FormSupport::TitleBand band =
        FormSupport::makeTitleBand(this, QStringLiteral("plTitle"), QStringLiteral("yuTitle"), dm.vars());
    plTitle = band.panel;
    yuTitle = band.title;
    Label11 = band.description;
    Image1 = band.image;
    layout->insertWidget(0, plTitle);

    plFooter = new QFrame(this);
    plFooter->setObjectName(QStringLiteral("plFooter"));
    plFooter->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(plFooter);
    row->addStretch(1);
    Panel100 = new QFrame(plFooter);
    Panel100->setObjectName(QStringLiteral("Panel100"));
    auto* buttons = new QHBoxLayout(Panel100);
    buttons->setContentsMargins(0, 0, 0, 0);
    BitBtn1 = new QPushButton(QStringLiteral("确认"), Panel100);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setAutoDefault(false);
    BitBtn2 = new QPushButton(QStringLiteral("取消"), Panel100);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setAutoDefault(false);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    row->addWidget(Panel100);
    layout->addWidget(plFooter);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TDlgQueryFrm::FormCreate() {
    TQueryFrm::FormCreate();
    yuTitle->setText(windowTitle());
}

void TDlgQueryFrm::dxDBGrid1CustomDrawCell(GridCellStyle& style) {
    // The list's striping (painted twice by the original, with the same result).
    TQueryFrm::dxDBGrid1CustomDrawCell(style);
}

} // namespace aq
