#pragma once
// TSY_LogFrm: the system log window ("系统日志"): finds operation log entries
// by date range, text, function code and operator (newest first), shows one
// in a detail dialog, deletes ticked entries, clears a month or everything
// after a backup (TSY_ClearLogsDlgFrm), and reads a backup file back into
// the list, writing nothing.

#include "MainFrm/Common/TreeQueryFrm.h"

class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace aq {

class TSY_LogFrm : public TTreeQueryFrm {
    Q_OBJECT
public:
    TSY_LogFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QGroupBox* pnlFind = nullptr;
    QLineEdit* edDesc = nullptr;    ///< "信息内容"
    QLineEdit* edFunCode = nullptr; ///< "功能代码"
    QLineEdit* edUser = nullptr;    ///< "操作员"
    QDateEdit* deStart = nullptr;   ///< "起始日期"
    QDateEdit* deEnd = nullptr;     ///< "结束日期"
    QPushButton* btnFind = nullptr; ///< "查找"

    QAction* actClear = nullptr;  ///< "清除日志" 1003002
    QAction* actImport = nullptr; ///< "导入" 1003003
    QAction* actFind = nullptr;   ///< "查找"

    /// The clearing dialog's preset year and month (the month before the login).
    int ClearYear = 0;
    int ClearMonth = 0;
    /// Where backups are written and read (the setting LogsDir).
    QString LogsDir;

    /// True while the list shows a backup file instead of the database.
    bool showsBackup() const { return m_backup; }

    void FormShow() override;
    /// Any open from the server (the find, the find dialog) shows the database again.
    void cdsDetailAfterOpen() override { m_backup = false; }
    void SetActionsEnabled(bool value) override;
    void actDelExecute() override;
    void actRefreshExecute() override {}
    void dxDBGrid1DblClick() override;
    void actFindExecute();
    void actClearExecute();
    void actImportExecute();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    /// Errors and warnings stand out by the colour of their type.
    void dxDBGrid1CustomDrawCell(GridCellStyle& style) override;

private:
    bool m_backup = false;
};

} // namespace aq
