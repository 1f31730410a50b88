#pragma once
// Where a name from outside may land among the PC's files. Names come from
// the handheld's listings and from the operator (typed names, the copy
// list); each is one entry of one chosen folder. A name that is empty, "."
// or "..", holds a separator of either system or a NUL, or is absolute, is
// refused; so is a name whose existing entry resolves outside the folder
// (a link pointing elsewhere). Nothing is written for a refused name.

#include <QString>

#include <optional>

namespace hb {

/// True when @p name is one plain entry name: not empty, not "." or "..",
/// no '/', no '\\', no NUL.
bool isPlainName(const QString& name);

/// The path of entry @p name of @p folder as the operator chose it from the
/// folder's own listing, from the folder's canonical path: the entry itself,
/// whatever a link among them points to (deleting removes the link, opening
/// and copying read what it stands for). Nothing when the folder does not
/// exist or the name is not plain.
std::optional<QString> listedEntry(const QString& folder, const QString& name);

/// The path of entry @p name in @p folder, from the folder's canonical path;
/// nothing when the folder does not exist, the name is not plain, or the
/// entry exists (or is a dangling link) and does not resolve to a direct
/// entry of the folder.
std::optional<QString> pathInFolder(const QString& folder, const QString& name);

} // namespace hb
