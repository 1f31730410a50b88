#pragma once
// Statements only the tests run, added to the program's catalogue of this
// test process (the in-process and loopback servers share it). Production
// code never declares these names.
//
//   Test.monthCheck   SELECT * FROM SY_MonthCheck (typed fields of every kind)
//   Test.funcs        sfFunCode, sfFunName of SY_Func, by code; :min
//   Test.params       TM_MinusAdv, RecNo of SY_Params; writes TM_MinusAdv
//   Test.setMinusAdv  command: TM_MinusAdv = :v on row 1
//   Test.groups       SY_Groups, writing SY_Groups and its SY_GroupFunc lines
//   Test.grants       SY_GroupFunc of :g, by code; writes SY_GroupFunc
//   Test.portable     the portable SQL functions on the month rows
//   Test.areas        CM_Area, writing it (rows of the session's companies)
//   Test.areaCard     four columns of CM_Area, writing them
//   Test.endless      a select that runs for ever
//   Test.versionType  RecNo, VerType of SY_Versions row 1; writes VerType
//   Test.users        suUserCode of SY_Users of :code
//   Test.areaTree     areas and their books as one tree (NodeID, ParentID, NodeName, NodeArea, NodeBook)
//   Test.books        CM_Books, writing it
//   Test.operators    code, name and company of every operator
//   Test.groupDoc     SY_Groups, writing it with its SY_GroupFunc and SY_UserGroups lines
//   Test.groupGrants  SY_GroupFunc, writing it
//   Test.groupMembers SY_UserGroups, writing it

namespace aq::test {

/// Declares the statements above once per process.
void declareTestStatements();

} // namespace aq::test
