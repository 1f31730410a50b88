/*
 * Shows one log entry at a time in read-only fields and steps through the caller's dataset. The
 * four buttons move that dataset's current row, and showRow() then reloads the fields and decides
 * which buttons can still move. No copy is kept, so the list behind the dialog moves along.
 */
#include "MainFrm/admin/SY_LogsDlgFrm.h"

#include "platform/dataset/ClientDataSet.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace aq {

// The dataset is held by reference and has to outlive the dialog.
TSY_LogsDlgFrm::TSY_LogsDlgFrm(const CommonVar& vars, ClientDataSet& rows, QWidget* parent)
    : TDlgComFrm(vars, parent), m_rows(rows) {
    setObjectName(QStringLiteral("SY_LogsDlgFrm"));
    setWindowTitle(QStringLiteral("查看系统日志"));
    FormCreate();
    yuTitle->setText(QStringLiteral("系统日志内容..."));
    auto* form = new QFormLayout(content);
    auto line = [this, form](const QString& caption) {
        auto* e = new QLineEdit(content);
        e->setReadOnly(true);
        form->addRow(caption, e);
        return e;
    };
    edID = line(QStringLiteral("日志编号"));
    edDate = line(QStringLiteral("日期/时间"));
    edDesc = new QPlainTextEdit(content);
    edDesc->setReadOnly(true);
    edDesc->setMinimumHeight(90);
    form->addRow(QStringLiteral("信息内容"), edDesc);
    edType = line(QStringLiteral("日志类型"));
    edUser = line(QStringLiteral("操作员代码"));
    edFunCode = line(QStringLiteral("功能代码"));
    edSite = line(QStringLiteral("工作站"));
    edIP = line(QStringLiteral("网络IP"));
    auto* moves = new QHBoxLayout;
    // Holds the addresses of the button members, so the loop can create each button and store it
    // in its member.
    const std::pair<QPushButton**, const char*> buttons[] = {
        {&btnFirst, "首项"}, {&btnPrior, "前项"}, {&btnNext, "后项"}, {&btnLast, "未项"}};
    for (const auto& [button, caption] : buttons) {
        *button = new QPushButton(QString::fromUtf8(caption), content);
        (*button)->setAutoDefault(false);
        moves->addWidget(*button);
    }
    form->addRow(moves);
    // This table copies the pointers, so it must come after the loop that creates the buttons.
    const std::pair<QPushButton*, void (ClientDataSet::*)()> steps[] = {{btnFirst, &ClientDataSet::first},
                                                                        {btnPrior, &ClientDataSet::prior},
                                                                        {btnNext, &ClientDataSet::next},
                                                                        {btnLast, &ClientDataSet::last}};
    for (const auto& [button, step] : steps)
        connect(button, &QPushButton::clicked, this, [this, step = step] {
            // A closed dataset is not moved, but showRow() still runs and clears the fields.
            if (m_rows.isActive())
                (m_rows.*step)();
            showRow();
        });
    BitBtn2->hide();
    resize(460, 420);
    showRow();
}

// Anything other than 1 or 2 counts as information. That includes a null type, which toInt() turns
// into 0.
QString TSY_LogsDlgFrm::typeText(const QVariant& type) {
    switch (type.toInt()) {
    case 1:
        return QStringLiteral("错误");
    case 2:
        return QStringLiteral("警告");
    default:
        return QStringLiteral("信息");
    }
}

void TSY_LogsDlgFrm::showRow() {
    const bool any = m_rows.isActive() && !m_rows.isEmpty();
    // Without a current entry every field gets an empty value, which leaves its line blank, the
    // date included.
    auto value = [this, any](const char* field) {
        return any ? m_rows.fieldByName(QString::fromLatin1(field)).value() : QVariant();
    };
    edID->setText(value("slLogID").toString());
    edDate->setText(value("slDate").toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    edDesc->setPlainText(value("slDesc").toString());
    // Tested separately because typeText() would turn the empty value into "信息" although there is
    // no entry.
    edType->setText(any ? typeText(value("slType")) : QString());
    edUser->setText(value("slUserCode").toString());
    edFunCode->setText(value("slFunCode").toString());
    edSite->setText(value("slSeteName").toString());
    edIP->setText(value("slWorkIP").toString());
    // Record numbers start at 1. Of three entries, number 1 disables the first two buttons and
    // number 3 the last two; with a single entry, or none, all four are off.
    const bool atFirst = !any || m_rows.recNo() <= 1;
    const bool atLast = !any || m_rows.recNo() >= m_rows.recordCount();
    btnFirst->setEnabled(!atFirst);
    btnPrior->setEnabled(!atFirst);
    btnNext->setEnabled(!atLast);
    btnLast->setEnabled(!atLast);
}

} // namespace aq
