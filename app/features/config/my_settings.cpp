// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "my_settings.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

#include <cmath>
#include <limits>

namespace {

bool IsBlankOrControl(char c) {
    // The cast matters where char is signed: bytes of UTF-8 letters would be negative there and
    // count as blank.
    return static_cast<unsigned char>(c) <= ' ';
}

char FoldAscii(char c) {
    // Bytes outside A to Z pass unchanged, which keeps UTF-8 sequences intact and the result
    // independent of the locale.
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

const char Bom[] = "\xEF\xBB\xBF";

// Only ASCII letters fold, as everywhere else in the program.
bool EqualsIgnoreCase(const QString &a, const char *b) {
    int n = int(qstrlen(b));
    if (a.size() != n) return false;
    for (int i = 0; i < n; ++i) {
        char16_t c = a[i].unicode();
        // The range is tested before narrowing to char. Otherwise U+0146 would shrink to 0x46 and
        // match the letter F.
        if (c >= 128 || FoldAscii(char(c)) != FoldAscii(b[i])) return false;
    }
    return true;
}

} // namespace

// --- file -----------------------------------------------------------------

void TMySettings::Clear() {
    // index_ holds positions in lines_, so the two are emptied together.
    bom_ = false;
    lines_.clear();
    index_.clear();
}

QByteArray TMySettings::ToBytes() const {
    // Lines are joined with CR LF whatever the file used before. A final line break survives
    // because FromBytes leaves an empty last line after it.
    return (bom_ ? QByteArray(Bom) : QByteArray()) + lines_.join("\r\n");
}

void TMySettings::FromBytes(const QByteArray &bytes) {
    lines_.clear();
    // A byte order mark put there by an editor is kept, but is not part of the first key.
    bom_ = bytes.startsWith(Bom);
    QByteArray text = bom_ ? bytes.mid(3) : bytes;
    // Splitting empty text would give one empty line. Skipping it keeps lines_ empty, so the first
    // key written starts the file.
    if (!text.isEmpty()) {
        // CR LF is the separator; a file edited with LF-only lines reads the same.
        lines_ = text.split('\n');
        for (QByteArray &line : lines_)
            if (line.endsWith('\r')) line.chop(1);
    }
    Reindex();
}

bool TMySettings::LoadFromFile(const QString &path) {
    // Cleared before any check, so a failed load leaves empty settings and not those of an earlier
    // file.
    Clear();
    if (path.isEmpty()) return false;
    // Only a regular file: a folder or a pipe would fail or block the read.
    QFileInfo info(path);
    if (!info.exists() || !info.isFile() || info.size() > MaxFileSize) return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // One byte more than allowed is requested. A file that grew after the size check shows up as
    // too large and is refused instead of being cut short.
    QByteArray bytes = file.read(MaxFileSize + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > MaxFileSize) return false;
    FromBytes(bytes);
    return true;
}

bool TMySettings::SaveToFile(const QString &path) const {
    if (path.isEmpty()) return false;
    // Written beside the old file and renamed over it, so a failing write
    // leaves the previous configuration intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    QByteArray bytes = ToBytes();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    // The new content takes the place of the old file only here, so a false result from commit
    // must reach the caller.
    return file.commit();
}

// --- lines ----------------------------------------------------------------

QByteArray TMySettings::SplitLine(const QByteArray &line, QByteArray *value) {
    // Splits "key = value" and returns the trimmed key, or an empty array for a line that holds no
    // entry: blank lines, those starting with # or ;, and those without a key or an equals sign.
    // In these cases value is not touched.
    int start = 0;
    while (start < line.size() && IsBlankOrControl(line[start]))
        ++start;
    if (start == line.size()) return {};
    char first = line[start];
    if (first == '#' || first == ';' || first == '=') return {};
    // The first equals sign separates, so a value may contain more of them: "a = b=c" gives the
    // key "a" and the value " b=c". The value is not trimmed.
    int eq = line.indexOf('=', start);
    if (eq < 0) return {};
    // Steps back over blanks before the equals sign, including the two tabs that Write puts there.
    int end = eq;
    while (end > start && IsBlankOrControl(line[end - 1]))
        --end;
    if (value) *value = line.mid(eq + 1);
    return line.mid(start, end - start);
}

QByteArray TMySettings::Folded(const QByteArray &key) {
    QByteArray folded = key;
    for (char &c : folded)
        c = FoldAscii(c);
    return folded;
}

QByteArray TMySettings::FullKey(const QString &section, const QString &key) {
    // Produces for example "editor.WordWrap". The section is part of each key, so there are no
    // section header lines.
    return (section + u'.' + key).toUtf8();
}

void TMySettings::Reindex() {
    index_.clear();
    for (int i = 0; i < lines_.size(); ++i) {
        QByteArray key = SplitLine(lines_[i], nullptr);
        if (key.isEmpty()) continue;
        QByteArray folded = Folded(key);
        // With a key given twice, reads and writes both use the first line; the later one stays in
        // the file unchanged.
        if (!index_.contains(folded)) index_.insert(folded, i); // the first line wins
    }
}

const QByteArray *TMySettings::Find(const QString &section, const QString &key) const {
    auto it = index_.constFind(Folded(FullKey(section, key)));
    if (it == index_.constEnd()) return nullptr;
    // Points into lines_, so it is valid only until the lines are changed. ReadString uses it at
    // once.
    return &lines_[it.value()];
}

void TMySettings::Write(const QString &section, const QString &key, const QString &value) {
    QByteArray bytes = value.toUtf8();
    // A line break inside a value would start a new line in the file and cut the value, so each CR
    // or LF becomes a space.
    bytes.replace('\r', ' ');
    bytes.replace('\n', ' ');
    QByteArray full = FullKey(section, key);
    QByteArray line = full + "\t\t=" + bytes;
    QByteArray folded = Folded(full);
    auto it = index_.constFind(folded);
    if (it != index_.constEnd()) {
        // The whole line is replaced at its old position, so the order of the file stays while the
        // spelling and spacing of the key become those used here.
        lines_[it.value()] = line;
    } else {
        lines_.append(line);
        // The new line is indexed at once, so writing the same key again replaces it and adds no
        // second line.
        index_.insert(folded, int(lines_.size()) - 1);
    }
}

// --- value formats --------------------------------------------------------

bool TMySettings::ParseBool(const QString &text) {
    static const char *const falseWords[] = {"false", "no", "n", "none", "0", "f", ".f."};
    // Anything not listed counts as true, including an empty value, "yes" and "1". The text is
    // compared without trimming.
    for (const char *word : falseWords)
        if (EqualsIgnoreCase(text, word)) return false;
    return true;
}

quint32 TMySettings::ParseInt(const QString &text) {
    int i = 0;
    const int n = int(text.size());
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    // At least one character must follow the prefix. A bare "0x" goes on to the decimal branch and
    // gives 0.
    if (i + 2 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        quint32 value = 0;
        for (i += 2; i < n; ++i) {
            char16_t c = text[i].unicode();
            int digit = c - u'0';
            if (c >= u'a' && c <= u'f')
                digit = c - u'a' + 10;
            else if (c >= u'A' && c <= u'F')
                digit = c - u'A' + 10;
            else if (c < u'0' || c > u'9')
                break;
            // Uses all 32 bits, so a system colour such as 0x80000005 keeps its top bit. With more
            // than eight digits the upper ones are shifted out.
            value = (value << 4) | quint32(digit);
        }
        return value;
    }
    bool negative = false;
    if (i < n && text[i] == u'-') {
        negative = true;
        ++i;
    }
    // Accumulated wide and saturated: a huge number must not wrap into a
    // small or negative size.
    qint64 magnitude = 0;
    // One above the largest int, so that the smallest int can be reached with a minus sign.
    // "3000000000" gives 2147483647 and "-3000000000" gives -2147483648. Reading stops at the
    // first other character: "12abc" gives 12 and "abc" gives 0.
    const qint64 limit = qint64(std::numeric_limits<int>::max()) + 1;
    for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        magnitude = magnitude * 10 + (text[i].unicode() - u'0');
        if (magnitude > limit) magnitude = limit;
    }
    qint64 value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<int>::max()) value = std::numeric_limits<int>::max();
    return quint32(qint32(value));
}

