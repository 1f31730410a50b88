/*
 * Edits paper size, orientation and margins in millimetres, starting from a given PageSetup and
 * read back through pageSetup(). The paper list and the two size boxes follow each other: choosing
 * a paper fills the boxes, and editing a box selects the matching paper or the custom entry. Only
 * the boxes count for the result; the chosen paper's name is not returned.
 */
#include "platform/report/PageSetupDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace aq::report {

namespace {

// Sizes are in millimetres. An entry's position in kPapers is also its index in the combo box, so
// both must keep the same order.
struct Paper {
    const char* name;
    double width, height;
};
// The papers of the counter and the office; bill forms are custom sizes.
const Paper kPapers[] = {
    {"A4 (210×297)", 210, 297},         {"A5 (148×210)", 148, 210},     {"B5 (182×257)", 182, 257},
    {"Letter (216×279)", 215.9, 279.4}, {"连续纸 (241×280)", 241.3, 279.4}, {"二等分 (241×140)", 241.3, 139.7},
};

QDoubleSpinBox* mmBox(QWidget* parent, double max)
{
    auto* b = new QDoubleSpinBox(parent);
    b->setRange(0, max);
    b->setDecimals(1);
    b->setSingleStep(1);
    b->setSuffix(QStringLiteral(" mm"));
    return b;
}

} // namespace

PageSetupDialog::PageSetupDialog(const PageSetup& setup, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PageSetupDialog"));
    setWindowTitle(QStringLiteral("页面设置"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = new QVBoxLayout(this);

    auto* paperGroup = new QGroupBox(QStringLiteral("纸张"), this);
    auto* pf = new QFormLayout(paperGroup);
    paper = new QComboBox(paperGroup);
    paper->setObjectName(QStringLiteral("paper"));
    for (const Paper& p : kPapers)
        paper->addItem(QString::fromUtf8(p.name));
    // The custom entry comes after all papers, so its index equals std::size(kPapers);
    // paperChosen() and sizeEdited() both rely on that.
    paper->addItem(QStringLiteral("自定义"));
    paperWidth = mmBox(paperGroup, 5000);
    paperWidth->setMinimum(10);
    paperHeight = mmBox(paperGroup, 5000);
    paperHeight->setMinimum(10);
    pf->addRow(QStringLiteral("纸张大小:"), paper);
    pf->addRow(QStringLiteral("宽度:"), paperWidth);
    pf->addRow(QStringLiteral("高度:"), paperHeight);
    auto* orient = new QHBoxLayout;
    portrait = new QRadioButton(QStringLiteral("纵向"), paperGroup);
    landscape = new QRadioButton(QStringLiteral("横向"), paperGroup);
    orient->addWidget(portrait);
    orient->addWidget(landscape);
    pf->addRow(QStringLiteral("方向:"), orient);
    layout->addWidget(paperGroup);

    auto* marginGroup = new QGroupBox(QStringLiteral("页边距"), this);
    auto* mf = new QFormLayout(marginGroup);
    marginLeft = mmBox(marginGroup, 1000);
    marginTop = mmBox(marginGroup, 1000);
    marginRight = mmBox(marginGroup, 1000);
    marginBottom = mmBox(marginGroup, 1000);
    mf->addRow(QStringLiteral("左:"), marginLeft);
    mf->addRow(QStringLiteral("上:"), marginTop);
    mf->addRow(QStringLiteral("右:"), marginRight);
    mf->addRow(QStringLiteral("下:"), marginBottom);
    layout->addWidget(marginGroup);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The boxes clamp what they are given, so a width of 5 shows as 10. The signals are connected
    // only after the values are set, hence the one direct call of sizeEdited().
    paperWidth->setValue(setup.width);
    paperHeight->setValue(setup.height);
    (setup.landscape ? landscape : portrait)->setChecked(true);
    marginLeft->setValue(setup.margins.left());
    marginTop->setValue(setup.margins.top());
    marginRight->setValue(setup.margins.right());
    marginBottom->setValue(setup.margins.bottom());
    sizeEdited();
    // activated fires only on a choice by the user, so setCurrentIndex() in sizeEdited() does not
    // lead back into paperChosen().
    connect(paper, &QComboBox::activated, this, &PageSetupDialog::paperChosen);
    connect(paperWidth, &QDoubleSpinBox::valueChanged, this, &PageSetupDialog::sizeEdited);
    connect(paperHeight, &QDoubleSpinBox::valueChanged, this, &PageSetupDialog::sizeEdited);
}

void PageSetupDialog::paperChosen(int index)
{
    // The custom entry lands here and leaves the sizes as they are.
    if (index < 0 || index >= int(std::size(kPapers)))
        return;
    // Without the blockers, going from A4 to A5 would run sizeEdited() at 148 × 297, halfway
    // through, and flip the list to the custom entry.
    const QSignalBlocker bw(paperWidth);
    const QSignalBlocker bh(paperHeight);
    paperWidth->setValue(kPapers[index].width);
    paperHeight->setValue(kPapers[index].height);
}

void PageSetupDialog::sizeEdited()
{
    // Starts at the custom entry, which stays when nothing matches. The tolerance of 0.05 is half
    // of the boxes' last decimal. Width and height are not swapped: 210 × 297 selects A4, 297 ×
    // 210 the custom entry.
    int found = int(std::size(kPapers));
    for (int i = 0; i < int(std::size(kPapers)); ++i)
        if (std::abs(kPapers[i].width - paperWidth->value()) < 0.05
            && std::abs(kPapers[i].height - paperHeight->value()) < 0.05)
            found = i;
    paper->setCurrentIndex(found);
}

// Width and height are returned as entered, with the orientation as a separate flag; all three are
// set before size() is asked for the margin check.
PageSetup PageSetupDialog::pageSetup() const
{
    PageSetup s;
    s.width = paperWidth->value();
    s.height = paperHeight->value();
    s.landscape = landscape->isChecked();
    s.margins = QMarginsF(marginLeft->value(), marginTop->value(), marginRight->value(), marginBottom->value());
    // Margins that leave no room on the paper are dropped.
    const QSizeF size = s.size();
    // Opposite margins are dropped as a pair, and a sum equal to the paper counts as no room: on a
    // width of 210, 110 + 100 becomes 0 and 0, while 110 + 99 stays. The other pair is judged
    // separately.
    if (s.margins.left() + s.margins.right() >= size.width()) {
        s.margins.setLeft(0);
        s.margins.setRight(0);
    }
    if (s.margins.top() + s.margins.bottom() >= size.height()) {
        s.margins.setTop(0);
        s.margins.setBottom(0);
    }
    return s;
}

} // namespace aq::report
