/*
 * Loads sanitation standards from a text file into the server, with a dry run available
 * beforehand. testClick and BitBtn1Click both take their bytes from readFile and leave the parsing
 * to the wsfile functions; the dry run gathers findings, the real run calls CH_ImportWSPrice line
 * after line. Both loops let the window handle events between lines, so Running blocks a second
 * start while Stop carries the operator's cancel into the loop. ErrorCount links the two: a test
 * that found errors bars the import until another test resets it.
 */
#include "MainFrm/charges/TCH_WSImportDlgFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/charges/WSStandardFile.h"
#include "platform/common/ProviderConnection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

namespace aq {

TCH_WSImportDlgFrm::TCH_WSImportDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TDlgComFrm(dm.vars(), parent), m_dm(dm), m_msg(messages) {
    setObjectName(QStringLiteral("CH_WSImportDlgFrm"));
    setWindowTitle(QStringLiteral("环卫标准导入"));
    setProperty("Tag", 4018002);
    auto* box = new QVBoxLayout(content);
    auto* g = new QGridLayout;
    edFile = new QLineEdit(content);
    edFile->setObjectName(QStringLiteral("edFile"));
    auto* browse = new QPushButton(QStringLiteral("..."), content);
    g->addWidget(new QLabel(QStringLiteral("文件路径："), content), 0, 0);
    g->addWidget(edFile, 0, 1, 1, 4);
    g->addWidget(browse, 0, 5);
    seStart = new QSpinBox(content);
    seStart->setRange(1, 100);
    // Row 1 holds the titles, which BitBtn1Click reads with readHeader whatever the start row is,
    // so data begins at row 2 by default.
    seStart->setValue(2);
    g->addWidget(new QLabel(QStringLiteral("读入起始行:第"), content), 1, 0);
    g->addWidget(seStart, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("行"), content), 1, 2);
    // The period option is shown ticked and locked.
    cbPeriod = new QCheckBox(QStringLiteral("导入的标准属于："), content);
    cbPeriod->setChecked(true);
    cbPeriod->setEnabled(false);
    seYear = new QSpinBox(content);
    seYear->setRange(2000, 2099);
    seMonth = new QSpinBox(content);
    seMonth->setRange(1, 12);
    // The login date gives the default period; today's date steps in when no valid login date is
    // set.
    const QDate d = m_vars.LoginDate.isValid() ? m_vars.LoginDate : QDate::currentDate();
    seYear->setValue(d.year());
    seMonth->setValue(d.month());
    auto* periodRow = new QHBoxLayout;
    periodRow->addWidget(cbPeriod);
    periodRow->addWidget(seYear);
    periodRow->addWidget(new QLabel(QStringLiteral("年"), content));
    periodRow->addWidget(seMonth);
    periodRow->addWidget(new QLabel(QStringLiteral("月的垃圾处理费"), content));
    periodRow->addStretch(1);
    g->addLayout(periodRow, 2, 0, 1, 6);
    cbSubArea = new QCheckBox(QStringLiteral("导入用户到"), content);
    cmbSubArea = new QComboBox(content);
    cmbSubArea->setEnabled(false);
    g->addWidget(cbSubArea, 3, 0);
    g->addWidget(cmbSubArea, 3, 1, 1, 3);
    btnTest = new QPushButton(QStringLiteral("测试"), content);
    btnTest->setObjectName(QStringLiteral("btnTest"));
    g->addWidget(btnTest, 3, 5);
    box->addLayout(g);
    Memo1 = new QPlainTextEdit(content);
    Memo1->setReadOnly(true);
    Memo1->setMinimumHeight(160);
    box->addWidget(Memo1, 1);
    lblStatus = new QLabel(QStringLiteral("准备就绪......"), content);
    ProgressBar1 = new QProgressBar(content);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    box->addWidget(lblStatus);
    box->addWidget(ProgressBar1);
    // The list starts disabled and follows the tick. BitBtn1Click reads its code only while the
    // box is ticked, so a leftover choice does no harm.
    connect(cbSubArea, &QCheckBox::toggled, cmbSubArea, &QWidget::setEnabled);
    connect(btnTest, &QPushButton::clicked, this, [this] { testClick(); });
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString f = m_msg.getOpenFileName(QStringLiteral("打开文件"), QString(), QStringLiteral("(*.TXT)文本文件"));
        if (!f.isEmpty())
            edFile->setText(f);
    });
    // Handlers already wired to this dialog are cut before the new ones are connected. Otherwise a
    // click could also run an earlier handler, for instance one that closes the window in the
    // middle of a run.
    disconnect(BitBtn1, &QPushButton::clicked, this, nullptr);
    disconnect(BitBtn2, &QPushButton::clicked, this, nullptr);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    FormCreate();
    // Column 1 of the answer is the name shown, column 0 the code kept as item data. If the query
    // fails, the dialog still opens with an empty list, but a lost connection is rethrown and the
    // dialog is not constructed.
    try {
        ProviderConnection& c = dm.connection();
        const DataPacket p = fetchRest(c, c.open(QStringLiteral("WSRange.subAreas"),
                                                 {{QStringLiteral("company"), m_vars.CurCompCode}}));
        for (const Row& r : p.rows)
            cmbSubArea->addItem(r.value(1).toString().trimmed(), r.value(0).toString().trimmed());
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
}