double TMySettings::ParseReal(const QString &text) {
    // The C locale fixes the point as decimal sign whatever the user's language. "1,500" is
    // rejected as a grouped number and gives 0, as do infinity and NaN.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    double value = c.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value)) return 0;
    return value;
}

QString TMySettings::FormatReal(double value) {
    return QString::asprintf("%f", value);
}

QString TMySettings::FormatHex(quint32 value) {
    // The prefix is needed for reading back: without it ParseInt would take the digits as decimal.
    return QStringLiteral("0x") + QString::number(value, 16);
}

// --- typed access ---------------------------------------------------------

bool TMySettings::ReadString(const QString &section, const QString &key, QString &value) const {
    const QByteArray *line = Find(section, key);
    // False means that the key is absent and value is unchanged. A key with nothing after the
    // equals sign returns true and an empty string. The other Read functions build on this
    // difference.
    if (!line) return false;
    QByteArray raw;
    SplitLine(*line, &raw);
    value = QString::fromUtf8(raw);
    return true;
}

bool TMySettings::ReadBool(const QString &section, const QString &key, bool &value) const {
    QString text;
    if (!ReadString(section, key, text)) return false;
    value = ParseBool(text);
    return true;
}

bool TMySettings::ReadInt(const QString &section, const QString &key, int &value) const {
    QString text;
    if (!ReadString(section, key, text)) return false;
    // The cast restores the sign of the 32 bits, so "-1" comes back as -1.
    value = qint32(ParseInt(text));
    return true;
}

