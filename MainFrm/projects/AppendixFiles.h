#pragma once
// Viewing a project attachment: its bytes are written into the operator's
// own temporary folder (created when missing) under the base name of the
// stored file name only, so a stored name cannot reach outside the folder,
// and the file is opened with the desktop's program for its type, except
// types that would run as programs, which are only saved.

#include <QByteArray>
#include <QString>
#include <functional>

namespace aq {

class MessageSeam;

struct AppendixFiles {
    /// The folder attachments are written to (per user, not the program folder).
    static QString folder();
    /// The stored name reduced to a plain file name: no folders, no "..",
    /// no control characters; "附件" when nothing is left.
    static QString safeName(const QString& storedName);
    /// Whether a file of this name would run as a program when opened.
    static bool isExecutable(const QString& fileName);
    /// Opens a written file (default: the desktop's program for its type);
    /// tests replace it.
    static std::function<bool(const QString& path)>& opener();

    enum class Result { Nothing, Opened, SavedOnly, Failed };
    /** Writes the bytes and opens the file. An empty name or null bytes do
     *  nothing; a file that cannot be written is told and not opened; an
     *  executable type is saved and told, not opened.
     *  @param[out] path the file written, when one was */
    static Result view(MessageSeam& msg, const QString& storedName, const QByteArray& bytes, bool bytesNull,
                       QString* path = nullptr);
};

} // namespace aq
