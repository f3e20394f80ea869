#include "note_search.h"

#include <QTextDocument>

#include "find_text.h"
#include "rtf_reader.h"
#include "rtf_text.h"

namespace NoteSearch {

bool MayContain(QByteArrayView bytes, const QString &what, bool caseSens) {
    // The text-only reading leaves pictures out; a text holding a picture's
    // mark needs the document.
    if (!TRtfReader::IsRtf(bytes) || what.contains(QChar(QChar::ObjectReplacementCharacter)))
        return true;
    TRtfReader reader;
    QString text;
    reader.ReadText(bytes, text);
    return FindText::Contains(text, what, caseSens);
}

QList<QPair<int, int>> Matches(QByteArrayView bytes, const QString &what, bool caseSens, bool down,
                               bool all) {
    if (what.isEmpty() || !MayContain(bytes, what, caseSens)) return {};
    QTextDocument doc;
    TRtfText::Load(bytes, &doc);
    return FindText::Matches(TRtfText::PlainText(doc), what, caseSens, down, all);
}

} // namespace NoteSearch
