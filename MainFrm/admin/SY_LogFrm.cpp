/*
 * Fills one list, cdsDetail, from two sources: a search in the database by actFindExecute() or a
 * backup file by actImportExecute(). m_backup records which of them is on screen, and
 * actDelExecute() refuses to delete while it is a backup. The search button and Enter in a text
 * field both end in actFindExecute(). Either source replaces the whole list with the controls
 * disabled and then calls cdsDetailAfterScroll() itself. Deleting and the other list behaviour
 * come from the base class.
 */
#include "MainFrm/admin/SY_LogFrm.h"

#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/admin/SY_ClearLogsDlgFrm.h"
#include "MainFrm/admin/SY_LogsDlgFrm.h"
#include "MainFrm/admin/SY_LogsLogic.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QPixmap>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace aq {

namespace {

// Function codes of the three commands. They are put on the actions as their codes and are also
// what CheckPower() is asked for.
constexpr int kDelete = 1003001;
constexpr int kClear = 1003002;
constexpr int kImport = 1003003;

} // namespace

TSY_LogFrm::TSY_LogFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TTreeQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("SY_LogFrm"));
    setWindowTitle(QStringLiteral("系统日志"));

    // The find panel above the list (in place of the fast search).
    pnlFind = new QGroupBox(Panel1);
    pnlFind->setObjectName(QStringLiteral("pnlFind"));
    auto* row = new QHBoxLayout(pnlFind);
    // Builds a caption and a text field in the search row. The event filter is what makes Enter in
    // the field start a search, see eventFilter().
    auto edit = [this, row](const QString& caption, int width) {
        row->addWidget(new QLabel(caption, pnlFind));
        auto* e = new QLineEdit(pnlFind);
        e->setMaximumWidth(width);
        e->installEventFilter(this);
        row->addWidget(e);
        return e;
    };
    edDesc = edit(QStringLiteral("信息内容"), 220);
    edFunCode = edit(QStringLiteral("功能代码"), 90);
    edUser = edit(QStringLiteral("操作员"), 90);
    auto date = [this, row](const QString& caption) {
        row->addWidget(new QLabel(caption, pnlFind));
        auto* d = new QDateEdit(pnlFind);
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        row->addWidget(d);
        return d;
    };
    deStart = date(QStringLiteral("起始日期"));
    deEnd = date(QStringLiteral("结束日期"));
    btnFind = new QPushButton(QStringLiteral("查找"), pnlFind);
    btnFind->setAutoDefault(false);
    row->addWidget(btnFind);
    row->addStretch(1);
    GroupBox1->hide();
    // The cast is not checked at run time: Panel1 must have a QVBoxLayout. Position 0 puts the
    // search row above everything else in the panel.
    static_cast<QVBoxLayout*>(Panel1->layout())->insertWidget(0, pnlFind);

    // The list opens empty; a find fills it.
    cdsDetail->setStatement(QStringLiteral("SY_Logs.find"));
    // The range starts as the single day of the login. The computer's date is used only when no
    // valid login date is set.
    const QDate today = dm.vars().LoginDate.isValid() ? dm.vars().LoginDate : QDate::currentDate();
    deStart->setDate(today);
    deEnd->setDate(today);
    cdsDetail->setParams(logs::dateParams(today, today));
    cdsDetail->setWhere(Condition::none());
    // The word is worked out from slType by the same function the detail dialog uses, so list and
    // dialog name a type alike. slType 2, for example, gives "警告" in both.
    cdsDetail->addCalculatedField(
        QStringLiteral("slTypeText"), FieldType::String,
        [](const RecordRef& r) -> QVariant {
            return TSY_LogsDlgFrm::typeText(r.value(QStringLiteral("slType")));
        },
        QStringLiteral("类型"));
    const int typeColumn = dxDBGrid1->addColumn(QStringLiteral("slTypeText"), QStringLiteral("类型"), 60);
    const auto picture = [&dm](const char* name) {
        return QIcon(QPixmap::fromImage(GetBmpRes(dm.vars(), QLatin1String(name))));
    };
    // By the word, so that the picture always agrees with it.
    dxDBGrid1->setColumnPictures(typeColumn, {{QStringLiteral("信息"), picture("Information")},
                                              {QStringLiteral("错误"), picture("Error")},
                                              {QStringLiteral("警告"), picture("Warning")}});
    // The footer counts over slLogID, the key of the list, and not over the calculated word shown
    // in this column.
    dxDBGrid1->setColumnFooter(typeColumn, SummaryKind::Count, QStringLiteral("共:#0 条"),
                               QStringLiteral("slLogID"));
    dxDBGrid1->addColumn(QStringLiteral("slDate"), QStringLiteral("日期/时间"), 140);
    dxDBGrid1->addColumn(QStringLiteral("slUserCode"), QStringLiteral("操作员"), 80);
    dxDBGrid1->addColumn(QStringLiteral("slFunCode"), QStringLiteral("功能代码"), 80);
    dxDBGrid1->addColumn(QStringLiteral("slSeteName"), QStringLiteral("工作站"), 100);
    dxDBGrid1->addColumn(QStringLiteral("slWorkIP"), QStringLiteral("IP地址"), 100);
    dxDBGrid1->addColumn(QStringLiteral("slDesc"), QStringLiteral("信息内容"), 320);
    dxDBGrid1->setColumnDisplayFormat(dxDBGrid1->columnByField(QStringLiteral("slDate")),
                                      QStringLiteral("yyyy-mm-dd hh:nn:ss"));
    dxDBGrid1->setShowFooter(true);
    dxDBGrid1->setPreviewField(QStringLiteral("slDesc"));
    dxDBGrid1->setKeyField(QStringLiteral("slLogID"));

    // The delete action belongs to the base class; the tag gives it this window's function code.
    actDel->setProperty("Tag", kDelete);
    // These commands make no sense for log entries. Switching them off here covers the start, and
    // SetActionsEnabled() keeps them off later.
    actNew->setEnabled(false);
    actNew->setVisible(false);
    actEdit->setEnabled(false);
    actEdit->setVisible(false);
    actCopy->setEnabled(false);
    actClear = makeAction("actClear", QStringLiteral("清除日志"), QStringLiteral("清除日志"), {}, kClear);
    actImport = makeAction("actImport", QStringLiteral("导入"), QStringLiteral("导入系统日志"), {}, kImport);
    actFind = makeAction("actFind", QStringLiteral("查找"), QStringLiteral("查找"));
    connect(actClear, &QAction::triggered, this, [this] { actClearExecute(); });
    connect(actImport, &QAction::triggered, this, [this] { actImportExecute(); });
    connect(actFind, &QAction::triggered, this, [this] { actFindExecute(); });
    connect(btnFind, &QPushButton::clicked, this, [this] { actFindExecute(); });
    ToolBar4->addActions({actDel, actClear, actImport});

    // Worked out once, when the window is created. Each opening of the clearing dialog starts from
    // this month, whatever was chosen in it before.
    const QDate month = logs::defaultClearMonth(dm.vars().LoginDate);
    ClearYear = month.year();
    ClearMonth = month.month();
    LogsDir = AppSettings(dm.vars()).GetLogsDir();
}

