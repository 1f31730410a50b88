/*
 * Builds the dialog for a style's title, company and flags, and converts between its widgets and
 * plain values. The company box is a copy of the owner's tab bar made once in the constructor, so
 * the tabs must be filled first and later tab changes do not reach an open dialog. The check boxes
 * sit in one list indexed by Flag, which the flag methods rely on. Nothing is saved here: the
 * caller sets the values, shows the dialog and reads them back.
 */
#include "MainFrm/Common/NewRepDlgfrm.h"

#include "MainFrm/Common/PrintDlgFrm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTabBar>
#include <QVBoxLayout>

namespace aq {

TNewRepDlgfrm::TNewRepDlgfrm(const CommonVar& vars, TPrintDlgFrm& owner, QWidget* parent) : TDlgComFrm(vars, parent)
{
    setObjectName(QStringLiteral("NewRepDlgfrm"));
    setWindowTitle(QStringLiteral("编辑样式"));
    Label11->setText(QStringLiteral("   请输入样式名称,是否为默认,打印前是否预览..."));
    auto* layout = new QVBoxLayout(content);
    auto* form = new QFormLayout;
    RepName = new QLineEdit(content);
    RepName->setObjectName(QStringLiteral("RepName"));
    RepName->setMaxLength(50);
    form->addRow(QStringLiteral("样式名称"), RepName);
    RzComboBox1 = new QComboBox(content);
    RzComboBox1->setObjectName(QStringLiteral("RzComboBox1"));
    form->addRow(QStringLiteral("所属公司"), RzComboBox1);
    layout->addLayout(form);
    RzCheckGroup1 = new QGroupBox(QStringLiteral("样式属性:"), content);
    RzCheckGroup1->setObjectName(QStringLiteral("RzCheckGroup1"));
    auto* grid = new QGridLayout(RzCheckGroup1);
    // The position is the meaning: entry 2 must stay ShowPrintDialog and entry 3 ShowProgress,
    // because flag() and setFlag() index the list by the Flag value.
    const QStringList items = {QStringLiteral("设为默认样式"), QStringLiteral("打印前预览"),
                               QStringLiteral("显示打印对话框"), QStringLiteral("显示打印进度"),
                               QStringLiteral("共享到服务器")};
    for (int i = 0; i < items.size(); ++i) {
        auto* c = new QCheckBox(items[i], RzCheckGroup1);
        c->setObjectName(QStringLiteral("RzCheckGroup1Item%1").arg(i));
        // Two columns: item 3 lands in row 1, column 1, and item 4 starts row 2.
        grid->addWidget(c, i / 2, i % 2);
        flags << c;
    }
    layout->addWidget(RzCheckGroup1);
    layout->addStretch(1);

    // FormCreate: the owner's tabs are the companies.
    QTabBar* tabs = owner.RzTabControl1;
    for (int i = 0; i < tabs->count(); ++i)
        RzComboBox1->addItem(tabs->tabText(i), tabs->tabData(i));
    RzComboBox1->setCurrentIndex(tabs->currentIndex());
    FormCreate();
    // Every flag in sight: the content area is as high as its controls.
    ScrollBox1->setMinimumHeight(content->sizeHint().height());
    resize(std::max(420, sizeHint().width()), sizeHint().height());
}

QString TNewRepDlgfrm::companyValue() const
{
    return RzComboBox1->currentData().toString();
}

void TNewRepDlgfrm::selectCompany(const QString& value)
{
    // A blank value becomes "null", the data of the shared tab. A value that no entry carries
    // leaves the selection as it was, which may still be the owner's current tab.
    const QString v = value.trimmed().isEmpty() ? QStringLiteral("null") : value.trimmed();
    const int i = RzComboBox1->findData(v);
    if (i >= 0)
        RzComboBox1->setCurrentIndex(i);
}

bool TNewRepDlgfrm::flag(Flag f) const { return flags.at(f)->isChecked(); }

void TNewRepDlgfrm::setFlag(Flag f, bool on) { flags.at(f)->setChecked(on); }

void TNewRepDlgfrm::setFlagsEnabled(bool enabled)
{
    for (QCheckBox* c : flags)
        c->setEnabled(enabled);
}

} // namespace aq
