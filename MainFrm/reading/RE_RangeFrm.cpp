/*
 * Assigns reading books to meter readers and takes them away again. A click in the company and
 * operator tree sets m_reader and m_company and reloads two lists: the assigned books above and
 * the company's free books below. Assigning and removing both go through SetBookRecorder, which
 * gets the reader's code or an empty one. After a change reopen() loads both lists again, because
 * a book leaving one of them is expected in the other.
 */
#include "MainFrm/reading/RE_RangeFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DBTreeList.h"

#include <QAbstractItemView>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace aq {

TRE_RangeFrm::TRE_RangeFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent) : TTreeQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("RE_RangeFrm"));
    setWindowTitle(QStringLiteral("抄表范围"));
    // The operator's own company serves as the filter of both lists until a tree node is clicked.
    m_company = dm.vars().CurCompCode.trimmed();
    cdsDetail->setStatement(QStringLiteral("ReadBase.range"));
    cdsDetail->setWhere(Condition::eq(QStringLiteral("suComanyCode"), m_company));
    const std::tuple<const char*, const char*, int> columns[] = {{"suUserCode", "抄表员代码", 80},
                                                                 {"suUserName", "抄表员", 100},
                                                                 {"AreaBook", "区册号", 90},
                                                                 {"BookName", "抄表册名称", 140},
                                                                 {"BookDesc", "说明", 160},
                                                                 {"coCompanyName", "所属公司", 120}};
    for (const auto& [f, label, width] : columns)
        dxDBGrid1->addColumn(QString::fromLatin1(f), QString::fromUtf8(label), width);
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
    // No search here: the fast-search row stays hidden.
    GroupBox1->setVisible(false);

    auto* client = qobject_cast<QVBoxLayout*>(Panel1->layout());
    // Builds one caption line with two buttons and hands the buttons back through the reference
    // parameters, so the members are set before the connects further down use them. The caller
    // names the first button; the second always reads 全部.
    auto buttons = [this](const QString& caption, QPushButton*& one, QPushButton*& all) {
        auto* row = new QWidget(Panel1);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(4, 2, 4, 2);
        h->addWidget(new QLabel(caption, row));
        h->addStretch(1);
        one = new QPushButton(row);
        all = new QPushButton(QStringLiteral("全部"), row);
        h->addWidget(one);
        h->addWidget(all);
        return row;
    };
    QWidget* upper = buttons(QStringLiteral("已经分配抄表册:"), btnRemove, btnRemoveAll);
    btnRemove->setText(QStringLiteral("删除"));
    btnRemove->setObjectName(QStringLiteral("btnRemove"));
    btnRemoveAll->setObjectName(QStringLiteral("btnRemoveAll"));
    // Inserting at the grid's own index puts the caption line directly above the assigned list.
    // The lower line and its grid are appended afterwards, so they end up below it.
    client->insertWidget(client->indexOf(dxDBGrid1), upper);
    QWidget* lower = buttons(QStringLiteral("未分配抄表册:"), btnAssign, btnAssignAll);
    btnAssign->setText(QStringLiteral("分配"));
    btnAssign->setObjectName(QStringLiteral("btnAssign"));
    btnAssignAll->setObjectName(QStringLiteral("btnAssignAll"));
    client->addWidget(lower);
    cdsFree = new ClientDataSet(this);
    cdsFree->setObjectName(QStringLiteral("cdsFree"));
    cdsFree->setConnection(&dm.connection());
    cdsFree->setStatement(QStringLiteral("ReadBase.freeBooks"));
    cdsFree->setReadOnly(true);
    dxDBGrid2 = new DBGrid(Panel1);
    dxDBGrid2->setObjectName(QStringLiteral("dxDBGrid2"));
    dxDBGrid2->setDataSet(cdsFree);
    dxDBGrid2->addColumn(QStringLiteral("AreaBook"), QStringLiteral("区册号"), 90);
    dxDBGrid2->addColumn(QStringLiteral("BookName"), QStringLiteral("抄表册名称"), 160);
    client->addWidget(dxDBGrid2);
    connect(dxDBGrid2, &DBGrid::rowDoubleClicked, this, [this] { assignOne(); });
    connect(btnAssign, &QPushButton::clicked, this, [this] { assignOne(); });
    connect(btnAssignAll, &QPushButton::clicked, this, [this] { assignAll(); });
    connect(btnRemove, &QPushButton::clicked, this, [this] { removeOne(); });
    connect(btnRemoveAll, &QPushButton::clicked, this, [this] { removeAll(); });

    RzGroup1->setCaption(QStringLiteral("公司/抄表员"));
    dxDBTreeMaster->addColumn(QStringLiteral("CompOrUserName"), QStringLiteral("名称"), 180);
    dxDBTreeMaster->setTreeFields(QStringLiteral("KeyID"), QStringLiteral("ParentID"));
    connect(dxDBTreeMaster->view(), &QAbstractItemView::clicked, this, [this] { dxDBTreeMasterClick(); });
}

