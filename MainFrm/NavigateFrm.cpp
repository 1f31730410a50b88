/*
 * Shows the local start page as a navigation screen and turns clicks on its links into actions of
 * the main window. Each click goes to beforeNavigate, which asks actionForAddress for an action
 * name, has the main frame execute it, and then follows the link itself. The anchors in the page
 * must match the table below, and apart from three exceptions they must also equal the action
 * names. Inside an MDI window, closing the screen only minimizes it.
 */
#include "MainFrm/NavigateFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/MainFrm.h"
#include "platform/common/AppPaths.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QMdiSubWindow>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace aq {

namespace {

// In this order: the first anchor an address contains wins.
const char* const kAnchors[] = {
        "#RE_DataIni",
        "#RE_DataRecord",
        "#RE_DataImport",
        "#RE_DataDown",
        "#RE_DataUp",
        "#RE_DataCheck",
        "#RE_DataNovel",
        "#RE_DataMaster",
        "#RE_DataAudit",
        "#RE_DataNotify",
        "#RE_States",
        "#RE_Range",
        "#RE_Order",
        "#RE_Cycle",
        "#RE_Source",
        "#RE_Master",
        "#RE_Transfers",
        "#RE_DataMng",
        "#RE_LFCalc",
        "#RE_PrintRecord",
        "#SY_Companys",
        "#SY_Params",
        "#SY_DataDicts",
        "#SY_Groups",
        "#SY_Users",
        "#SY_Power",
        "#SY_Log",
        "#SY_IniData",
        "#SY_EditPass",
        "#SY_ReLogin",
        "#HelpAbout",
        "#SY_UpdateSet",
        "#CM_Area",
        "#CM_Book",
        "#CM_Caliber",
        "#CM_Suppliers",
        "#CM_SubArea",
        "#CM_Files",
        "#CM_Transfer",
        "#CM_Edit",
        "#CM_CancelForm",
        "#CM_ReSetupForm",
        "#CM_ReMoveForm",
        "#CM_Calibrate",
        "#CM_Growfs",
        "#CM_Maintain",
        "#CM_RenWu",
        "#CM_PaiGongCh",
        "#CM_PaiGongZh",
        "#CM_Write",
        "#CM_Audit",
        "#CM_Query",
        "#CM_NotifyDetails",
        "#CH_WRkinds",
        "#CH_PRkinds",
        "#CH_LateFee",
        "#CH_WRLevels",
        "#CH_Derate",
        "#CH_OtherType",
        "#CH_OtherMng",
        "#CH_DeratePolicy",
        "#CH_LF",
        "#CH_Forfeit",
        "#CH_BadMng",
        "#CH_EditKinds",
        "#CH_WSPrice",
        "#CH_WSImport",
        "#CH_WSExport",
        "#CH_WSTotail",
        "#CH_WSNoTotail",
        "#TM_RegBillNo",
        "#TM_SceenSet",
        "#TM_CardSet",
        "#TM_BillFormat",
        "#TM_Windows",
        "#TM_Transact",
        "#TM_Errata",
        "#TM_RedBill",
        "#TM_Balances",
        "#TM_BillMng",
        "#TM_History",
        "#TM_VATBillNo",
        "#TM_OtherToll",
        "#TM_ReFound",
        "#BK_Banks",
        "#BK_Requisition",
        "#BK_Cancel",
        "#BK_EditAccout",
        "#BK_OutFormat",
        "#BK_InFormat",
        "#BK_backCode",
        "#BK_Histroy",
        "#BK_OutDisk",
        "#BK_PersonOutDisk",
        "#BK_PrintCheck",
        "#BK_InDisk",
        "#BK_PrintBill",
        "#BK_ConsignOut",
        "#BK_VATDetail",
        "#BK_SucceedDetails",
        "#AD_Requisition",
        "#AD_Cancel",
        "#AD_Toll",
        "#AD_Transact",
        "#AD_History",
        "#AD_Accout",
        "#AD_Detail",
        "#PR_01",
        "#PR_02",
        "#PR_03",
        "#PR_04",
        "#PR_05",
        "#PR_06",
        "#PR_07",
        "#PR_08",
        "#PR_09",
        "#PR_Projects",
        "#RepParameters",
        "#RepCenter",
        "#CM_Count",
        "#RepWaterCount",
        "#RepChargeCount",
        "#RepTollCount",
        "#RepProjectCount"};

} // namespace

