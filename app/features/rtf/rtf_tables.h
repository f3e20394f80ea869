// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The tables at the head of an RTF document: fonts, colours, and the list
// definitions with their overrides, and how a paragraph finds its list.
#pragma once

#include "rtf_document_builder.h"
#include "rtf_reader_state.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

class TRtfTables {
  public:
    // Font table: \fN opens an entry, text up to ";" names it.
    void BeginFont(int number);
    void SetFontCharset(int charset);
    void SetFontCodePage(int cp);
    void FontText(QStringView text);
    QString FontName(int number) const; // empty for an unknown font
    // Code page for text in font number (or in the entry being defined when
    // number is the entry's), given the document's code page.
    int FontCodePage(int number, int documentCp) const;
    int DefinedFontCodePage(int documentCp) const;

    // Colour table: components, then ";" ends an entry; an entry without
    // components is the automatic colour.
    void SetColorComponent(char which, int value);
    void ColorText(QStringView text);
    QColor Color(int index) const; // invalid for automatic or unknown

    // List table and overrides.
    void BeginList();
    void SetListId(int id);
    void BeginLevel();
    void SetLevelNfc(int nfc);
    void SetLevelStart(int start);
    void LevelText(QStringView text);
    void BeginOverride();
    void SetOverrideListId(int id);
    void SetOverrideLs(int ls);

    // The list a paragraph with these properties belongs to, if any.
    std::optional<TRtfListItem> ListItem(const TRtfParaState &para) const;

  private:
    struct TFont {
        QString Name;
        int Charset = 0;
        int CodePage = 0; // \cpg, 0 when not given
        bool NameDone = false;
    };
    struct TLevel {
        int Nfc = 0;
        int Start = 1;
        QString Text;
        bool TextDone = false;
    };
    struct TList {
        int Id = 0;
        QList<TLevel> Levels;
    };

    QHash<int, TFont> fonts_;
    int currentFont_ = -1; // entry being defined
    QList<QColor> colors_;
    int red_ = -1, green_ = -1, blue_ = -1; // components of the pending entry
    QList<TList> lists_;
    QHash<int, qsizetype> listById_;      // \listid -> index in lists_
    QHash<int, int> overrides_;           // \ls number -> \listid
    int overrideLs_ = 0, overrideId_ = 0; // the override being read
};
