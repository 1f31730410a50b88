/*
 * Shows the attachments of one project in a grid and runs the add, view, edit and delete commands
 * on its current row. open() sets the project and reloads the list, and the commands that may
 * change an attachment call it again afterwards so that the grid shows what is stored. Each
 * command first passes may(), which joins the action's visibility, its enabled state and the
 * dialog's own callback. The dataset belongs to the caller and is held by reference, so it must
 * outlive the panel.
 */
#include "MainFrm/projects/AppendixPanel.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/projects/AppendixFiles.h"
#include "MainFrm/projects/PR_AppendixsDlgFrm.h"
#include "platform/common/Condition.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <algorithm>
#include <QToolBar>
#include <QVBoxLayout>

namespace aq {

AppendixPanel::AppendixPanel(TMainDM& dm, MessageSeam& messages, ClientDataSet& list, QWidget& dialog,
                             QWidget* parent)
    : QGroupBox(QStringLiteral("附件"), parent), m_dm(dm), m_msg(messages), m_list(list), m_dialog(dialog) {
    setObjectName(QStringLiteral("AppendixPanel"));
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    layout->addWidget(bar);
    grid = new DBGrid(this);
    grid->setObjectName(QStringLiteral("gridAppendix"));
    grid->setDataSet(&m_list);
    grid->addColumn(QStringLiteral("AppendixID"), QStringLiteral("附件编号"), 90);
    grid->addColumn(QStringLiteral("AppendixName"), QStringLiteral("附件名称"), 120);
    grid->addColumn(QStringLiteral("TypeName"), QStringLiteral("附件类型"), 80);
    grid->addColumn(QStringLiteral("AppendixFileName"), QStringLiteral("文件名"), 120);
    grid->addColumn(QStringLiteral("AppendixDesc"), QStringLiteral("说明"), 160);
    // RecNo identifies a row although no column shows it; view, edit and remove all find their
    // record by it.
    grid->setKeyField(QStringLiteral("RecNo"));
    layout->addWidget(grid, 1);
    const auto action = [&](QAction*& a, const char* name, const QString& caption, int tag, auto run) {
        a = new QAction(caption, &m_dialog);
        a->setObjectName(QString::fromLatin1(name));
        a->setProperty("Tag", tag); // the dialog enables it by the operator's rights
        m_dialog.addAction(a);
        bar->addAction(a);
        // The action is a child of the dialog, but the panel is the connection's context, so the
        // slot is disconnected when the panel is destroyed.
        connect(a, &QAction::triggered, this, run);
    };
    action(actNewA, "actNewA", QStringLiteral("增加附件"), 6003002, [this] { add(); });
    action(ActView, "ActView", QStringLiteral("查看附件"), 6003001, [this] { view(); });
    action(ActEditA, "ActEditA", QStringLiteral("修改附件"), 6003003, [this] { edit(); });
    action(actDelA, "actDelA", QStringLiteral("删除附件"), 6003004, [this] { remove(); });
    m_list.setStatement(QStringLiteral("PR.appendixList"));
}

// Hiding an action is enough to block it, because may() tests isVisible() even when a command is
// called directly.
void AppendixPanel::offer(std::initializer_list<Command> commands) {
    const std::pair<Command, QAction*> all[] = {
        {Command::Add, actNewA}, {Command::View, ActView}, {Command::Edit, ActEditA}, {Command::Delete, actDelA}};
    for (const auto& [c, a] : all)
        a->setVisible(std::find(commands.begin(), commands.end(), c) != commands.end());
}

bool AppendixPanel::may(Command c) const {
    // Indexed by the enum's value, so the order must stay that of Command: Edit is 2 and picks
    // ActEditA.
    const QAction* const a[] = {actNewA, ActView, ActEditA, actDelA};
    return a[int(c)]->isVisible() && a[int(c)]->isEnabled() && (!allowed || allowed(c));
}

void AppendixPanel::open(const QString& number) {
    m_projectsNo = number.trimmed();
    // Closed first, so that the connection and condition set below apply to a fresh open.
    m_list.close();
    m_list.setConnection(&m_dm.connection());
    m_list.setWhere(m_projectsNo.isEmpty() ? Condition::none()
                                           : Condition::eq(QStringLiteral("ProjectNo"), m_projectsNo));
    m_list.open();
}

void AppendixPanel::add() {
    if (!may(Command::Add))
        return;
    if (m_projectsNo.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("请先选择工程编号!"));
        return;
    }
    ShowEditDlg(m_msg, new TPR_AppendixsDlgFrm(m_dm, m_msg, &m_dialog), QStringLiteral("A"), QString(), m_projectsNo);
    // Reloaded whatever the dialog's outcome was.
    open(m_projectsNo);
}

void AppendixPanel::view() {
    if (!may(Command::View) || !m_list.isActive() || m_list.isEmpty())
        return;
    // The list row supplies only RecNo; the bytes are read here, for the one attachment wanted.
    ClientDataSet file;
    file.setConnection(&m_dm.connection());
    file.setStatement(QStringLiteral("PR.appendix"));
    file.setWhere(Condition::eq(QStringLiteral("RecNo"), m_list.fieldByName(QStringLiteral("RecNo")).value().toLongLong()));
    file.open();
    // The row may have been deleted since the list was loaded.
    if (file.isEmpty())
        return;
    // The null flag is passed beside the bytes, because null means that there is nothing to write.
    const Field blob = file.fieldByName(QStringLiteral("Appendix"));
    AppendixFiles::view(m_msg, file.fieldByName(QStringLiteral("AppendixFileName")).asString(),
                        blob.value().toByteArray(), blob.isNull());
}

void AppendixPanel::edit() {
    if (!may(Command::Edit) || !m_list.isActive() || m_list.isEmpty())
        return;
    // The key is a condition in text form: RecNo 17 gives "RecNo = 17".
    const QString key = QStringLiteral("RecNo = ") + m_list.fieldByName(QStringLiteral("RecNo")).asString();
    ShowEditDlg(m_msg, new TPR_AppendixsDlgFrm(m_dm, m_msg, &m_dialog), QStringLiteral("M"), key, QStringLiteral("0"));
    open(m_projectsNo);
}

void AppendixPanel::remove() {
    if (!may(Command::Delete) || !m_list.isActive() || m_list.isEmpty())
        return;
    if (m_msg.ask(kHintCaption(), QStringLiteral("  确定要删除此记录吗？  "), MsgButtons::OkCancel, MsgIcon::Question) !=
        MsgAnswer::Ok)
        return;
    try {
        m_dm.executeStatement(QStringLiteral("PR.deleteAppendix"),
                              {{QStringLiteral("r"), m_list.fieldByName(QStringLiteral("RecNo")).value()},
                               {QStringLiteral("company"), m_dm.vars().CurCompCode}});
    } catch (const ServerError& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + e.message());
    }
    // Runs after a server error too, so the grid shows whether the row still exists.
    open(m_projectsNo);
}

} // namespace aq
