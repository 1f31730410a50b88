/*
 * Fills a tree of tables from cdsMaster and a grid of their columns from cdsDetail. A click in the
 * tree and the "全部" action both end in openColumns, which reopens the grid with another condition
 * and order; editing a table and synchronising both end in reopenTree. The actions check the
 * operator's right before they work, while a plain click does not. Server errors become a hint,
 * but ConnectionLost is passed on to the caller.
 */
#include "MainFrm/admin/SY_DataDictsFrm.h"

#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/Common/KeyCondition.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/admin/SY_DataDictsDlgFrm.h"
#include "MainFrm/admin/SY_TableEditDlgFrm.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DBTreeList.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QToolBar>

namespace aq {

namespace {

// kAll, kEdit and kSync are given to the actions and asked for again in CheckPower when these run,
// so both uses must keep the same number.
constexpr int kDictionary = 1002;
constexpr int kAll = 1002001;
constexpr int kEdit = 1002003;
constexpr int kSync = 1002004;

// True while the topmost override cursor is the wait cursor, whoever set it. overrideCursor()
// returns null when none is set, hence the test before shape().
bool dictsBusy() {
    return QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
}

// Shows the wait cursor for one scope. The destructor also runs when an exception leaves the
// scope, so the cursor cannot stay behind; Qt stacks override cursors, so nesting works.
struct DictsHourglass {
    DictsHourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~DictsHourglass() { QApplication::restoreOverrideCursor(); }
};

} // namespace

TSY_DataDictsFrm::TSY_DataDictsFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TTreeQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("SY_DataDictsFrm"));
    setWindowTitle(QStringLiteral("数据字典"));
    GroupBox1->hide();

    RzGroup1->setCaption(QStringLiteral("数据结构"));
    cdsMaster->setStatement(QStringLiteral("SY_Tables.tree"));
    // A table the synchronisation just added has no description yet: its
    // node shows the table's name until it gets one.
    cdsMaster->addCalculatedField(
        QStringLiteral("NodeText"), FieldType::String,
        [](const RecordRef& r) -> QVariant {
            // Trimming makes a description of nothing but blanks count as missing too.
            const QString desc = r.value(QStringLiteral("stTableDesc")).toString().trimmed();
            return desc.isEmpty() ? r.value(QStringLiteral("stTableName")).toString().trimmed() : desc;
        },
        QStringLiteral("数据结构"));
    // The root stands for every table and shows a pile of them.
    cdsMaster->addCalculatedField(QStringLiteral("NodePicture"), FieldType::String, [](const RecordRef& r) -> QVariant {
        return r.value(QStringLiteral("stTableName")).toString().trimmed() == QLatin1String("AllTable")
                   ? QStringLiteral("Tables")
                   : QStringLiteral("Table");
    });
    const auto picture = [&dm](const QString& name) {
        return QIcon(QPixmap::fromImage(GetBmpRes(dm.vars(), name)));
    };
    // The text in NodePicture picks the icon, so the two keys here must be spelled like the two
    // values the calculated field returns.
    dxDBTreeMaster->setColumnPictures(
        dxDBTreeMaster->addColumn(QStringLiteral("NodeText"), QStringLiteral("数据结构"), 200),
        {{QStringLiteral("Tables"), picture(QStringLiteral("Tables"))},
         {QStringLiteral("Table"), picture(QStringLiteral("Table"))}},
        QStringLiteral("NodePicture"));
    dxDBTreeMaster->setTreeFields(QStringLiteral("stID"), QStringLiteral("stParentID"));

    cdsDetail->setStatement(QStringLiteral("V_DataDicts"));
    // Starts the grid without rows. This is not the default Condition(), which openColumns
    // receives when the columns of all tables are wanted.
    cdsDetail->setWhere(Condition::none());
    dxDBGrid1->addColumn(QStringLiteral("stcColumnName"), QStringLiteral("列名"), 120);
    dxDBGrid1->addColumn(QStringLiteral("stcColumnDesc"), QStringLiteral("说明"), 140);
    dxDBGrid1->addColumn(QStringLiteral("stcPK"), QStringLiteral("主键"), 40);
    dxDBGrid1->addColumn(QStringLiteral("stcType"), QStringLiteral("类型"), 80);
    dxDBGrid1->addColumn(QStringLiteral("stcLength"), QStringLiteral("长度"), 50);
    dxDBGrid1->addColumn(QStringLiteral("stcPrec"), QStringLiteral("精度"), 50);
    dxDBGrid1->addColumn(QStringLiteral("stcScale"), QStringLiteral("小数位"), 50);
    dxDBGrid1->addColumn(QStringLiteral("stcIsNullable"), QStringLiteral("为空"), 40);
    dxDBGrid1->addColumn(QStringLiteral("stcDefault"), QStringLiteral("默认值"), 80);
    dxDBGrid1->addColumn(QStringLiteral("stcDesc"), QStringLiteral("注解"), 200);
    dxDBGrid1->setKeyField(QStringLiteral("stcID"));

    setActionTags(kDictionary);
    // Set after setActionTags, so this code holds for actEdit whatever the base gave it.
    actEdit->setProperty("Tag", kEdit);
    actEdit->setStatusTip(QStringLiteral("修改数据字典"));
    actEdit->setToolTip(QStringLiteral("修改数据字典"));
    for (QAction* a : {actNew, actDel}) {
        a->setEnabled(false);
        a->setVisible(false);
    }
    actCopy->setEnabled(false);
    actCopy->setVisible(false);
    actAll = makeAction("actAll", QStringLiteral("全部"), QStringLiteral("查看全部数据字典"), {}, kAll);
    actSync = makeAction("actSync", QStringLiteral("同步"), QStringLiteral("数据库结构同步"), {}, kSync);
    connect(actAll, &QAction::triggered, this, [this] { actAllExecute(); });
    connect(actSync, &QAction::triggered, this, [this] { actSyncExecute(); });
    ToolBar4->addActions({actEdit, actAll, actSync});
    pmLeft->addSeparator();
    pmLeft->addActions({actAll, actSync, actEdit});

    // The view emits clicked for the mouse, so moving through the tree with the arrow keys does
    // not reload the columns by this connection.
    connect(dxDBTreeMaster->view(), &QAbstractItemView::clicked, this, [this] { dxDBTreeMasterClick(); });
}

