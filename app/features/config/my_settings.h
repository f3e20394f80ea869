// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// TMySettings: the application's own line-oriented key file.
//
// A setting is one line "Section.key<TAB><TAB>=value"; lines are separated by
// CR LF and the last one has no terminator. Every other line (comments, blank
// lines, keys this version does not know) is kept byte for byte, and writing a
// key replaces its first line in place, so a hand-edited file survives a save.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class TMySettings {
  public:
    // Files larger than this are refused as unreadable: a configuration file
    // is a few kilobytes, and a refused file is never overwritten.
    static constexpr qint64 MaxFileSize = 16 * 1024 * 1024;

    // Replaces the content with the file's lines; false (content cleared) when
    // the path is empty, is not a regular file, is too large or cannot be read.
    bool LoadFromFile(const QString &path);
    // Writes all lines to the file, replacing it in one step; false on failure.
    bool SaveToFile(const QString &path) const;

    void Clear();
    // The whole file as it would be saved, and the opposite; for tests and
    // for callers that keep the text elsewhere.
    QByteArray ToBytes() const;
    void FromBytes(const QByteArray &bytes);
    int LineCount() const { return int(lines_.size()); }

    // Each read returns false when the key is missing and then leaves value
    // untouched. Keys are "section.key", compared without regard to (ASCII) case.
    bool ReadString(const QString &section, const QString &key, QString &value) const;
    bool ReadBool(const QString &section, const QString &key, bool &value) const;
    bool ReadInt(const QString &section, const QString &key, int &value) const;
    bool ReadHexInt(const QString &section, const QString &key, quint32 &value) const;
    bool ReadColor(const QString &section, const QString &key, quint32 &value) const;
    bool ReadReal(const QString &section, const QString &key, double &value) const;
    // Items up to the first one that is not a number >= 0.
    bool ReadIntList(const QString &section, const QString &key, QList<int> &value,
                     QChar separator = u',') const;
    bool ReadStringList(const QString &section, const QString &key, QStringList &value,
                        QChar separator = u';') const;

    // A value cannot hold a line break: CR and LF are written as blanks, so a
    // value can never add a line of its own to the file.
    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteBool(const QString &section, const QString &key, bool value);
    void WriteInt(const QString &section, const QString &key, int value);
    void WriteHexInt(const QString &section, const QString &key, quint32 value);
    void WriteColor(const QString &section, const QString &key, quint32 value);
    void WriteReal(const QString &section, const QString &key, double value);
    void WriteIntList(const QString &section, const QString &key, const QList<int> &value,
                      QChar separator = u',');
    void WriteStringList(const QString &section, const QString &key, const QStringList &value,
                         QChar separator = u';');

    // The value formats, shared with the Options dialog.
    static bool ParseBool(const QString &text);
    // Leading blanks skipped; "0x"/"0X" and at least one more character is
    // hexadecimal (low 32 bits kept); otherwise optional "-" and decimal
    // digits, saturated to the int range; no digits give 0.
    static quint32 ParseInt(const QString &text);
    // A decimal number; anything else (and infinities, NaN) gives 0.
    static double ParseReal(const QString &text);
    static QString FormatReal(double value); // printf "%f"
    static QString FormatHex(quint32 value); // "0x" + lower-case digits

    // The full key of a setting line, or an empty array when the line is not a
    // setting (blank, comment, no "="); value receives the raw bytes after "=".
    static QByteArray SplitLine(const QByteArray &line, QByteArray *value);

  private:
    const QByteArray *Find(const QString &section, const QString &key) const;
    void Write(const QString &section, const QString &key, const QString &value);
    static QByteArray FullKey(const QString &section, const QString &key);
    static QByteArray Folded(const QByteArray &key);
    void Reindex();

    bool bom_ = false;
    QList<QByteArray> lines_;
    QHash<QByteArray, int> index_; // folded full key -> first line carrying it
};
