/*
 * Shows the browser's rows in a one-column list and passes double clicks and the Delete key back
 * to it by row number. An item's top-level index equals its row in HcFolderBrowser, so showRows()
 * has to follow every browser call that refills the rows. The first listing is read in the
 * constructor, before the dialog appears.
 */
#include "handbench/HcFolderDlg.h"

#include "handbench/Icons.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace hb {

CHcFolderDlg::CHcFolderDlg(const HclinkApi& api, QWidget* parent) : QDialog(parent), m_browser(api)
{
    setObjectName(QStringLiteral("CHcFolderDlg"));
    setWindowTitle(QStringLiteral("打开"));
    m_list = new QTreeWidget(this);
    m_list->setProperty("controlId", 1082);
    m_list->setHeaderHidden(true);
    m_list->setColumnCount(1);
    m_list->setRootIsDecorated(false);
    m_list->header()->resizeSection(0, 90);
    m_list->installEventFilter(this);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // The index is taken before showRows() clears the list, which deletes the clicked item.
        m_browser.open(m_list->indexOfTopLevelItem(item));
        showRows();
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CHcFolderDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    resize(300, 320);

    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_browser.fill();
    QApplication::restoreOverrideCursor();
    showRows();
}

void CHcFolderDlg::showRows()
{
    m_list->clear();
    for (const HcFolderBrowser::Row& r : m_browser.rows()) {
        auto* item = new QTreeWidgetItem(m_list, QStringList(r.name));
        item->setIcon(0, QIcon(toolIcon(r.folder ? 145 : 146, 16)));
    }
}

void CHcFolderDlg::accept()
{
    // With no current item the index is -1, and the result is then the folder without a name.
    m_result = m_browser.result(m_list->indexOfTopLevelItem(m_list->currentItem()));
    QDialog::accept();
}

bool CHcFolderDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        m_browser.remove(m_list->indexOfTopLevelItem(m_list->currentItem()));
        showRows();
        // The key is consumed, so the tree does not handle it as well.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace hb
