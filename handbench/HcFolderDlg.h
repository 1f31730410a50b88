#pragma once
// CHcFolderDlg: the handheld folder chooser ("打开"): one list of the
// handheld's current folder, double click to move, Delete to delete, OK to
// take the folder and the selected name. HcFolderBrowser does the work.

#include "handbench/HcFolderBrowser.h"

#include <QDialog>

class QTreeWidget;

namespace hb {

class CHcFolderDlg : public QDialog {
    Q_OBJECT
public:
    explicit CHcFolderDlg(const HclinkApi& api, QWidget* parent = nullptr);

    HcFolderBrowser& browser() { return m_browser; }
    QTreeWidget* list() const { return m_list; }
    /// After OK: the folder and the name of the row last selected.
    QString result() const { return m_result; }

    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showRows();

    HcFolderBrowser m_browser;
    QTreeWidget* m_list;
    QString m_result;
};

} // namespace hb