// The tree comes ready made from a server procedure and is loaded as a packet. It is set read-only
// once filled and expanded so that the readers show without a click.
void TRE_RangeFrm::FormShow() {
    TTreeQueryFrm::FormShow();
    try {
        const CallResult r =
            m_dm.connection().callProcedure(QStringLiteral("SY_CompanyUserTree"), {m_dm.vars().CurCompCode.trimmed()});
        cdsMaster->close();
        cdsMaster->openFromPacket(r.data);
        cdsMaster->setReadOnly(true);
        dxDBTreeMaster->fullExpand();
        cdsFree->setParams({{QStringLiteral("company"), m_company}});
        cdsFree->open();
    } catch (const ConnectionLost&) {
        // A lost connection travels on to the caller; other errors end here as a hint and leave
        // the window open with whatever was loaded by then.
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
}

// Kind 1 is an operator: the upper list then shows that reader's books. On a company node it shows
// those of the whole company. The lower list depends on the company in both cases, and each
// dataset is closed before its condition changes so that the next open uses the new one.
void TRE_RangeFrm::dxDBTreeMasterClick() {
    if (!cdsMaster->isActive() || cdsMaster->isEmpty())
        return;
    m_reader = cdsMaster->fieldByName(QStringLiteral("UserCode")).asString().trimmed();
    m_company = cdsMaster->fieldByName(QStringLiteral("CompanyCode")).asString().trimmed();
    const bool userNode = cdsMaster->fieldByName(QStringLiteral("CompOrUser")).asInteger() == 1;
    PleaseWait wait(this);
    cdsDetail->close();
    cdsDetail->setWhere(userNode ? Condition::eq(QStringLiteral("suUserCode"), m_reader)
                                 : Condition::eq(QStringLiteral("suComanyCode"), m_company));
    cdsDetail->open();
    cdsFree->close();
    cdsFree->setParams({{QStringLiteral("company"), m_company}});
    cdsFree->open();
}

// Guards the assigning methods. The node's kind is tested as well as m_reader, since a company row
// is no valid target whatever code it carries.
bool TRE_RangeFrm::readerChosen() {
    const bool userNode = cdsMaster->isActive() && !cdsMaster->isEmpty() &&
                          cdsMaster->fieldByName(QStringLiteral("CompOrUser")).asInteger() == 1;
    if (!userNode || m_reader.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("请选择抄表员。"));
        return false;
    }
    return true;
}

void TRE_RangeFrm::reopen() {
    cdsDetail->close();
    cdsDetail->open();
    cdsFree->close();
    cdsFree->open();
}

void TRE_RangeFrm::assignOne() {
    if (!readerChosen() || !cdsFree->isActive() || cdsFree->isEmpty())
        return;
    // The lists are loaded again just after a success; a refused book leaves both, and their
    // cursors, where they were.
    if (SetBookRecorder(m_dm, cdsFree->fieldByName(QStringLiteral("AreaBook")).asString().trimmed(), m_reader))
        reopen();
}

void TRE_RangeFrm::assignAll() {
    if (!readerChosen() || !cdsFree->isActive())
        return;
    // The codes are gathered before the first assignment, so the server calls do not depend on the
    // cursor of the list they are changing.
    QStringList books;
    for (cdsFree->first(); !cdsFree->eof(); cdsFree->next())
        books << cdsFree->fieldByName(QStringLiteral("AreaBook")).asString().trimmed();
    // A refused book is told and the rest go on.
    for (const QString& b : books)
        SetBookRecorder(m_dm, b, m_reader);
    // Runs whatever the single results were, because some of the books may have been assigned
    // although others were refused.
    reopen();
}

// Needs no chosen reader: the book alone identifies the assignment, and the empty recorder code
// clears it.
void TRE_RangeFrm::removeOne() {
    if (!cdsDetail->isActive() || cdsDetail->isEmpty())
        return;
    if (SetBookRecorder(m_dm, cdsDetail->fieldByName(QStringLiteral("AreaBook")).asString().trimmed(), QString()))
        reopen();
}

// Works on what the upper list holds. With a company node chosen that list is filtered by company,
// so books of several readers can lose their reader in one go.
void TRE_RangeFrm::removeAll() {
    if (!cdsDetail->isActive())
        return;
    QStringList books;
    for (cdsDetail->first(); !cdsDetail->eof(); cdsDetail->next())
        books << cdsDetail->fieldByName(QStringLiteral("AreaBook")).asString().trimmed();
    for (const QString& b : books)
        SetBookRecorder(m_dm, b, QString());
    reopen();
}

void TRE_RangeFrm::dxDBGrid1DblClick() { removeOne(); }

} // namespace aq
