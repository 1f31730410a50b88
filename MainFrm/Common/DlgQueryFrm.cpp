/*
 * Turns the list of TQueryFrm into a dialog: the constructor adds a title band above and a button
 * row below what the base constructor laid out. The buttons only accept or reject. FormCreate runs
 * the list's own creation before it fills the band.
 */
#include "MainFrm/Common/DlgQueryFrm.h"

#include "MainFrm/Common/WindowParts.h"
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
    // The cast is unchecked, so the base constructor must leave a QVBoxLayout on the window. Index
    // 0 puts the band on top; the footer is appended last.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    const FormSupport::TitleBand band =
        FormSupport::makeTitleBand(this, QStringLiteral("plTitle"), QStringLiteral("yuTitle"), dm.vars());
    plTitle = band.panel;
    yuTitle = band.title;
    Label11 = band.description;
    Image1 = band.image;
    layout->insertWidget(0, plTitle);

    const parts::ButtonRow footer = parts::makeButtonRow(this, QStringLiteral("plFooter"));
    plFooter = footer.row;
    Panel100 = footer.panel;
    const parts::OkCancel okCancel = parts::addOkCancel(Panel100);
    BitBtn1 = okCancel.ok;
    BitBtn2 = okCancel.cancel;
    layout->addWidget(plFooter);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TDlgQueryFrm::FormCreate() {
    TQueryFrm::FormCreate();
    // Copied once: a caption set after this call does not reach the band.
    yuTitle->setText(windowTitle());
}

void TDlgQueryFrm::dxDBGrid1CustomDrawCell(GridCellStyle& style) {
    // The list's striping (painted twice by the original, with the same result).
    TQueryFrm::dxDBGrid1CustomDrawCell(style);
}

} // namespace aq
