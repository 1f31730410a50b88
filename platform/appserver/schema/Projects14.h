#pragma once
// The connection projects: the project (application) with its attachments,
// the records of the later steps, the flows' nodes with their participants,
// the participants' submissions and returns the node engine counts, the
// project charge types and the day counters of the project numbers.

#include "platform/appserver/schema/Schema.h"

namespace aq::server {

/// The schema step that creates them and grants their commands.
Migration projectsMigration();

/// A project step as the server knows it: its form key, record table, the
/// column its list and date tree are dated by, and its function code (the
/// window's; commands are code × 1000 + 1 add, 2 modify, 3 delete, 4 submit,
/// 5 return).
struct ProjectStep {
    int number;          ///< 1..8
    const char* formKey; ///< "PR_01DlgFrm"..
    const char* table;   ///< PR_Projects, PR_Auditing, ..
    const char* dateColumn;
    int functionCode; ///< 6011..6018
};
const QList<ProjectStep>& projectSteps();
/// The step of a form key (case-insensitive), nullptr when none.
const ProjectStep* projectStep(const QString& formKey);

} // namespace aq::server
