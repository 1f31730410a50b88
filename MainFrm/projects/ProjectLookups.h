#pragma once
// What the project windows share: the operator's cached lookup lists (read
// from the login's cache file, which is written first when it is missing),
// drop-down lists filled from them that store a code, and the state and
// form-type names the lists show for their numbers.

#include <QString>
#include <QVariant>

class QComboBox;

namespace aq {

class ClientDataSet;
class TMainDM;

/// Login cache rows (LookupCache) of the lists the project windows read.
enum class ProjectCache : int {
    Flows = 6,
    States = 8,
    NodeForms = 9,
    AuditTypes = 10,
    WRKinds = 15,
    Calibers = 17,
    Tolls = 21,
    Banks = 22,
    SubAreas = 27,
};

/** Loads a cached lookup list of the session's operator and company into
 *  the dataset; a file the login did not leave is written from the server
 *  first. Errors pass on. */
void loadProjectCache(TMainDM& dm, ClientDataSet& dataSet, ProjectCache which);

/** Fills a drop-down with the dataset's visible rows: the shown text is the
 *  list fields (';'-separated) joined by blanks, the stored value the key
 *  field as text. The box then stores its item's data into a bound field. */
void fillCodeBox(QComboBox* box, ClientDataSet& dataSet, const QString& keyField, const QString& listFields);

/// The water-use kinds a project may name (code, name and price shown, the
/// code stored): the current company's (the head company's operator reads
/// every company's kinds and sees the current one's only).
void fillWRKindBox(TMainDM& dm, QComboBox* box);

/// The name of a number in a list of (value, name) rows; the number itself when it has none.
QString nameOf(const ClientDataSet& list, const QString& valueField, const QVariant& value,
               const QString& nameField);

} // namespace aq