QString TNavigateFrm::actionForAddress(const QString& address)
{
    // The match is a substring test on the whole address, so the page name in front does not
    // matter, nor does text after the anchor: "index.htm#SY_Users" and "index.htm#SY_Users2" both
    // find #SY_Users. A new anchor that begins with an existing one must therefore be placed
    // before it.
    for (const char* a : kAnchors) {
        const QString anchor = QString::fromLatin1(a);
        if (!address.contains(anchor))
            continue;
        // Three anchors differ from the name of their action and are mapped by hand;
        // "#RE_DataRecord", for instance, becomes RE_Record.
        if (anchor == QLatin1String("#RE_DataIni"))
            return QStringLiteral("RE_IniDatas");
        if (anchor == QLatin1String("#RE_DataRecord"))
            return QStringLiteral("RE_Record");
        if (anchor == QLatin1String("#RE_DataNotify"))
            return QStringLiteral("RE_Notify");
        // For all the others the action name is the anchor without its "#": "#TM_History" gives
        // TM_History.
        return anchor.mid(1);
    }
    // An empty name tells beforeNavigate that there is nothing to execute and the link is only
    // followed.
    return QString();
}

TNavigateFrm::TNavigateFrm(TMainFrm& frame, QWidget* parent) : QWidget(parent), m_frame(frame)
{
    // MainSession::reLogin passes this very name to closeChildren so that the screen survives a
    // change of operator; the two must stay the same.
    setObjectName(QStringLiteral("NavigateFrm"));
    setWindowTitle(QStringLiteral("导航界面"));
    setToolTip(QStringLiteral("导航界面"));
    // Opened maximized in the main window's work area.
    setWindowState(Qt::WindowMaximized);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    WebBrowser1 = new QTextBrowser(this);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    // Keeps the browser from loading the clicked link by itself. It still emits anchorClicked, so
    // beforeNavigate decides and must do the navigation on its own.
    WebBrowser1->setOpenLinks(false);
    layout->addWidget(WebBrowser1);
    connect(WebBrowser1, &QTextBrowser::anchorClicked, this, &TNavigateFrm::beforeNavigate);
    // The file name is appended without a separator, so webDir has to end with one.
    const QString page = AppPaths(frame.vars().AppPath).webDir() + QStringLiteral("index.htm");
    // This source is also the base against which beforeNavigate resolves relative links.
    WebBrowser1->setSource(QUrl::fromLocalFile(page));
}

void TNavigateFrm::closeEvent(QCloseEvent* event)
{
    // The parent is a QMdiSubWindow only when the form sits in the main window's work area.
    // Standing alone, it closes normally.
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (!sub) {
        QWidget::closeEvent(event);
        return;
    }
    // Refusing the event keeps the form and its page alive; minimizing the surrounding window
    // gives the operator the effect of closing it.
    event->ignore();
    sub->showMinimized();
}

void TNavigateFrm::beforeNavigate(const QUrl& url)
{
    // The action runs before the link is followed. The lookup takes the address as clicked, with
    // its fragment, since that is where the anchor stands.
    const QString name = actionForAddress(url.toString());
    if (!name.isEmpty())
        m_frame.ExecActionByName(name);
    // Then the link is followed as a browser would: an anchor of the page
    // shown scrolls it, another page of the installation is shown (at its
    // anchor when the link names one), any other address goes to the
    // desktop's own handler.
    const QUrl current = WebBrowser1->source();
    // A relative link becomes a full address here: "#SY_Users" clicked on index.htm resolves to
    // index.htm with the fragment SY_Users. An address that is already absolute stays as it is.
    const QUrl target = current.resolved(url);
    // Comparing without fragments recognises a link into the page already shown, which then needs
    // no reloading. If such a link has no fragment, the view stays where it is.
    if (target.adjusted(QUrl::RemoveFragment) == current.adjusted(QUrl::RemoveFragment)) {
        if (target.hasFragment())
            WebBrowser1->scrollToAnchor(target.fragment());
        return;
    }
    // Local files and built-in resources stay in this browser, and setSource makes them the base
    // for the next click.
    if (target.isLocalFile() || target.scheme() == QLatin1String("qrc"))
        WebBrowser1->setSource(target);
    else
        QDesktopServices::openUrl(target);
}

} // namespace aq