QStringList TCH_WSImportDlgFrm::memo() const {
    return Memo1->toPlainText().split(u'\n', Qt::SkipEmptyParts);
}

// Shared by the test and the run. On false the operator has already been told why, so callers just
// return, and bytes is left untouched. With counting set, a file problem also goes to the memo.
bool TCH_WSImportDlgFrm::readFile(QByteArray* bytes, bool counting) {
    const QString path = edFile->text().trimmed();
    if (path.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("请选择打开文件路径!"));
        edFile->setFocus();
        return false;
    }
    if (!QFileInfo::exists(path)) {
        if (counting)
            Memo1->appendPlainText(QStringLiteral("环卫标准文件不存在！"));
        ShowHint(m_msg, QStringLiteral("环卫标准文件不存在！"));
        return false;
    }
    lblStatus->setText(QStringLiteral("正在读取文件..."));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        // A run passes counting as false, so a file that fails to open there does not raise
        // ErrorCount and bar the next attempt.
        if (counting) {
            Memo1->appendPlainText(QStringLiteral("文件读取错误！"));
            ++ErrorCount;
        }
        ShowHint(m_msg, QStringLiteral("文件读取错误！"));
        return false;
    }
    *bytes = f.readAll();
    return true;
}

// Sends nothing to the server. testFile does the checking and calls the lambda for its progress;
// the findings come back in one result and reach the memo after the loop has ended.
void TCH_WSImportDlgFrm::testClick() {
    if (Running)
        return;
    Memo1->clear();
    ErrorCount = 0;
    QByteArray bytes;
    if (!readFile(&bytes, true))
        return;
    // Line by line: its status, the bar, and a stop asked for with 取消.
    Running = true;
    Stop = false;
    const wsfile::TestResult r = wsfile::testFile(
        bytes, seStart->value(), m_vars.CurCompCode, [this](int index, int count, const wsfile::Line& l) {
            // Delivers pending clicks while the loop is busy. Without it the cancel button would
            // not respond, and Stop could not change before the check below.
            QCoreApplication::processEvents();
            if (onLine)
                onLine(l.number);
            if (Stop)
                return false;
            // The three texts from the file go in through one arg call, so a % sign inside one of
            // them is not mistaken for the next placeholder.
            lblStatus->setText(QStringLiteral("行号:[%1],读入表号:[%2],单价:[%3],金额:[%4]正常")
                                   .arg(l.number)
                                   .arg(l.meter, l.price, l.amount));
            // The division must be done in double: line index 5 of 20 gives 25, while integer
            // division would give 0 for any index below count.
            ProgressBar1->setValue(int(std::lround(double(index) / count * 100)));
            return true;
        });
    Running = false;
    for (const QString& line : r.memo)
        Memo1->appendPlainText(line);
    ErrorCount = r.errors;
    ProgressBar1->setValue(0);
    // After a cancel the findings so far and their error count are kept, but no message box
    // follows.
    if (r.stopped)
        return;
    if (!r.box.isEmpty())
        ShowHint(m_msg, r.box);
    lblStatus->setText(r.headerOk ? QStringLiteral("导入环卫标准文件完成！") : QStringLiteral("准备就绪......"));
}