bool TMySettings::ReadHexInt(const QString &section, const QString &key, quint32 &value) const {
    QString text;
    if (!ReadString(section, key, text)) return false;
    value = ParseInt(text);
    return true;
}

bool TMySettings::ReadColor(const QString &section, const QString &key, quint32 &value) const {
    return ReadHexInt(section, key, value);
}

bool TMySettings::ReadReal(const QString &section, const QString &key, double &value) const {
    QString text;
    if (!ReadString(section, key, text)) return false;
    value = ParseReal(text);
    return true;
}

bool TMySettings::ReadIntList(const QString &section, const QString &key, QList<int> &value,
                              QChar separator) const {
    QString text;
    if (!ReadString(section, key, text)) return false;
    // A fresh list: an empty one then holds no buffer, as a default one.
    QList<int> items;
    // Reading stops at the first item that is not a plain run of digits or exceeds the int range;
    // the numbers before it are kept. "0,3,x,5" gives 0 and 3, and a minus sign ends the list too.
    for (const QString &item : text.isEmpty() ? QStringList() : text.split(separator)) {
        QString digits = item.trimmed();
        bool ok = !digits.isEmpty();
        for (QChar c : digits)
            ok = ok && c >= u'0' && c <= u'9';
        int number = ok ? digits.toInt(&ok) : 0; // toInt fails beyond the int range
        if (!ok) break;
        items.append(number);
    }
    value = items;
    return true;
}

bool TMySettings::ReadStringList(const QString &section, const QString &key, QStringList &value,
                                 QChar separator) const {
    QString text;
    if (!ReadString(section, key, text)) return false;
    // Splitting an empty text would give a list with one empty string, so that case is handled
    // apart.
    value = text.isEmpty() ? QStringList() : text.split(separator);
    return true;
}

void TMySettings::WriteString(const QString &section, const QString &key, const QString &value) {
    Write(section, key, value);
}

void TMySettings::WriteBool(const QString &section, const QString &key, bool value) {
    Write(section, key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

void TMySettings::WriteInt(const QString &section, const QString &key, int value) {
    Write(section, key, QString::number(value));
}

void TMySettings::WriteHexInt(const QString &section, const QString &key, quint32 value) {
    Write(section, key, FormatHex(value));
}

void TMySettings::WriteColor(const QString &section, const QString &key, quint32 value) {
    WriteHexInt(section, key, value);
}

void TMySettings::WriteReal(const QString &section, const QString &key, double value) {
    Write(section, key, FormatReal(value));
}

void TMySettings::WriteIntList(const QString &section, const QString &key, const QList<int> &value,
                               QChar separator) {
    QStringList items;
    for (int v : value)
        items.append(QString::number(v));
    // An empty list is written as a key with an empty value. Reading it back then clears the list,
    // while a missing key would leave the default in place.
    Write(section, key, items.join(separator));
}

void TMySettings::WriteStringList(const QString &section, const QString &key,
                                  const QStringList &value, QChar separator) {
    Write(section, key, value.join(separator));
}
