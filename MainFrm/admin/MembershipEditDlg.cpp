/*
 * Carries one operator or group record through opening, editing and saving, together with its
 * memberships and grants. Opening runs openRecord, then the page setup and the list reads; a page
 * change reads whatever is still unread. Saving runs storeForSave first and saveThrough after it,
 * and the two lists reach the server only as arguments of that one procedure call. Errors are
 * shown in the dialog, while a lost connection passes on to the caller.
 */
#include "MainFrm/admin/MembershipEditDlg.h"

#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/admin/Memberships.h"
#include "MainFrm/admin/RightsPages.h"
#include "MainFrm/admin/RightsTree.h"
#include "platform/dataset/ClientDataSet.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

namespace aq {

// The one owner value picks the side of both lists, so memberships and grants cannot disagree
// about whose they are. Both are children of the dialog and are deleted with it.
TMembershipEditDlg::TMembershipEditDlg(TMainDM& dm, MessageSeam& messages, Owner owner, QWidget* parent)
    : TEditComDlg(dm, messages, parent),
      m_memberships(new Memberships(
          dm, owner == Owner::Group ? Memberships::Side::Group : Memberships::Side::Operator, this)),
      m_rights(new RightsTree(
          dm, owner == Owner::Group ? RightsTree::Owner::Group : RightsTree::Owner::Operator, this)) {}

void TMembershipEditDlg::createPageControl() {
    auto* layout = new QVBoxLayout(content);
    PageControl1 = new QTabWidget(content);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1);
}

QWidget* TMembershipEditDlg::newPage(const char* name) {
    auto* page = new QWidget(PageControl1);
    page->setObjectName(QString::fromLatin1(name));
    return page;
}

void TMembershipEditDlg::showReason(const std::exception& error) {
    ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(error));
}

bool TMembershipEditDlg::openRecord(std::initializer_list<std::pair<const char*, const char*>> labels) {
    try {
        TEditComDlg::FormShow();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        showReason(e);
        // Queued, so the dialog closes when control is back in the event loop and not in the
        // middle of this opening call.
        QMetaObject::invokeMethod(
            this, [this] { finish(QDialog::Rejected); }, Qt::QueuedConnection);
        return false;
    }
    if (!FDataSet->isActive() || FDataSet->isEmpty())
        return false;
    for (const auto& [field, label] : labels)
        FDataSet->setDisplayLabel(QString::fromLatin1(field), QString::fromUtf8(label));
    return true;
}

// Expects the three pages to be added already. Indexes 1 and 2 are the memberships and the grants,
// the same numbers PageControl1Change loads by.
bool TMembershipEditDlg::showFirstPage() {
    const bool adding = mode() == EditModeKind::Add;
    PageControl1->setTabVisible(1, !adding);
    PageControl1->setTabVisible(2, !adding);
    {
        // The first page is shown; the header keeps its opening text until
        // the operator changes page.
        const QSignalBlocker quiet(PageControl1);
        PageControl1->setCurrentIndex(0);
    }
    return adding;
}

// The owner is set first because both reads build their condition from it. Members come before
// candidates, which leave out the members just read. A failed read skips those after it; their
// lists stay unread, and a page change tries them again.
void TMembershipEditDlg::loadLists(const QString& code, const QString& name, bool withCandidates) {
    m_memberships->setOwner(code, name);
    m_rights->setOwnerCode(code);
    try {
        m_memberships->loadMembers();
        if (withCandidates)
            m_memberships->loadCandidates();
        m_rights->loadGrants();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        showReason(e);
    }
}

// Caption and hint follow each page change, but lists are read only for an opened, existing
// record. Members and grants are read just once, since reading again would drop pending changes.
// Candidates are rebuilt at each visit from the members as they stand.
void TMembershipEditDlg::PageControl1Change(int index) {
    if (index < 0)
        return;
    yuTitle->setText(PageControl1->tabText(index));
    Label11->setText(pageHint(index));
    if (!opened() || mode() == EditModeKind::Add)
        return;
    try {
        if (index == 1) {
            if (!m_memberships->membersLoaded())
                m_memberships->loadMembers();
            m_memberships->loadCandidates();
        } else if (index == 2 && !m_rights->grantsLoaded()) {
            m_rights->loadGrants();
        }
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        showReason(e);
        return;
    }
    // Reached only when the grants did not fail to load: the tree takes its ticks from them. The
    // module tabs come first because reload asks for the chosen tab's module.
    if (index == 2) {
        rightsPage->loadModules();
        rightsPage->reload();
    }
}

bool TMembershipEditDlg::storeForSave(const QString& listsUnread) {
    if (!checkStorable())
        return false;
    try {
        storeControls();
    } catch (const std::exception& e) {
        showReason(e);
        return false;
    }
    // A new record is let through, as it has no stored lists that an unread one could wipe out.
    if (mode() != EditModeKind::Add && (!m_memberships->membersLoaded() || !m_rights->grantsLoaded())) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + listsUnread);
        return false;
    }
    return true;
}

bool TMembershipEditDlg::saveThrough(const QString& procedure, const std::function<QVariantList()>& arguments,
                                     const std::function<void()>& afterCall) {
    if (!CheckRequired())
        return false;
    QString change;
    try {
        // Posting completes the edit before the change text and the arguments are read, so both
        // see the final values.
        if (FDataSet->state() == ClientDataSet::State::Edit ||
            FDataSet->state() == ClientDataSet::State::Insert)
            FDataSet->post();
        change = mode() == EditModeKind::Modify ? logic().changeText() : QString();
        m_dm.connection().callProcedure(procedure, arguments());
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        if (afterCall)
            afterCall();
        ShowHintError(m_msg, QStringLiteral("错误原因：") + EditDialogLogic::reconcileText(exceptionText(e)));
        return false;
    }
    if (afterCall)
        afterCall();
    // Only after the server accepted the call: merging makes the edits the record's settled state.
    // After a refusal the change log stays, so a second attempt can still tell what was changed.
    // The text for the log was taken above for the same reason.
    FDataSet->mergeChangeLog();
    if (!change.isEmpty())
        AddLog(m_dm, QString::number(property("Tag").toInt()), windowTitle() + u':' + change);
    return true;
}

} // namespace aq