// Imports the file, or closes the dialog once an import has finished. The checks come in order:
// the period question, the file, the last test's errors, then a silent test of the whole file.
// Nothing is sent until all of them have passed.
void TCH_WSImportDlgFrm::BitBtn1Click() {
    if (Running)
        return;
    if (Finished) {
        accept();
        return;
    }
    int period = 0;
    if (cbPeriod->isChecked()) {
        // Year and month are packed into one number: 2024 and 3 give 202403. It stays 0 when no
        // period applies.
        period = seYear->value() * 100 + seMonth->value();
        if (m_msg.ask(QStringLiteral("系统确认"),
                      QStringLiteral("  您确定导入标准后立即生成%1年%2月的垃圾处理费吗？ ").arg(seYear->value()).arg(seMonth->value()),
                      MsgButtons::YesNo, MsgIcon::Question) != MsgAnswer::Yes)
            return;
    }
    const QString subArea = cbSubArea->isChecked() ? cmbSubArea->currentData().toString() : QString();
    Memo1->clear();
    QByteArray bytes;
    if (!readFile(&bytes, false))
        return;
    // The count belongs to the last test, not to the chosen file: picking another file does not
    // clear it, only testClick does. Without any test it is 0 and the run may go on.
    if (ErrorCount >= 1) {
        ShowHint(m_msg, QStringLiteral("有错误产生，请先测试文件格式是否正确！"));
        return;
    }
    // This test has no progress callback, and its box text alone decides whether the run is
    // refused.
    const wsfile::TestResult t = wsfile::testFile(bytes, seStart->value(), m_vars.CurCompCode);
    if (!t.box.isEmpty()) {
        ShowHint(m_msg, t.box);
        return;
    }
    // Lines whose numbers are not numbers are refused as the server would be.
    const QStringList lines = wsfile::fileLines(bytes);
    // value(0) yields an empty string for a file without lines, where lines[0] would be out of
    // range.
    const wsfile::Header h = wsfile::readHeader(lines.value(0));
    BitBtn1->setEnabled(false);
    Running = true;
    Stop = false;
    int sent = 0, refused = 0;
    const int n = int(lines.size());
    // The start row counts from 1 and the list from 0: row 2 starts at i = 1, and i + 1 turns the
    // index back into the row number shown to the operator.
    for (int i = seStart->value() - 1; i < n; ++i) {
        QCoreApplication::processEvents();
        if (onLine)
            onLine(i + 1);
        // Leaving with break still reaches the summary below, so the operator learns how many
        // lines had already been stored.
        if (Stop) {
            BitBtn1->setEnabled(true);
            break;
        }
        if (lines[i].isEmpty())
            continue;
        const wsfile::Line l = wsfile::readLine(lines[i], i + 1, h, m_vars.CurCompCode);
        if (l.meter.isEmpty())
            continue;
        lblStatus->setText(QStringLiteral("行号:[%1]表号:[%2],单价:[%3],金额:[%4]").arg(i + 1).arg(l.meter, l.price, l.amount));
        ProgressBar1->setValue(int(std::lround(double(i) / n * 100)));
        QString refusal;
        // Such a line is not sent, yet it ends like a server refusal: it is counted in refused,
        // listed in the memo, and the loop moves on.
        if (!wsfile::isNumber(l.price) || !wsfile::isNumber(l.amount)) {
            refusal = QStringLiteral("不是有效的数字");
        } else {
            try {
                m_dm.connection().callProcedure(QStringLiteral("CH_ImportWSPrice"),
                                                {l.meter, period, l.price, l.amount, m_vars.CurUserCode, subArea});
            } catch (const ConnectionLost&) {
                // The state must be restored before the exception leaves. With Running still set
                // and the button disabled, the dialog could neither start again nor close without
                // the cancel question.
                Running = false;
                BitBtn1->setEnabled(true);
                throw;
            } catch (const std::exception& e) {
                refusal = exceptionText(e);
            }
        }
        if (refusal.isEmpty()) {
            ++sent;
        } else {
            ++refused;
            Memo1->appendPlainText(wsfile::refusedLine(l, refusal));
        }
    }
    Memo1->appendPlainText(QStringLiteral("导入%1行,失败%2行。").arg(sent).arg(refused));
    // Only a run that was not cancelled turns the button into a closing one; after a cancel the
    // next click starts the import again.
    if (!Stop) {
        BitBtn1->setText(QStringLiteral("完成"));
        Finished = true;
    }
    BitBtn1->setEnabled(true);
    lblStatus->setText(QStringLiteral("导入环卫标准文件完成！"));
    ProgressBar1->setValue(0);
    Running = false;
}

// During a run the click arrives from inside processEvents, so the loop stands still until this
// returns and sees Stop at its next check. When idle, it closes the dialog.
void TCH_WSImportDlgFrm::BitBtn2Click() {
    if (Running) {
        if (m_msg.ask(QStringLiteral("系统提示"), QStringLiteral("确定要取消本次操作吗?"), MsgButtons::OkCancel,
                      MsgIcon::Question) == MsgAnswer::Ok) {
            Stop = true;
            Running = false;
            BitBtn2->setEnabled(true);
        }
        return;
    }
    // The base version is named outright because reject() is overridden to call this method; a
    // plain call would recurse without end.
    QDialog::reject();
}

// Escape and the window's close button end up in QDialog's reject(), so they get the same cancel
// question as the button.
void TCH_WSImportDlgFrm::reject() { BitBtn2Click(); }

} // namespace aq
