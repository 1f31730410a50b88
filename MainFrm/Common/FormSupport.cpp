/*
 * Gives a window its rights check, log entries, print drop-down, template printing, grid settings
 * and title band, on top of the data module and the message seam. Printing runs in two steps: a
 * lookup with FindReports or FindReport tells whether a template exists, then printFound loads and
 * prints it. The menu, print and manager methods hand nothing to a data module that has gone: they
 * test the pointer first and answer with an empty menu, NotFound or false.
 */
#include "MainFrm/Common/FormSupport.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/GridSupport.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PrintDlgFrm.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "platform/common/AppPaths.h"
#include "platform/common/Common.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QVBoxLayout>

namespace aq {

// Works only while the exception is passed by reference, as dynamic_cast needs its real type. A
// type outside the three falls through to what(), read as UTF-8.
QString exceptionText(const std::exception& error) {
    if (const auto* e = dynamic_cast<const ServerError*>(&error))
        return e->message();
    if (const auto* e = dynamic_cast<const ConnectionLost*>(&error))
        return e->message();
    if (const auto* e = dynamic_cast<const DataSetError*>(&error))
        return e->message();
    return QString::fromUtf8(error.what());
}

// The messages and the form are kept as references and must outlive this object; the data module
// is held by a QPointer, which turns null when the module is destroyed.
FormSupport::FormSupport(TMainDM& dm, MessageSeam& messages, QWidget& form)
    : m_dm(&dm), m_msg(messages), m_form(form) {}

// A null object and an object without the property both give 0, since an invalid QVariant converts
// to 0.
int FormSupport::tagOf(const QObject* object) {
    return object ? object->property("Tag").toInt() : 0;
}

// Without a data module the answer is false, whatever the code.
bool FormSupport::checkPower(int code) const {
    return m_dm && CheckPower(*m_dm, code);
}

bool FormSupport::checkAction(const QAction* action) const {
    return checkPower(tagOf(action));
}

void FormSupport::logEnter(const QString& caption) const {
    log(tagOf(&m_form), QStringLiteral("进入窗口:") + caption);
}

// The code comes from the caller, whereas logEnter reads it from the window.
void FormSupport::logExit(const QString& caption, int tag) const {
    log(tag, QStringLiteral("退出窗口:") + caption);
}

void FormSupport::log(int code, const QString& text) const {
    // The data module may already be gone when a window is freed with the
    // program; the entry is then lost, never a crash.
    if (m_dm)
        AddLog(*m_dm, QString::number(code), text);
}

QString FormSupport::gridFile() const {
    const CommonVar& v = m_dm->vars();
    return AppPaths(v.AppPath).gridFile(v.CurUserCode, m_form.objectName());
}

QString FormSupport::printSettingsCaption() {
    return QStringLiteral("打印设置");
}

QString FormSupport::menuItemTitle(const QAction* item) {
    return item ? ClearHotKey(item->text()) : QString();
}

// Only an item created as checked is checkable. The menu is the item's parent and also the context
// of the connection, so both end with it.
QAction* FormSupport::AddMenuItems(QMenu* menu, const QString& caption, bool checked,
                                   const std::function<void(QAction*)>& onClick) {
    // Captions are template titles: "&" is a character of the title, not a hot key.
    QString text = caption;
    // A title "A&B" is stored as "A&&B" and shown as "A&B"; with a single "&" Qt would underline
    // the B and drop the sign.
    text.replace(u'&', QStringLiteral("&&"));
    auto* item = new QAction(text, menu);
    item->setCheckable(checked);
    item->setChecked(checked);
    // An empty function is not connected, because calling it would throw std::bad_function_call.
    if (onClick)
        QObject::connect(item, &QAction::triggered, menu, [item, onClick] { onClick(item); });
    menu->addAction(item);
    return item;
}

void FormSupport::CreateReportMenu(QMenu* menu, const QString& companySelector,
                                   const std::function<void(QAction*)>& onClick) const {
    if (!menu)
        return;
    // Clearing comes before the remaining checks, so an early return leaves an empty menu and not
    // the entries of an earlier call.
    menu->clear();
    if (!m_dm)
        return;
    const DataPacket found = FindReports(*m_dm, companySelector, m_form.objectName(), false);
    if (found.rows.isEmpty())
        return;
    // Columns are found by name without regard to case: fields ID, reptitle, IsDefault give title
    // 1 and isDefault 2. A column that is absent stays at -1.
    int title = -1;
    int isDefault = -1;
    for (int i = 0; i < found.fields.size(); ++i) {
        if (found.fields[i].name.compare(QLatin1String("RepTitle"), Qt::CaseInsensitive) == 0)
            title = i;
        else if (found.fields[i].name.compare(QLatin1String("IsDefault"), Qt::CaseInsensitive) == 0)
            isDefault = i;
    }
    // Rows too short to hold a title are skipped; a row without the default flag still gets its
    // item, unchecked.
    for (const Row& r : found.rows) {
        if (title < 0 || title >= r.size())
            continue;
        const bool checked = isDefault >= 0 && isDefault < r.size() && TMainDM::toBool(r[isDefault]);
        AddMenuItems(menu, r[title].toString(), checked, onClick);
    }
    menu->addSeparator();
    AddMenuItems(menu, printSettingsCaption(), false, onClick);
}

// Needs a live data module, which printDefault and printTitled check before calling. The dialog
// object is used here without being executed: it takes the datasets, loads the template and
// prints. The sources must be set before LoadReport.
FormSupport::PrintResult FormSupport::printFound(const PrintSources& sources) const {
    TPrintDlgFrm host(*m_dm, m_msg, &m_form, &m_form);
    host.DefaultKind = sources.kind;
    if (sources.grid)
        host.DefaultColumns = templateColumnsOf(*sources.grid);
    host.setDataSet1(sources.dataSet1, sources.dataSet1CurrentOnly);
    host.setDataSet2(sources.dataSet2);
    if (sources.dataSet3)
        host.setDataSet3(sources.dataSet3);
    if (!host.LoadReport())
        return PrintResult::NotLoaded;
    host.PrintOrPreview();
    return PrintResult::Printed;
}

// The packet only answers whether a default template exists; its rows are not handed on to
// printFound.
FormSupport::PrintResult FormSupport::printDefault(const PrintSources& sources) const {
    if (!m_dm)
        return PrintResult::NotFound;
    const DataPacket found = FindReports(*m_dm, QStringLiteral("All"), m_form.objectName(), true);
    if (found.rows.isEmpty())
        return PrintResult::NotFound;
    return printFound(sources);
}

FormSupport::PrintResult FormSupport::printTitled(const QString& title, const PrintSources& sources) const {
    if (!m_dm)
        return PrintResult::NotFound;
    const DataPacket found = FindReport(*m_dm, m_form.objectName(), title);
    if (found.rows.isEmpty())
        return PrintResult::NotFound;
    return printFound(sources);
}

// Takes the same sources as printFound, but the dialog is executed through the message seam and
// the operator's choice decides the result.
bool FormSupport::openPrintManager(const PrintSources& sources) const {
    if (!m_dm)
        return false;
    TPrintDlgFrm manager(*m_dm, m_msg, &m_form, &m_form);
    manager.DefaultKind = sources.kind;
    if (sources.grid)
        manager.DefaultColumns = templateColumnsOf(*sources.grid);
    manager.setDataSet1(sources.dataSet1, sources.dataSet1CurrentOnly);
    manager.setDataSet2(sources.dataSet2);
    if (sources.dataSet3)
        manager.setDataSet3(sources.dataSet3);
    return m_msg.execDialog(manager) == QDialog::Accepted;
}

bool FormSupport::showGridSettings(DBGrid& grid) const {
    return ShowGridSettings(m_msg, m_dm->vars(), grid, gridFile(), m_form.objectName(), &m_form);
}

void FormSupport::exportGrid(const DBGrid* grid, const QString& caption) const {
    ExportGridDatas(*m_dm, grid, caption);
}

// The focus usually sits on a widget inside the grid, so the search climbs the parents until it
// meets a DBGrid. It stops below the form, so the form itself is never returned.
DBGrid* FormSupport::focusedGrid(const QWidget& form) {
    QWidget* w = form.focusWidget();
    if (!w || !(w == &form || form.isAncestorOf(w)))
        return nullptr;
    for (QWidget* p = w; p && p != &form; p = p->parentWidget()) {
        if (auto* grid = qobject_cast<DBGrid*>(p))
            return grid;
    }
    return nullptr;
}

FormSupport::TitleBand FormSupport::makeTitleBand(QWidget* parent, const QString& panelName,
                                                  const QString& titleName, const CommonVar& vars) {
    TitleBand t;
    t.panel = new QFrame(parent);
    t.panel->setObjectName(panelName);
    t.panel->setProperty("Tag", 99);
    t.panel->setAutoFillBackground(true);
    // The selector names the panel, so the white background does not cascade as a rule to the
    // labels inside it.
    t.panel->setStyleSheet(QStringLiteral("#%1 { background: white; }").arg(panelName));
    auto* band = new QHBoxLayout(t.panel);
    auto* titles = new QVBoxLayout;
    t.title = new QLabel(QStringLiteral("标题"), t.panel);
    t.title->setObjectName(titleName);
    QFont f = t.title->font();
    f.setBold(true);
    // The title grows with the font in use: 10 points become 13.
    f.setPointSizeF(f.pointSizeF() * 1.3);
    t.title->setFont(f);
    t.description = new QLabel(QStringLiteral("简要说明..."), t.panel);
    t.description->setObjectName(QStringLiteral("Label11"));
    titles->addWidget(t.title);
    titles->addWidget(t.description);
    // The stretch of 1 gives spare width to the texts and keeps the picture at the right edge.
    band->addLayout(titles, 1);
    t.image = new QLabel(t.panel);
    t.image->setObjectName(QStringLiteral("Image1"));
    t.image->setScaledContents(true);
    t.image->setMaximumSize(64, 48);
    band->addWidget(t.image);
    // Without a logo the label stays in the layout with no picture.
    const QImage logo = GetBmpRes(vars, QStringLiteral("logo"));
    if (!logo.isNull())
        t.image->setPixmap(QPixmap::fromImage(logo));
    return t;
}

} // namespace aq
