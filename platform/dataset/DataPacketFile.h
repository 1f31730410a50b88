#pragma once
// The two file forms of a client dataset.
//
// XML data packet (the `.log` backups, the `_defaultFun.xml` default rights):
//   <?xml version="1.0" standalone="yes"?>
//   <DATAPACKET Version="2.0"><METADATA><FIELDS>
//     <FIELD attrname="slDesc" fieldtype="string" WIDTH="300"/> ...
//   </FIELDS><PARAMS PRIMARY_KEY="1"/></METADATA>
//   <ROWDATA><ROW RowState="4" slDesc="..."/> ...</ROWDATA></DATAPACKET>
// written in UTF-8. Field types: string, string.uni (WIDTH in bytes, two per
// character), i2, i4, i8, i4 with SUBTYPE="Autoinc", boolean, r8, fixed
// (DECIMALS="4"), date (yyyymmdd), time (hh:mm:sszzz), dateTime
// (yyyymmddThh:mm:sszzz), bin.hex with SUBTYPE="Binary" or "Text" (base64).
// A null value is an absent attribute. Row states: no attribute for an
// unchanged row, 4 inserted, 2 deleted (with the fetched values), and for a
// modified row the fetched values with 1 followed by the new values with 8
// (all fields written, so a value changed to null stays null).
//
// Binary (the lookup cache files): "AQDS", format version (u16), flags (u16),
// payload length (u32), CRC-32 of the payload (u32), then the payload: field
// definitions and rows in QDataStream big-endian form.

#include "platform/common/DataPacket.h"

#include <QByteArray>
#include <QList>

namespace aq::packetfile {

struct StoredRow {
    RowState state = RowState::Unchanged;
    Row values;   ///< current values; the fetched ones for a Deleted row
    Row original; ///< Modified only: the fetched values
};

struct StoredPacket {
    QList<FieldDef> fields;
    QList<StoredRow> rows;
};

QByteArray writeXml(const StoredPacket& packet);
QByteArray writeBinary(const StoredPacket& packet);
/// Both throw DataSetError (File) with the reason for anything malformed.
StoredPacket readXml(const QByteArray& bytes);
StoredPacket readBinary(const QByteArray& bytes);
/// Chooses by content: the binary magic, else XML.
StoredPacket read(const QByteArray& bytes);

quint32 crc32(const QByteArray& data);

} // namespace aq::packetfile
