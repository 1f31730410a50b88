#pragma once
// TSY_ClearLogsDlgFrm: clears the operation log of one month or all of it
// ("清除日志"), after saving the rows as a backup file (client-dataset XML,
// ".log") in the backup folder and reading it back. The server removes
// exactly the rows that went into the backup (SY_ClearLogs) or nothing.
// Two states: ready ("确认") and finished ("完成"), from which both buttons
// close the dialog with OK.

#include "MainFrm/Common/DlgComFrm.h"

class QCheckBox;
class QLineEdit;
class QProgressBar;
class QRadioButton;
class QSpinBox;
class QToolButton;

namespace aq {

class ClientDataSet;
class MessageSeam;
class TMainDM;

class TSY_ClearLogsDlgFrm : public TDlgComFrm {
    Q_OBJECT
public:
    TSY_ClearLogsDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QSpinBox* seYear = nullptr;
    QSpinBox* seMonth = nullptr;
    QRadioButton* rbMonth = nullptr; ///< "按所属年月"
    QRadioButton* rbAll = nullptr;   ///< "清除所有日志"
    QCheckBox* cbBackup = nullptr;   ///< "备份到"
    QLineEdit* edFolder = nullptr;
    QToolButton* btnBrowse = nullptr;
    QProgressBar* Animate1 = nullptr; ///< runs while rows are removed
    ClientDataSet* cdsLogs = nullptr; ///< the rows of one clearing

    /// The backup written by the last clearing (empty: none).
    QString BackupFile;
    /// The rows the last clearing removed.
    qint64 Removed = 0;
    bool finished() const { return m_finished; }

    void okClicked();
    void cancelClicked();
    void browseClicked();

public slots:
    void reject() override;

private:
    /// A backup path in the folder that names no existing file.
    static QString freePath(const QString& folder, const QString& fileName);

    TMainDM& m_dm;
    MessageSeam& m_msg;
    bool m_finished = false;
};

} // namespace aq