// The dataset is closed before its connection and query change, with the controls detached
// meanwhile. After an ordinary error the hint is shown and the method still runs to its end, so
// cdsDetailAfterScroll is called then as well.
void TSY_DataDictsFrm::openColumns(const Condition& where, const QList<OrderBy>& order) {
    PleaseWait wait(this, QStringLiteral(" 正在处理数据, 请稍等..."));
    DictsHourglass cursor;
    cdsDetail->disableControls();
    try {
        cdsDetail->close();
        cdsDetail->setConnection(&m_dm.connection());
        cdsDetail->setQuery(RowQuery{where, order});
        cdsDetail->open();
    } catch (const ConnectionLost&) {
        // This handler must stand before the general one, or a lost connection could end as a mere
        // hint. Rethrowing skips the common enableControls below, so the pairing call is made
        // here.
        cdsDetail->enableControls();
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
    cdsDetail->enableControls();
    cdsDetailAfterScroll();
}

// Ignores the click while a load is running, which would otherwise be started a second time from
// inside itself. The root row carries the name "AllTable", which is no real table, so it loads
// without a condition, table by table in stID order; another node filters on its own name and
// needs just the column sequence.
void TSY_DataDictsFrm::dxDBTreeMasterClick() {
    if (dictsBusy() || !cdsMaster->isActive() || cdsMaster->isEmpty())
        return;
    const QString table = cdsMaster->fieldByName(QStringLiteral("stTableName")).asString().trimmed();
    if (table.compare(QLatin1String("AllTable"), Qt::CaseInsensitive) == 0)
        openColumns(Condition(),
                    {{QStringLiteral("stID"), false}, {QStringLiteral("stcColSequence"), false}});
    else
        openColumns(Condition::eq(QStringLiteral("stTableName"), table),
                    {{QStringLiteral("stcColSequence"), false}});
}

// Unlike a click on the root, this asks for a right and sorts the tables by name instead of by
// stID.
void TSY_DataDictsFrm::actAllExecute() {
    if (!CheckPower(m_dm, kAll))
        return;
    openColumns(Condition(),
                {{QStringLiteral("stTableName"), false}, {QStringLiteral("stcColSequence"), false}});
}

// EditDlg has to be set before the base runs, as the base goes on with that dialog. Its parent is
// this window, which deletes it at the latest.
void TSY_DataDictsFrm::LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& key) {
    EditDlg = new TSY_DataDictsDlgFrm(m_dm, m_msg, this);
    TTreeQueryFrm::LoadEditDlg(mode, dlgMode, key);
}

