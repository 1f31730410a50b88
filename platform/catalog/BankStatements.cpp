// Statements of the bank editors and the bank file runs: the banks, each
// bank's collection and return layout rows and answer codes, either the
// shared rows (no company) or one company's. Rows written through these
// lists never carry a company: a company's rows come only from the copy
// procedures (BK_CopyBK_FormatOut, BK_CopyBK_FormatIn, BK_CopyBackCodes).

#include "platform/catalog/StatementCatalog.h"

namespace aq::statements {

namespace {

void layouts(Catalogue& c, const char* table, const char* note, int right) {
    const QString t = QString::fromLatin1(table);
    const QByteArray writable = QByteArray("BankCode;ColSeq;ColName;ColDesc;DataType;ColLength;Decimal;ColAlign;"
                                           "SpaceFill;DecimalPoint;") +
                                note + ";DateFormat;EndStr";
    const QByteArray shared = (t + QStringLiteral(".shared")).toLatin1();
    const QByteArray own = (t + QStringLiteral(".company")).toLatin1();
    const QByteArray run = (t + QStringLiteral(".forRun")).toLatin1();
    const QByteArray from = (QStringLiteral("SELECT * FROM ") + t).toLatin1();
    select(c, shared.constData(), (from + " WHERE BankCode = :bank AND (CompCode IS NULL OR CompCode = '')").constData())
        .params("bank")
        .right(right)
        .order("ColSeq;RecNo")
        .writes(table, "RecNo", writable.constData(), right * 1000 + 1, right * 1000 + 2, right * 1000 + 3, "CompCode")
        .companyFree("a bank's shared layout rows, of no company");
    select(c, own.constData(), (from + " WHERE BankCode = :bank AND CompCode = :company").constData())
        .params("bank company:company")
        .right(right)
        .order("ColSeq;RecNo")
        .writes(table, "RecNo", writable.constData(), right * 1000 + 1, right * 1000 + 2, right * 1000 + 3, "CompCode");
    // The runs pick the company's rows, else the shared ones (bank::FindBankLayout).
    select(c, run.constData(),
           (from + " WHERE BankCode = :bank AND (CompCode IS NULL OR CompCode = '' OR CompCode = :company)").constData())
        .params("bank company:company")
        .right(kAnyOperator)
        .order("ColSeq;RecNo");
}

void flags(Catalogue& c) {
    const char* writable = "BanksCode;BankFlag;bkDesc;IsSucceed";
    select(c, "BK_Flags.shared", "SELECT * FROM BK_Flags WHERE BanksCode = :bank AND (CompCode IS NULL OR CompCode = '')")
        .params("bank")
        .right(5206)
        .order("BankFlag")
        .writes("BK_Flags", "RecNo", writable, 5206001, 5206002, 5206003, "CompCode")
        .companyFree("a bank's shared answer codes, of no company");
    select(c, "BK_Flags.company", "SELECT * FROM BK_Flags WHERE BanksCode = :bank AND CompCode = :company")
        .params("bank company:company")
        .right(5206)
        .order("BankFlag")
        .writes("BK_Flags", "RecNo", writable, 5206001, 5206002, 5206003, "CompCode");
    select(c, "BK_Flags.forRun",
           "SELECT * FROM BK_Flags WHERE BanksCode = :bank AND (CompCode IS NULL OR CompCode = '' OR CompCode = :company)")
        .params("bank company:company")
        .right(kAnyOperator)
        .order("BankFlag");
}

} // namespace

void defineBank(Catalogue& c) {
    select(c, "BK_Banks", "SELECT * FROM BK_Banks")
        .right(5201)
        .order("BankCode")
        .writes("BK_Banks", "RecNo", "", 5201001, 5201002, 5201003);
    select(c, "BK_Banks.nextRecNo", "SELECT COALESCE(MAX(RecNo), 0) + 1 AS NextNo FROM BK_Banks").right(5201);
    layouts(c, "BK_FormatOut", "outDesc", 5204);
    layouts(c, "BK_FormatIn", "InDesc", 5205);
    flags(c);
}

} // namespace aq::statements
