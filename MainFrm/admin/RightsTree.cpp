/*
 * Holds the grants of one group or operator as local rows and shows them as ticks on the function
 * tree of one module at a time. The grant rows are the pending truth: loadTree takes its ticks
 * from them, and each changed tick is carried back by followRow. Changing modules therefore loses
 * nothing, although the tree is replaced. Set the owner and load the grants before the tree, else
 * every tick is off and changes go nowhere. The final list is read by grantedCodes or grantsText.
 */
#include "MainFrm/admin/RightsTree.h"

#include "MainFrm/MainDM.h"
#include "MainFrm/admin/AdminRules.h"
#include "platform/dataset/ClientDataSet.h"

#include <QDir>
#include <QFileInfo>

namespace aq {

namespace {

const QString kFunCode = QStringLiteral("FunCode");
const QString kHasFun = QStringLiteral("HasFun");
const QString kIsFunction = QStringLiteral("IsFunction");

} // namespace

// The owner kind settles the grant statement here and, in the three field helpers, the matching
// field names; a change to one needs the others changed too.
RightsTree::RightsTree(TMainDM& dm, Owner owner, QObject* parent)
    : QObject(parent), m_dm(dm), m_owner(owner), m_tree(new ClientDataSet(this)),
      m_grants(new ClientDataSet(this)) {
    m_tree->setObjectName(owner == Owner::Group ? QStringLiteral("cdsFunctions")
                                                : QStringLiteral("cdsFunctions2"));
    m_grants->setObjectName(owner == Owner::Group ? QStringLiteral("cdsGroupFunc")
                                                  : QStringLiteral("cdsUserFunc"));
    m_grants->setStatement(owner == Owner::Group ? QStringLiteral("SY_GroupFunc")
                                                 : QStringLiteral("SY_UserFunc"));
    // A tick the operator sets in the grid reaches the grant rows at once.
    connect(m_tree, &ClientDataSet::rowChanged, this, [this](int row) {
        // While loadTree fills the tree its ticks already come from the grants, so there is
        // nothing to carry back.
        if (!m_loading)
            followRow(row);
    });
}

QString RightsTree::ownerField() const {
    return m_owner == Owner::Group ? QStringLiteral("GroupCode") : QStringLiteral("UserCode");
}

QString RightsTree::grantOwnerField() const {
    return m_owner == Owner::Group ? QStringLiteral("sgfGroupCode") : QStringLiteral("sufUserCode");
}

QString RightsTree::grantCodeField() const {
    return m_owner == Owner::Group ? QStringLiteral("sgfFunCode") : QStringLiteral("sufFunCode");
}

// Columns are read by position: the code first, the name second.
QList<RightsTree::Module> RightsTree::loadModules(TMainDM& dm) {
    QList<Module> out;
    for (const Row& r : dm.select(QStringLiteral("SY_Func.modules")).rows)
        out.append(Module{TMainDM::toInt(r.value(0)), TMainDM::toText(r.value(1))});
    return out;
}

// Reading again drops pending ticks, which is why the editor does it only while nothing is loaded.
// An owner without a code gets an open list without rows, so a new record can collect grants too.
void RightsTree::loadGrants() {
    m_grants->close();
    m_grants->setConnection(&m_dm.connection());
    m_grants->setWhere(m_ownerCode.isEmpty() ? Condition::none()
                                             : Condition::eq(grantOwnerField(), m_ownerCode));
    m_grants->open();
}

bool RightsTree::grantsLoaded() const {
    return m_grants->isActive();
}

void RightsTree::loadTree(int module, const QString& moduleName) {
    const QString procedure =
        m_owner == Owner::Group ? QStringLiteral("SY_GetGroupFuncAll") : QStringLiteral("SY_GetUserFuncs");
    DataPacket packet = m_dm.connection().callProcedure(procedure, {m_ownerCode, module}).data;
    int codeAt = -1, hasAt = -1;
    for (int i = 0; i < packet.fields.size(); ++i) {
        if (packet.fields[i].name.compare(kFunCode, Qt::CaseInsensitive) == 0)
            codeAt = i;
        else if (packet.fields[i].name.compare(kHasFun, Qt::CaseInsensitive) == 0)
            hasAt = i;
    }
    // The heading row below is built by position with seven values, so an answer with fewer fields
    // cannot take it.
    if (codeAt < 0 || hasAt < 0 || packet.fields.size() < 7)
        throw ServerError(QStringLiteral("权限列表的格式不符: %1").arg(procedure), QStringLiteral("args"));
    // The module heads its tree: granting its code is what shows its menu.
    packet.rows.prepend(Row{m_ownerCode, module, moduleName, 0, QString(), true, false});
    // The ticks are the pending grants', not the stored ones.
    for (Row& r : packet.rows)
        r[hasAt] = granted(TMainDM::toInt(r.value(codeAt)));
    m_loading = true;
    // Clears the flag on every way out, also when opening the packet throws; left set, it would
    // cut later ticks off from the grants.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_loading};
    m_tree->close();
    m_tree->openFromPacket(packet);
    // Everything but HasFun is locked, so the operator can change a tick but not a code or a name.
    for (int i = 0; i < m_tree->fieldCount(); ++i)
        m_tree->setFieldReadOnly(m_tree->fieldInfo(i).def.name,
                                 m_tree->fieldInfo(i).def.name.compare(kHasFun, Qt::CaseInsensitive) != 0);
    m_module = module;
    m_tree->first();
}

// Without open grants nothing counts as granted. Codes are compared as numbers, whatever type the
// field has.
bool RightsTree::granted(int code) const {
    if (!m_grants->isActive())
        return false;
    const int f = m_grants->fieldIndex(grantCodeField());
    for (int r = 0; r < m_grants->recordCount(); ++r)
        if (TMainDM::toInt(m_grants->valueAt(r, f)) == code)
            return true;
    return false;
}

// Sorted and without repeats, so the result does not depend on the order in which ticks were set.
// Grant rows 12, 3, 12 give 3, 12.
QList<int> RightsTree::grantedCodes() const {
    QList<int> out;
    if (!m_grants->isActive())
        return out;
    const int f = m_grants->fieldIndex(grantCodeField());
    for (int r = 0; r < m_grants->recordCount(); ++r) {
        const int code = TMainDM::toInt(m_grants->valueAt(r, f));
        if (!out.contains(code))
            out << code;
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Writes the codes in the form of joinCodes: 3 and 12 become "3;12;", no grants an empty text.
QString RightsTree::grantsText() const {
    QStringList codes;
    for (int c : grantedCodes())
        codes << QString::number(c);
    return admin::joinCodes(codes);
}

// Brings the grant rows into line with one tick. A row that already agrees is left alone, so a
// second call for the same change, once from the signal and once directly, adds no duplicate.
void RightsTree::followRow(int row) {
    if (!m_tree->isActive() || row < 0 || row >= m_tree->recordCount() || !m_grants->isActive())
        return;
    const int code = TMainDM::toInt(m_tree->valueAt(row, m_tree->fieldIndex(kFunCode)));
    const bool want = m_tree->valueAt(row, m_tree->fieldIndex(kHasFun)).toBool();
    if (want == granted(code))
        return;
    if (want) {
        m_grants->append();
        m_grants->fieldByName(grantOwnerField()).setValue(m_ownerCode);
        m_grants->fieldByName(grantCodeField()).setValue(code);
        m_grants->post();
        return;
    }
    // Repeats until no row is found: if code 12 was stored twice, removing one row would leave it
    // granted.
    while (m_grants->locate(grantCodeField(), {code}))
        m_grants->remove();
}

// For setting a tick from code; followRow is called directly, so the grant does not depend on the
// signal arriving.
void RightsTree::setHasFun(int row, bool value) {
    m_tree->setValueAt(row, m_tree->fieldIndex(kHasFun), value);
    followRow(row);
}

void RightsTree::setAll(bool value) {
    if (!m_tree->isActive())
        return;
    const int isFunction = m_tree->fieldIndex(kIsFunction);
    const int hasFun = m_tree->fieldIndex(kHasFun);
    m_tree->disableControls();
    try {
        for (int r = 0; r < m_tree->recordCount(); ++r) {
            // Rows not marked IsFunction keep their tick, and so do rows that already have the
            // wanted value. Only the loaded module is touched; grants of other modules stay.
            if (!m_tree->valueAt(r, isFunction).toBool() || m_tree->valueAt(r, hasFun).toBool() == value)
                continue;
            m_tree->setValueAt(r, hasFun, value);
            followRow(r);
        }
    } catch (const std::exception&) {
        if (m_tree->state() == ClientDataSet::State::Edit || m_tree->state() == ClientDataSet::State::Insert)
            m_tree->cancel();
    }
    m_tree->enableControls();
}

// Writes the grant rows of all modules, not just the tree on show. The folders of the path are
// created if needed.
void RightsTree::saveDefaults(const QString& path) const {
    if (path.isEmpty())
        throw DataSetError(DataSetError::Kind::File, QStringLiteral("操作组代码为空,不能保存默认权限。"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    m_grants->saveToFile(path, ClientDataSet::FileFormat::Xml);
}

// Applies the file to the loaded module only. With 12 and 15 in the file and 12 and 13 in the
// tree, 12 is ticked, 13 is cleared and 15 is passed over. Grants outside this tree are neither
// added nor removed.
RightsTree::LoadResult RightsTree::loadDefaults(const QString& path) {
    if (path.isEmpty() || !QFileInfo::exists(path))
        return LoadResult::Missing;
    if (!m_tree->isActive())
        return LoadResult::Loaded;
    ClientDataSet file;
    file.loadFromFile(path);
    const int f = file.fieldIndex(grantCodeField());
    // The grant code field differs between groups and operators, so a file saved for the other
    // kind is refused here, before any tick changes.
    if (f < 0)
        throw DataSetError(
            DataSetError::Kind::File,
            QStringLiteral("文件“%1”不是操作组的默认权限文件。").arg(QFileInfo(path).fileName()));
    QSet<int> codes;
    for (int r = 0; r < file.recordCount(); ++r)
        codes.insert(TMainDM::toInt(file.valueAt(r, f)));
    const int code = m_tree->fieldIndex(kFunCode);
    const int hasFun = m_tree->fieldIndex(kHasFun);
    m_tree->disableControls();
    try {
        for (int r = 0; r < m_tree->recordCount(); ++r) {
            const bool want = codes.contains(TMainDM::toInt(m_tree->valueAt(r, code)));
            if (m_tree->valueAt(r, hasFun).toBool() != want)
                m_tree->setValueAt(r, hasFun, want);
            // Called for unchanged ticks as well; it costs only a comparison and makes sure that
            // tick and grant agree.
            followRow(r);
        }
    } catch (...) {
        // The controls must be enabled again before the error goes on, or the tree would stay
        // frozen on screen.
        m_tree->enableControls();
        throw;
    }
    m_tree->enableControls();
    return LoadResult::Loaded;
}

} // namespace aq
