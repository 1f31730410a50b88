#pragma once
// What a text may hold where it stands as one field of one line: a stored
// name, address or account, a value in a bank file, a handheld task file, a
// sanitation file or an export. A line break or any other control character
// in such a text would start a new record, shift the fields or be lost by the
// file's format; the writers refuse it instead of writing something else.

#include <QString>
#include <QStringView>

namespace aq {

/** @return the index of the first control character of text (line breaks,
 *  TAB, every other C0 and C1 control, DEL, the Unicode line and paragraph
 *  separators), or -1 when it holds none. */
qsizetype controlCharacterAt(QStringView text);

/** @return the index of the first character XML 1.0 cannot carry in a text
 *  or an attribute (a control character other than TAB, CR and LF,
 *  U+FFFE, U+FFFF, a lone surrogate), or -1 when it can carry them all. */
qsizetype xmlUnfitAt(QStringView text);

/** @return the character at index i of text named for a message:
 *  "换行符", "回车符", "制表符" or "控制字符(0xNN)", else the character. */
QString describeCharacter(QStringView text, qsizetype i);

/** Why text cannot stand as one field of a file: it holds a control
 *  character, the field separator `separator` (when not empty), or, with
 *  `gbk`, a character GBK cannot hold.
 *  @return an empty text when it can, else the reason naming the character. */
QString fileFieldProblem(QStringView text, QStringView separator, bool gbk);

} // namespace aq
