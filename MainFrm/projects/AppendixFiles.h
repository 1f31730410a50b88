#pragma once
// Viewing a project attachment: its bytes are written into the operator's
// own temporary folder (created when missing) under the base name of the
// stored file name only, so a stored name cannot reach outside the folder.
// The file is written without following links (a link planted in the folder,
// or the folder itself being a link, is refused) and opened with the
// desktop's program for its type only when that type is a document or a
// picture; any other type (a script, a desktop file, a web page, a vector
// picture that can carry scripts) is only saved.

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
    /// Whether a file of this name is a document or a picture the desktop
    /// may open (doc, docx, xls, xlsx, ppt, pptx, pdf, txt, rtf, odt, ods,
    /// odp, jpg, jpeg, jpge, bmp, gif, png, tif, tiff).
    static bool isViewable(const QString& fileName);
    /// Opens a written file (default: the desktop's program for its type);
    /// tests replace it.
    static std::function<bool(const QString& path)>& opener();

    enum class Result { Nothing, Opened, SavedOnly, Failed };
    /** Writes the bytes and opens the file. An empty name or null bytes do
     *  nothing; a file that cannot be written (a link in its place, a folder
     *  that is a link) is told and not opened; a type that is no document or
     *  picture is saved and told, not opened.
     *  @param[out] path the file written, when one was */
    static Result view(MessageSeam& msg, const QString& storedName, const QByteArray& bytes, bool bytesNull,
                       QString* path = nullptr);
};

} // namespace aq