// The focus decides what is edited: the table when the tree has it, otherwise the column through
// the base. The tree branch bypasses the base and therefore checks the right and the empty list
// itself.
void TSY_DataDictsFrm::actEditExecute() {
    if (!dxDBTreeMaster->view()->hasFocus()) {
        TTreeQueryFrm::actEditExecute();
        return;
    }
    if (!CheckPower(m_dm, kEdit))
        return;
    if (!cdsMaster->isActive() || cdsMaster->isEmpty())
        return;
    const QString table = cdsMaster->fieldByName(QStringLiteral("stTableName")).asString().trimmed();
    ShowEditDlg(m_msg, new TSY_TableEditDlgFrm(m_dm, m_msg, this), QStringLiteral("M"),
                KeyCondition::text(QStringLiteral("stTableName"), table, false), 0);
    // NodeText is computed from the table's description, so the tree is read again, without
    // looking at how the dialog ended.
    reopenTree();
}

// Reloads and unfolds the whole tree. After an error cdsMaster can be left closed, which is why
// the click and the edit test isActive() first.
void TSY_DataDictsFrm::reopenTree() {
    try {
        cdsMaster->close();
        cdsMaster->setConnection(&m_dm.connection());
        cdsMaster->open();
        dxDBTreeMaster->fullExpand();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
}

void TSY_DataDictsFrm::actSyncExecute() {
    if (!CheckPower(m_dm, kSync))
        return;
    // Doubles as the result: empty means success. An exception without text is therefore stored as
    // one blank, or it would be reported as a success.
    QString failure;
    {
        // The inner block takes the wait panel down before the result is shown.
        PleaseWait wait(this);
        try {
            m_dm.connection().callProcedure(QStringLiteral("SY_GetTables"), {});
        } catch (const ConnectionLost&) {
            throw;
        } catch (const std::exception& e) {
            failure = exceptionText(e);
            if (failure.isEmpty())
                failure = QStringLiteral(" ");
        }
    }
    if (failure.isEmpty())
        ShowHint(m_msg, QStringLiteral("   同步数据字典成功!  "));
    else
        ShowHint(m_msg, QStringLiteral("   同步数据字典失败! 失败原因: ") + failure);
    // Runs after a failure as well; only a lost connection leaves the method earlier.
    reopenTree();
}

// The commands this list does not have stay off whatever the list's state.
void TSY_DataDictsFrm::SetActionsEnabled(bool value) {
    // The base goes first so that the lines below have the last word over what it switches on or
    // off.
    TTreeQueryFrm::SetActionsEnabled(value);
    for (QAction* a : {actNew, actDel, actCopy})
        a->setEnabled(false);
    // With the tree focused it edits the table, whatever the list holds.
    actEdit->setEnabled(true);
}

} // namespace aq
