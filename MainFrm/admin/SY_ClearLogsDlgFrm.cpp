/*
 * Clears the log rows of one month, or all of them, in a fixed order: fetch them into cdsLogs,
 * write them to a file if a backup is wanted, read that file back and compare, then call
 * SY_ClearLogs with a summary of the fetched rows. The same summary serves the comparison and the
 * procedure call, so the backup and the removal refer to one set of rows. Once m_finished is set,
 * OK, Cancel and reject() all just close the dialog as accepted.
 */
#include "MainFrm/admin/SY_ClearLogsDlgFrm.h"

#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/admin/SY_LogsLogic.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetError.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>

namespace aq {

TSY_ClearLogsDlgFrm::TSY_ClearLogsDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TDlgComFrm(dm.vars(), parent), m_dm(dm), m_msg(messages) {
    setObjectName(QStringLiteral("SY_ClearLogsDlgFrm"));
    setWindowTitle(QStringLiteral("清除日志"));
    FormCreate();
    yuTitle->setText(QStringLiteral("清除日志前请导出备份..."));
    auto* grid = new QGridLayout(content);
    grid->addWidget(new QLabel(QStringLiteral("年份："), content), 0, 0);
    seYear = new QSpinBox(content);
    seYear->setRange(1900, 9999);
    seYear->setValue(QDate::currentDate().year());
    grid->addWidget(seYear, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("月份："), content), 0, 2);
    seMonth = new QSpinBox(content);
    seMonth->setRange(1, 12);
    grid->addWidget(seMonth, 0, 3);
    auto* choice = new QGroupBox(content);
    auto* choices = new QHBoxLayout(choice);
    rbMonth = new QRadioButton(QStringLiteral("按所属年月"), choice);
    rbAll = new QRadioButton(QStringLiteral("清除所有日志"), choice);
    rbMonth->setChecked(true);
    choices->addWidget(rbMonth);
    choices->addWidget(rbAll);
    grid->addWidget(choice, 1, 0, 1, 4);
    cbBackup = new QCheckBox(QStringLiteral("备份到"), content);
    cbBackup->setChecked(true);
    grid->addWidget(cbBackup, 2, 0);
    edFolder = new QLineEdit(content);
    grid->addWidget(edFolder, 2, 1, 1, 2);
    btnBrowse = new QToolButton(content);
    btnBrowse->setText(QStringLiteral("..."));
    grid->addWidget(btnBrowse, 2, 3);
    Animate1 = new QProgressBar(content);
    // An equal minimum and maximum makes Qt show a busy bar without a percentage, as no step count
    // is known.
    Animate1->setRange(0, 0);
    Animate1->setTextVisible(false);
    Animate1->setVisible(false);
    grid->addWidget(Animate1, 3, 0, 1, 4);
    grid->setRowStretch(4, 1);
    cdsLogs = new ClientDataSet(this);
    cdsLogs->setObjectName(QStringLiteral("cdsLogs"));
    resize(420, 260);

