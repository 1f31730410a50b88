#include "platform/appserver/schema/CustFiles11.h"

#include "platform/appserver/schema/ColumnHelpers.h"
#include "platform/appserver/schema/Migrator.h"

namespace aq::server {
namespace {
namespace cust_files11_cpp {

using namespace columns;

QList<TableDef> custFileTables() {
    // The last number handed out per numbering key ("C:" + prefix + width for
    // customer numbers, "M:" for meter numbers by the highest-number rule):
    // two clerks proposing in one book at once get two numbers.
    return {table("CM_NumberSeq", {codeNN("SeqKey", 60), col("LastValue", ColKind::BigInt, 0, 0, 0, true, "0")},
                  k({"SeqKey"}))};
}

void seedCustFiles(MigrationContext& ctx) {
    const QList<std::tuple<int, const char16_t*, int>> codes = {
        {2001001, u"增加片区", 2001},       {2001002, u"修改片区", 2001},       {2001003, u"删除片区", 2001},
        {2002001, u"增加抄表册", 2002},     {2002002, u"修改抄表册", 2002},     {2002003, u"删除抄表册", 2002},
        {2005001, u"增加水表型号", 2005},   {2005002, u"修改水表型号", 2005},   {2005003, u"删除水表型号", 2005},
        {2006001, u"增加水表厂商", 2006},   {2006002, u"修改水表厂商", 2006},   {2006003, u"删除水表厂商", 2006},
        {2007001, u"增加小区", 2007},       {2007002, u"修改小区", 2007},       {2007003, u"删除小区", 2007},
        {2010001, u"增加用户档案", 2010},   {2010002, u"修改用户档案", 2010},   {2010003, u"删除用户档案", 2010},
        {2010005, u"修改预付余额", 2010},   {2010006, u"修改用户名称", 2010},   {2010007, u"修改用水性质", 2010},
        {2010008, u"修改最后读数", 2010},   {2010009, u"修改抄表日期", 2010},   {2010011, u"修改表身号", 2010},
        {2010012, u"修改最大示值", 2010},   {2010013, u"修改缴费方式", 2010},   {2010020, u"增加水表", 2010},
        {2010021, u"修改水表", 2010},       {2010022, u"删除水表", 2010},       {2010023, u"默认水表", 2010},
        {2010028, u"修改用水人数", 2010},   {2010029, u"修改阶梯水价", 2010},   {2010030, u"修改抄表周期", 2010}};
    for (const auto& [c, n, top] : codes)
        seedAdminFunction(ctx, c, n, top);
    // Sub-areas keep their company in CompCode (the list and the tree read
    // it); CompanyCode follows it for the readers of the old name.
    ctx.exec(QStringLiteral("UPDATE CM_SubArea SET CompCode = CompanyCode WHERE CompCode IS NULL OR CompCode = ''"));
    ctx.exec(QStringLiteral("UPDATE CM_SubArea SET CompanyCode = CompCode"));
    // A customer's advance balance starts at 0, never unknown.
    ctx.exec(QStringLiteral("UPDATE CM_Files SET Advance = 0 WHERE Advance IS NULL"));
}

} // namespace cust_files11_cpp
} // namespace

Migration custFilesMigration() {
    using namespace cust_files11_cpp;
    return Migration{11, QStringLiteral("customer file windows: rights, number counters, sub-area company"),
                     custFileTables(), seedCustFiles};
}

} // namespace aq::server