void TSY_LogFrm::FormShow() {
    TTreeQueryFrm::FormShow();
    // Hidden after the base class has done its part, so nothing done there on showing can bring
    // the panel back.
    Panel4->hide();
}

// Handles Enter, on the main keys and the keypad, in the three text fields. An empty or blank
// field brings its own prompt and keeps the focus, even if another field is filled; the search
// button has no such check and also searches by dates alone. Other keys and other widgets go to
// the base class.
bool TSY_LogFrm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            const std::pair<QLineEdit*, const char*> prompts[] = {{edDesc, "请输入要查找的内容!"},
                                                                  {edFunCode, "请输入要查找的功能代码!"},
                                                                  {edUser, "请输入要查找的操作员代码!"}};
            for (const auto& [e, prompt] : prompts) {
                if (watched != e)
                    continue;
                if (e->text().trimmed().isEmpty()) {
                    ShowHint(m_msg, QString::fromUtf8(prompt));
                    e->setFocus();
                } else {
                    actFindExecute();
                }
                // The key is used up here, so it triggers nothing else in the window.
                return true;
            }
        }
    }
    return TTreeQueryFrm::eventFilter(watched, event);
}

// Sets the connection, statement, parameters and condition anew each time, because the dataset may
// have been filled from a backup file in between. They are set while it is closed and take effect
// with open().
void TSY_LogFrm::actFindExecute() {
    cdsDetail->disableControls();
    try {
        cdsDetail->close();
        cdsDetail->setConnection(&m_dm.connection());
        cdsDetail->setStatement(QStringLiteral("SY_Logs.find"));
        cdsDetail->setParams(logs::dateParams(deStart->date(), deEnd->date()));
        cdsDetail->setWhere(logs::findCondition(edDesc->text(), edFunCode->text(), edUser->text()));
        cdsDetail->setReadOnly(false);
        cdsDetail->open();
        m_backup = false;
    } catch (const ConnectionLost&) {
        // The controls have to be enabled again on this way out too, since the throw skips the
        // call at the end.
        cdsDetail->enableControls();
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
    cdsDetail->enableControls();
    // Called by hand once the controls are back, after a failed search as well as after a
    // successful one.
    cdsDetailAfterScroll();
}

void TSY_LogFrm::actDelExecute() {
    // A backup read into the list is not the database: deleting its rows
    // could hit entries that now carry the same numbers.
    if (m_backup) {
        // The right is checked first, so the hint about the backup appears only to an operator who
        // may delete at all.
        if (CheckPower(m_dm, kDelete))
            ShowHint(m_msg, QStringLiteral("当前列表是导入的日志备份,不能删除!"));
        return;
    }
    TTreeQueryFrm::actDelExecute();
}

void TSY_LogFrm::dxDBGrid1DblClick() {
    // The dialog shows the current row, so there has to be one. It works on the list's own
    // dataset: stepping through entries there moves the current row here too.
    if (!cdsDetail->isActive() || cdsDetail->isEmpty())
        return;
    ShowDlg(m_msg, [this] { return new TSY_LogsDlgFrm(m_dm.vars(), *cdsDetail, this); });
}

void TSY_LogFrm::actClearExecute() {
    if (!CheckPower(m_dm, kClear))
        return;
    TSY_ClearLogsDlgFrm dlg(m_dm, m_msg, this);
    dlg.seYear->setValue(ClearYear);
    dlg.seMonth->setValue(ClearMonth);
    // The entry is written only when the dialog was accepted; closing it otherwise leaves no trace
    // in the log.
    if (m_msg.execDialog(dlg) == QDialog::Accepted)
        AddLog(m_dm, QString::number(kClear), QStringLiteral("清除日志"));
    // Read again whatever the result, so that the next import starts in the folder the settings
    // name now.
    LogsDir = AppSettings(m_dm.vars()).GetLogsDir();
}

void TSY_LogFrm::actImportExecute() {
    if (!CheckPower(m_dm, kImport))
        return;
    FileDialogSettings dialog{QStringLiteral(".log"), QStringLiteral("(*.log)日志文件|*.log"), LogsDir};
    const QString path = m_msg.getOpenFileName(QString(), dialog.initialDir, dialog.qtFilter());
    if (path.isEmpty())
        return;
    DataPacket rows;
    try {
        // The file is read completely before the list is touched. An unreadable file therefore
        // costs the operator nothing that is on screen.
        rows = logs::readBackup(path);
    } catch (const std::exception& e) {
        // The list keeps what it showed.
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
        return;
    }
    cdsDetail->disableControls();
    try {
        cdsDetail->close();
        cdsDetail->openFromPacket(rows);
        // Set after the packet is open. cdsDetailAfterOpen() clears the flag, so setting it
        // earlier could be undone by the opening itself.
        m_backup = true;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
    cdsDetail->enableControls();
    cdsDetailAfterScroll();
}

// The commands this list does not have stay off whatever the list's state.
void TSY_LogFrm::SetActionsEnabled(bool value) {
    // The base class goes first because it may switch the three actions on; the loop then has the
    // last word.
    TTreeQueryFrm::SetActionsEnabled(value);
    for (QAction* a : {actNew, actEdit, actCopy})
        a->setEnabled(false);
}

void TSY_LogFrm::dxDBGrid1CustomDrawCell(GridCellStyle& style) {
    TTreeQueryFrm::dxDBGrid1CustomDrawCell(style);
    // Only the type column is coloured, and a selected cell keeps the colours of the selection so
    // that it stays readable.
    if (style.selected || style.column != dxDBGrid1->columnByField(QStringLiteral("slTypeText")))
        return;
    // Taken from the row being drawn, which is usually not the dataset's current row. The numbers
    // are those of typeText(): 1 is an error, drawn red, and 2 a warning, drawn in a brownish
    // yellow; other values keep the normal colour.
    const int type =
        cdsDetail->valueAt(style.datasetRow, cdsDetail->fieldIndex(QStringLiteral("slType"))).toInt();
    if (type == 1)
        style.foreground = QColor(192, 0, 0);
    else if (type == 2)
        style.foreground = QColor(176, 112, 0);
}

} // namespace aq
