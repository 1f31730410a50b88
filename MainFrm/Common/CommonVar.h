#pragma once
// The running session's values: where the program lives, which server it
// talks to, who is logged in for which company and period, the
// workstation's identity and the in-memory copies of the settings that
// several windows share. One object per session, handed to every window by
// its opener; nothing reaches it through a global. Every value starts as
// zero, false or empty; the settings loaders put in the settings' defaults.

#include <QDate>
#include <QHash>
#include <QString>

namespace aq {

/// The template row a bill kind prints with, remembered for the session
/// once found (SY_Reports: id, title, company, flags).
struct BillTemplateMemory {
    int id = 0;
    QString formName;
    QString title;
    QString company;
    bool showProgress = false;
    bool showPrintDialog = false;
    bool preview = false;
    bool isSaveDB = false;
    bool valid() const { return id != 0; }
};

struct CommonVar {
    // Program, connection and workstation
    QString AppPath;          ///< program folder, with a trailing "/"
    QString AppSrvList;       ///< "host:port;" entries
    QString AppSrvHost;
    int AppSrvPort = 0;     ///< 0: in-process connection on the local database file
    QString LocalDbFile;      ///< the local database file of the in-process connection
    bool IsConnected = false;
    QString CurIP;
    QString CurMAC;
    QString CurPCName;
    QString ClientVersion;
    bool ShowSidePanel = false;
    bool UpdAutoCheck = false;
    int UpdKind = 0;          ///< 0 HTTP, else a folder
    QString UpdURL;
    QString UpdURL2;

    // Operator, company and period
    QString CurUserCode;
    QString CurUserName;
    QString CurPassword;      ///< memory only, never written in the clear
    bool LoginSavePSW = false;
    bool CanChangePSW = false;
    QString CurCompCode;
    QString CurCompName;
    int CompParentNo = 0;
    QString CompanyLists;
    QDate LoginDate;
    int CurrPeriod = 0;
    int DBVerType = 0;
    int CustIDLen = 0;
    int EditSavedCount = 0;
    QString CurReportName;

    // Customer display [screen]
    bool ScrHave = false;
    int ScrType = 0;
    bool ScrIsPos = false;
    int ScrLines = 0;
    int ScrCols = 0;
    QString ScrPort;
    int ScrBaudRate = 0;
    int ScrDataBits = 0;
    int ScrStopBits = 0;
    int ScrParity = 0;
    int ScrFlowControl = 0;
    bool ScrOpened = false;

    // Card reader [HCE300]
    bool CardHave = false;
    int CardPort = 0;
    QString CardType;
    int CardTrack = 0;
    bool CardShowDlg = false;

    // Handheld terminal [HT]
    int HTType = 0;
    int HTBaud = 0;
    int HTPort = 0;
    QString HTDBPath;
    QString HTDBFile;
    QString HTUpExeFile;
    QString HTUpMainDbFile;
    QString HTUpBackDbFile;
    QString HTDownDbFile;
    QString HTDownPath;
    QString HTUpPath;

    // Cashier settings and bill numbers (the operator's own section)
    bool InvSpecialWindow = false;
    int InvWindowType = 0;
    int InvBillType = 0;
    bool InvPrintWR = false;
    bool InvPrintPR = false;
    bool InvPrintWS = false;
    int InvPrintCount = 0;
    int InvPrintTimeOut = 0;
    int WRInvBegin = 0, WRInvEnd = 0, WRInvCurr = 0;
    int WRBillBegin = 0, WRBillEnd = 0, WRBillCurr = 0;
    int PRInvBegin = 0, PRInvEnd = 0, PRInvCurr = 0;
    int WSInvBegin = 0, WSInvEnd = 0, WSInvCurr = 0;
    int ZZInvBegin = 0, ZZInvEnd = 0, ZZInvCurr = 0;
    int OTInvBegin = 0, OTInvEnd = 0, OTInvCurr = 0;
    int WRInvLeft = 0, WRBillLeft = 0, PRInvLeft = 0, WSInvLeft = 0, ZZInvLeft = 0, OTInvLeft = 0;
    QString CurWRInvCode;
    QString CurPRInvCode;
    int CurConsignBillNo = 0;
    bool ReCalcLateFee = false;
    QDate ReCalcLateFeeDate;

    // Bank return files (the section of one bank)
    QString BankEndFlag;
    int BankBeginCol = 0;

    // The bill templates found so far, by template title (each bill kind
    // keeps its own template; where the body lives, the row says)
    QHash<QString, BillTemplateMemory> BillTemplates;
};

} // namespace aq