    // The folder is only created when a backup is written into it (on OK),
    // not while its name is being typed.
    edFolder->setText(AppSettings(dm.vars()).GetLogsDir());
    // Connections from the buttons to this dialog made earlier are removed, so that a click runs
    // only the handlers below.
    QObject::disconnect(BitBtn1, &QPushButton::clicked, this, nullptr);
    QObject::disconnect(BitBtn2, &QPushButton::clicked, this, nullptr);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { okClicked(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { cancelClicked(); });
    connect(btnBrowse, &QToolButton::clicked, this, [this] { browseClicked(); });
}

// Returns the plain name if it is free, otherwise puts -2, -3 and so on before the extension: with
// a.log and a-2.log present the result is a-3.log. The last four characters are cut off as the
// extension, so the name must end in ".log".
QString TSY_ClearLogsDlgFrm::freePath(const QString& folder, const QString& fileName) {
    const QDir dir(folder);
    QString path = dir.filePath(fileName);
    // Two clearings within one second would share a name: the second never
    // overwrites the first one's backup.
    const QString stem = fileName.chopped(4);
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dir.filePath(stem + u'-' + QString::number(n) + QStringLiteral(".log"));
    return path;
}

// Each early return and each error leaves m_finished unset, so the user can change the choices and
// press OK again.
void TSY_ClearLogsDlgFrm::okClicked() {
    if (m_finished) {
        done(QDialog::Accepted);
        return;
    }
    const bool backup = cbBackup->isChecked();
    const QString folder = edFolder->text().trimmed();
    if (backup && folder.isEmpty()) {
        ShowHint(m_msg, QStringLiteral(" 备份目录不存在！ "));
        return;
    }
    if (m_msg.ask(kHintCaption(), QStringLiteral("此操作不可逆转,确定本次操作吗?"), MsgButtons::OkCancel) !=
        MsgAnswer::Ok)
        return;
    const bool all = rbAll->isChecked();
    const int year = seYear->value();
    const int month = seMonth->value();
    // The destructor runs on every way out of okClicked, exceptions included, so neither the busy
    // bar nor a disabled OK button can be left behind.
    struct Running {
        TSY_ClearLogsDlgFrm& d;
        explicit Running(TSY_ClearLogsDlgFrm& dlg) : d(dlg) { d.Animate1->setVisible(true); }
        ~Running() {
            d.Animate1->setVisible(false);
            d.BitBtn1->setEnabled(true);
        }
    } running(*this);
    try {
        cdsLogs->close();
        cdsLogs->setConnection(&m_dm.connection());
        cdsLogs->setStatement(all ? QStringLiteral("SY_Logs.all") : QStringLiteral("SY_Logs.month"));
        cdsLogs->setParams(all ? QVariantMap() : logs::monthParams(year, month));
        cdsLogs->open();
        // With no rows to clear the method ends here: no backup, no server call, no message, and
        // the dialog stays ready.
        if (cdsLogs->isEmpty())
            return;
        BitBtn1->setEnabled(false);
        // Taken before the backup is written, so it describes the rows as fetched and not as the
        // file holds them.
        const logs::RowsSummary rows = logs::summarize(*cdsLogs);
        if (backup) {
            if (!QDir().mkpath(folder)) {
                ShowHint(m_msg, QStringLiteral(" 备份目录不存在！ "));
                return;
            }
            // The folder is remembered only once it exists, so a path that cannot be created never
            // becomes the next default.
            AppSettings(m_dm.vars()).SetLogsDir(folder);
            const QString path =
                freePath(folder, logs::backupFileName(all, year, month, QDateTime::currentDateTime()));
            cdsLogs->saveToFile(path, ClientDataSet::FileFormat::Xml);
            // Nothing is removed unless the file holds exactly these rows.
            ClientDataSet check;
            check.openFromPacket(logs::readBackup(path));
            if (!(logs::summarize(check) == rows))
                throw DataSetError(
                    DataSetError::Kind::File,
                    QStringLiteral("备份文件 %1 与要清除的日志不一致,没有清除任何日志!").arg(path));
            // Set only after the comparison; a backup that fails it leaves the former value.
            BackupFile = path;
        }
        // The first argument is 1 for all rows and 0 for one month, so clearing March 2024 starts
        // with 0, 2024, 3. Year and month are passed in both cases. The four summary values
        // identify the rows that were read.
        const CallResult r = m_dm.connection().callProcedure(
            QStringLiteral("SY_ClearLogs"), {all ? 1 : 0, year, month, rows.maxId, rows.count, rows.idSum, rows.digest});
        Removed = r.returnValue.toLongLong();
    } catch (const ConnectionLost&) {
        // A lost connection goes on to the caller instead of being shown as an ordinary error
        // here.
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
        return;
    }
    cdsLogs->close();
    // The guard would do this too, but only at the end of the method; here it happens before the
    // hint appears.
    Animate1->setVisible(false);
    BitBtn1->setEnabled(true);
    ShowHint(m_msg, QStringLiteral(" 本次操作完成 "));
    BitBtn1->setText(QStringLiteral("完成"));
    m_finished = true;
}

void TSY_ClearLogsDlgFrm::cancelClicked() {
    if (m_finished) {
        done(QDialog::Accepted);
        return;
    }
    if (m_msg.ask(kHintCaption(), QStringLiteral("确定要取消本次操作吗?"), MsgButtons::OkCancel) ==
        MsgAnswer::Ok)
        done(QDialog::Rejected);
}

// Qt sends Escape and the window's close button through reject(), so they get the same question as
// the Cancel button. cancelClicked ends with done(), which does not come back here.
void TSY_ClearLogsDlgFrm::reject() {
    cancelClicked();
}

void TSY_ClearLogsDlgFrm::browseClicked() {
    const QString folder = m_msg.getExistingDirectory(QStringLiteral("备份系统日志到..."), edFolder->text());
    // An empty result means no folder was chosen, and the typed one stays.
    if (!folder.isEmpty())
        edFolder->setText(folder);
}

} // namespace aq
