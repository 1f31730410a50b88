/*
 * Leads the operator through closing a period in two steps. The first asks the server for counts
 * of unfinished meter readings, charges and business forms, writes a line for each and counts the
 * problems; a run with no problem that was not cancelled moves on to the second step. That step
 * sends one server call to close the period and reopens the shared current period dataset. One
 * button drives all this, its action depending on the step and, at the end, on its own text. The
 * check loop handles window events between rows, so a cancel can set the flag that ends it.
 */
#include "MainFrm/admin/SY_MonthCheckWizardFrm.h"

#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/MainDM.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDateTime>
#include <QFormLayout>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace aq {

namespace {

// `found` ends with an open bracket that the count and a fixed ending complete, as in
// "存在:[3]笔记录未审核!", while `done` is a whole line. Texts added to the table must keep that form.
struct OrderTexts {
    const char* table;
    const char* found;
    const char* done;
};
constexpr OrderTexts kOrderTexts[] = {
    {"CM_EditInfo", "检查发现用户档案变更表单，存在:[", "用户档案变更表单数据审核完成!"},
    {"CM_MeCancel", "检查发现销户表单，存在:[", "用户销户表单数据审核完成!"},
    {"CM_MeChange", "检查发现用户换表表单，存在:[", "用户换表数据审核完成!"},
    {"CM_MeReMove", "检查发现用户拆表表单，存在:[", "用户拆表数据审核完成!"},
    {"CM_MeReSetup", "检查发现复装业务表单，存在:[", "用户复装业务表单数据审核完成!"},
    {"CM_KindChanges", "检查发现单价类型变更业务表单，存在:[", "用户单价类型变更表单数据审核完成!"},
    {"CM_Transfers", "检查发现用户过户业务表单，存在:[", "用户过户表单数据审核完成!"},
    {"CH_LFDerates", "检查发现违约金减免业务表单，存在:[", "用户违约金减免业务表单数据审核完成!"}};

// Table names match regardless of case. For a table without an entry the answer is null, and the
// caller builds the line from the name in the row.
const OrderTexts* orderTexts(const QString& table) {
    for (const OrderTexts& t : kOrderTexts)
        if (table.compare(QLatin1String(t.table), Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

} // namespace

TSY_MonthCheckWizardFrm::TSY_MonthCheckWizardFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TWizardFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("SY_MonthCheckWizardFrm"));
    setWindowTitle(QStringLiteral("月结向导"));
    setProperty("Tag", 1016005);
    rpHeader->setText(QStringLiteral("数据检查"));

    auto* check = new QVBoxLayout(Step0);
    lblCheck = new QLabel(QStringLiteral("    检查数据是对系统所有抄表记录、收费记录、票据信息、业务表单数据进行检查."), Step0);
    lblCheck->setWordWrap(true);
    check->addWidget(lblCheck);
    ProgressBar1 = new QProgressBar(Step0);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    check->addWidget(ProgressBar1);
    Memo1 = new QPlainTextEdit(Step0);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    check->addWidget(Memo1, 1);

    auto* close = new QVBoxLayout(Step1);
    lblClose = new QLabel(QStringLiteral("　　月结前请所有客户端退出本系统,月结进行中也不要操作任何业务数据."), Step1);
    lblClose->setWordWrap(true);
    close->addWidget(lblClose);
    auto* form = new QFormLayout;
    deEndDate = new QDateEdit(Step1);
    deEndDate->setObjectName(QStringLiteral("deEndDate"));
    deEndDate->setCalendarPopup(true);
    deEndDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    form->addRow(QStringLiteral("结束日期"), deEndDate);
    close->addLayout(form);
    Memo2 = new QPlainTextEdit(Step1);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setReadOnly(true);
    close->addWidget(Memo2, 1);

    actCancel->setVisible(true);
    // The button's action is bound here to the function that serves both steps.
    bindAction(actNextStep, [this] { actNextStepExecute(); });
    actPriorStep->setEnabled(false);
}

// An invalid date, such as one from an empty field, is replaced by today's.
void TSY_MonthCheckWizardFrm::setEndDate(const QDate& date) {
    deEndDate->setDate(date.isValid() ? date : QDate::currentDate());
}

void TSY_MonthCheckWizardFrm::FormCreate() {
    TWizardFrm::FormCreate();
    QImage picture;
    LoadBmpRes(m_dm.vars(), QStringLiteral("Re_Dwon"), picture);
    // Without a loaded picture or an image label, the wizard's image is left as it is.
    if (!picture.isNull() && Image3)
        Image3->setPixmap(QPixmap::fromImage(picture));
}

// A leading "]" marks a line that gets the time: "]开始检查数据" becomes "AT:2024-03-05 14:30]开始检查数据".
// Other lines are added unchanged.
void TSY_MonthCheckWizardFrm::addLine(QPlainTextEdit* memo, const QString& text) {
    memo->appendPlainText(text.startsWith(u']')
                              ? QStringLiteral("AT:") +
                                    QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm")) + text
                              : text);
}

// Handles waiting window events first, as the check loop would otherwise keep a click on cancel
// from arriving until it ended. After a cancel the buttons are enabled so that the check can be
// started again.
bool TSY_MonthCheckWizardFrm::cancelled() {
    QCoreApplication::processEvents();
    if (m_cancel) {
        actNextStep->setEnabled(true);
        actPriorStep->setEnabled(true);
    }
    return m_cancel;
}

void TSY_MonthCheckWizardFrm::actNextStepExecute() {
    // The text is the sign that the closing is done: runClose sets it as its last stage. Changing
    // the wording there without changing it here would make the button start the closing again.
    if (actNextStep->text() == QStringLiteral("完成")) {
        accept();
        return;
    }
    if (step() == 0)
        runChecks();
    else
        runClose();
}

// Gets all counts in one server call, then walks the three groups in turn. A cancel ends the
// current group and skips the rest. The flags are reset at the start, so an earlier cancel or
// problem count does not carry over into a new run.
void TSY_MonthCheckWizardFrm::runChecks() {
    actNextStep->setEnabled(false);
    Memo1->clear();
    addLine(Memo1, QStringLiteral("]开始检查数据"));
    m_running = true;
    m_finished = false;
    m_cancel = false;
    m_problems = 0;
    addLine(Memo1, QStringLiteral("]开始检查抄表数据"));
    DataPacket items;
    try {
        items = m_dm.connection()
                    .callProcedure(QStringLiteral("SY_MonthCheckCounts"), {PeriodCompCode, PeriodYearMonth.toInt()})
                    .data;
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        // Nothing was checked: that is a problem, not a clean period.
        addLine(Memo1, QStringLiteral("数据库错误：") + exceptionText(e));
        // With no rows to walk, this one count is what keeps the wizard from moving on to the
        // closing.
        ++m_problems;
    }
    // Column 0 of a row holds its group: 1 for books, 2 for collectors, 3 for forms. The code
    // below takes the table name from column 1, the displayed name from column 2 and the count
    // from column 3.
    auto ofKind = [&](int kind) {
        QList<Row> out;
        for (const Row& r : items.rows)
            if (r.value(0).toInt() == kind)
                out << r;
        return out;
    };
    const QList<Row> books = ofKind(1), collectors = ofKind(2), orders = ofKind(3);
    bool stopped = false;
    auto walk = [&](const QList<Row>& rows, const std::function<void(const Row&)>& line) {
        ProgressBar1->setValue(0);
        // The cancel test follows each line, so the row in hand is still reported. Three rows move
        // the bar to 33, 67 and 100; an empty group leaves it at 0 and never divides by the size.
        for (int i = 0; i < rows.size() && !stopped; ++i) {
            line(rows[i]);
            if (cancelled()) {
                stopped = true;
                break;
            }
            ProgressBar1->setValue(qRound((i + 1) * 100.0 / rows.size()));
        }
    };
    walk(books, [&](const Row& r) {
        const int n = r.value(3).toInt();
        if (n > 0) {
            addLine(Memo1, QStringLiteral("检查发现区册:[%1]存在:[%2]笔抄表数据未签发!").arg(r.value(2).toString()).arg(n));
            // Counts the book, not its readings: a book with 3 open readings and a collector with
            // 1 open charge make 2 problems.
            ++m_problems;
        } else {
            addLine(Memo1, QStringLiteral("区册:[%1]抄表数据签发完成!").arg(r.value(2).toString()));
        }
    });
    if (!stopped) {
        addLine(Memo1, QStringLiteral("]开始检查收费数据"));
        walk(collectors, [&](const Row& r) {
            const int n = r.value(3).toInt();
            if (n > 0) {
                addLine(Memo1, QStringLiteral("检查发现收费员:[%1]存在:[%2]笔收费数据未结账!").arg(r.value(2).toString()).arg(n));
                ++m_problems;
            } else {
                addLine(Memo1, QStringLiteral("收费员:[%1]收费数据结账完成!").arg(r.value(2).toString()));
            }
        });
    }
    if (!stopped) {
        addLine(Memo1, QStringLiteral("]开始检查业务表单数据"));
        walk(orders, [&](const Row& r) {
            const OrderTexts* t = orderTexts(r.value(1).toString());
            const int n = r.value(3).toInt();
            // A form whose column 4 is not 1 is reported as not set up and does not count as a
            // problem, so it does not stop the closing.
            if (r.value(4).toInt() != 1)
                addLine(Memo1, QStringLiteral("%1尚未建立,未检查!").arg(r.value(2).toString()));
            else if (n > 0) {
                addLine(Memo1, (t ? QString::fromUtf8(t->found) : r.value(2).toString() + QStringLiteral("，存在:[")) +
                                   QString::number(n) + QStringLiteral("]笔记录未审核!"));
                ++m_problems;
            } else {
                addLine(Memo1, t ? QString::fromUtf8(t->done) : r.value(2).toString() + QStringLiteral("数据审核完成!"));
            }
        });
    }
    // Set for a cancelled run as well: from here on the cancel button has no running check to ask
    // about.
    m_finished = true;
    m_running = false;
    // A cancelled run gives no verdict, even if the rows seen so far had no problem.
    if (stopped)
        return;
    if (m_problems > 0) {
        ShowHint(m_msg, QStringLiteral("   数据检查过程中发现，存在[%1]项未完成任务，不能月结！").arg(m_problems));
        return;
    }
    addLine(Memo1, QStringLiteral("]检查数据完成"));
    ShowHint(m_msg, QStringLiteral("   数据检查完成!  "));
    setStep(1);
    rpHeader->setText(QStringLiteral("月结处理"));
    actNextStep->setText(QStringLiteral("开始"));
    actNextStep->setEnabled(true);
}

// The whole closing is a single server call, so there is no loop here that could be cancelled part
// way. Success is recorded in m_finished after the call returns, and the code below tests that
// flag and not the failure text, which could be empty.
void TSY_MonthCheckWizardFrm::runClose() {
    actNextStep->setEnabled(false);
    m_running = true;
    m_finished = false;
    Memo2->clear();
    addLine(Memo2, QStringLiteral("]开始月结数据处理"));
    addLine(Memo2, QStringLiteral("正在处理抄表数据......"));
    QString failure;
    try {
        m_dm.connection().callProcedure(
            QStringLiteral("SY_SetMonthCheck"),
            {PeriodCompCode, PeriodYearMonth.toInt(), m_dm.vars().CurUserCode,
             QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm")),
             deEndDate->date().toString(QStringLiteral("yyyy-MM-dd")), 1});
        m_finished = true;
    } catch (const ConnectionLost&) {
        // A lost connection leaves the method at once, without the failure lines below.
        throw;
    } catch (const std::exception& e) {
        failure = exceptionText(e);
    }
    m_running = false;
    if (!m_finished) {
        // The period stays open: say so, and let the operator try again.
        addLine(Memo2, failure);
        addLine(Memo2, QStringLiteral("]月结处理失败"));
        m_msg.showMessage(kHintCaption(), QStringLiteral("   月结处理失败!  \n") + failure, MsgIcon::Error);
        actNextStep->setEnabled(true);
        return;
    }
    addLine(Memo2, QStringLiteral("]处理完成"));
    ShowHint(m_msg, QStringLiteral("   月结处理已经完成!  "));
    // The shared dataset may still show the period as it was before the closing, so it is read
    // again with the same company and period.
    if (ClientDataSet* month = m_dm.CurrYearMonth) {
        month->close();
        month->setStatement(QStringLiteral("SY_MonthCheck.current"));
        month->setParams({{QStringLiteral("company"), m_dm.vars().CurCompCode},
                          {QStringLiteral("period"), m_dm.vars().CurrPeriod}});
        month->open();
    }
    rpHeader->setText(QStringLiteral("月结处理完成"));
    actNextStep->setText(QStringLiteral("完成"));
    actNextStep->setEnabled(true);
}

// Asks for confirmation just while the checks of the first step are running; otherwise the base
// method handles the cancel. The click arrives from within cancelled(), so the loop waits while
// the question is open. On OK the flag is set, and cancelled() finds it as soon as it resumes.
void TSY_MonthCheckWizardFrm::actCancelExecute() {
    if (step() == 1 || !m_running || m_finished) {
        TWizardFrm::actCancelExecute();
        return;
    }
    if (m_msg.ask(kHintCaption(), QStringLiteral("确定要取消本次操作吗?"), MsgButtons::OkCancel, MsgIcon::Question) ==
        MsgAnswer::Ok) {
        m_cancel = true;
        m_running = false;
        actNextStep->setEnabled(true);
    }
}

} // namespace aq
